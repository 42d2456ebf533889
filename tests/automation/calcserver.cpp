/*
 * Builds the test automation server: a calculator and its memory object, a JSON description
 * listing an interface and two classes, and a factory that makes an object from a class id. Both
 * are passed to CVX_AUTOMATION_SERVER.
 */
#include "calcserver.h"

#include "cvxautomationserver.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <cstdlib>

double Calculator::sum(const QVariantList &values)
{
    double sum = 0;
    for (const QVariant &value : values)
        sum += value.toDouble();
    // The total becomes the last sum and is signalled: [1, 2, 3.5] stores and emits 6.5.
    m_total = sum;
    emit totalChanged(sum);
    return sum;
}

QDBusObjectPath Calculator::memory()
{
    // The memory object is made and exported once, on the first call; later calls return the same
    // path, so values stored through it are seen by every caller.
    if (!m_memory) {
        m_memory = new CalcMemory;
        m_memoryPath = CvxAutomationServer::exportObject(m_memory);
    }
    return m_memoryPath;
}

QVariantMap Calculator::nested() const
{
    const QVariantMap inner {{"depth", 2}, {"list", QVariantList {1, "two", 3.5}}};
    return {{"name", "calc"}, {"inner", QVariantMap {{"level", inner}, {"flag", true}}}};
}

void Calculator::crash()
{
    std::abort();
}

void Calculator::hang()
{
    // Takes the call and never answers it.
    setDelayedReply(true);
}

namespace {

const char Description[] = R"({"entries": [
    {"kind": "interface", "name": "org.corvanix.test.ICalc"},
    {"kind": "class", "classId": "{5a1c0d2e-4b7f-4c61-9e0a-1f3b6c8d9e01}", "progId": "CorvanixTest.Calc",
     "interfaces": ["org.corvanix.test.Calc"]},
    {"kind": "class", "classId": "{5a1c0d2e-4b7f-4c61-9e0a-1f3b6c8d9e02}", "progId": "CorvanixTest.Memory",
     "interfaces": ["org.corvanix.test.Memory"]}
]})";

QObject *create(const QString &classId)
{
    // Registered before any object exists, so rows() can answer with a list of string lists.
    qDBusRegisterMetaType<QList<QStringList>>();
    if (classId == QLatin1String("{5a1c0d2e-4b7f-4c61-9e0a-1f3b6c8d9e01}"))
        return new Calculator;
    if (classId == QLatin1String("{5a1c0d2e-4b7f-4c61-9e0a-1f3b6c8d9e02}"))
        return new CalcMemory;
    // Any other id, in any other letter case, gives no object.
    return nullptr;
}

} // namespace

CVX_AUTOMATION_SERVER(Description, create)
