/*
 * Runs scripts in a QtScript engine owned by the runner and reaches named QObjects through plain
 * script objects, one per object. Each proxy member is a native function whose data is a Member
 * record. callMember turns the script arguments into variants, callInObjectThread performs the
 * call or property read in the object's thread and waits on a semaphore, and toScript wraps the
 * result, proxying any QObject it returns.
 */
#include "native/qxscript.h"

#include "platform/moduleloader.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QScriptEngine>
#include <QSemaphore>
#include <QThread>

// The engine keeps a raw pointer to this record as function data; m_members owns it through a
// unique_ptr, so its address stays fixed as the vector grows.
struct QxScript::Member
{
    QxScript *script;
    // Becomes null once the object is destroyed, and calls through the member then return an
    // invalid variant.
    QPointer<QObject> object;
    QByteArray name;
    bool property;
};

namespace {

// Calls the public method of that name whose parameter count fits the arguments best, converting
// each argument to its parameter type.
QVariant invokeByName(QObject *object, const QByteArray &name, const QVariantList &arguments)
{
    const QMetaObject *meta = object->metaObject();
    QMetaMethod chosen;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // QMetaMethod::invoke takes at most ten arguments, so methods with more parameters are
        // never candidates.
        if (method.name() != name || method.access() != QMetaMethod::Public
            || method.methodType() == QMetaMethod::Signal || method.parameterCount() > 10)
            continue;
        // Keeps the first fitting method, replaced by one whose parameter count equals the
        // argument count. Example: overloads with 2 and 3 parameters and 3 arguments keep the
        // 2-parameter one, then take the 3-parameter one and stop.
        if (!chosen.isValid() || method.parameterCount() == arguments.size())
            chosen = method;
        if (method.parameterCount() == arguments.size())
            break;
    }
    if (!chosen.isValid())
        return QVariant();
    const int count = chosen.parameterCount();
    const QList<QByteArray> typeNames = chosen.parameterTypes();
    std::vector<QVariant> values(static_cast<std::size_t>(count));
    QGenericArgument args[10];
    for (int k = 0; k < count; ++k) {
        QVariant &value = values[static_cast<std::size_t>(k)];
        // Missing arguments start as invalid variants and end as default-constructed values of the
        // parameter type.
        value = k < arguments.size() ? arguments.at(k) : QVariant();
        const int type = chosen.parameterType(k);
        if (type == QMetaType::QVariant) {
            args[k] = QGenericArgument("QVariant", &value);
            continue;
        }
        // A value that will not convert is replaced by a default value, so invoke always gets
        // storage of the declared type.
        if (value.userType() != type && !value.convert(type))
            value = QVariant(type, nullptr);
        args[k] = QGenericArgument(typeNames.at(k).constData(), value.constData());
    }
    QVariant result;
    QGenericReturnArgument returned;
    if (chosen.returnType() == QMetaType::QVariant)
        returned = QGenericReturnArgument("QVariant", &result);
    else if (chosen.returnType() != QMetaType::Void && chosen.returnType() != QMetaType::UnknownType) {
        // Default-constructed storage of the return type for invoke to write into; a void or
        // unknown return leaves result invalid.
        result = QVariant(chosen.returnType(), nullptr);
        returned = QGenericReturnArgument(chosen.typeName(), result.data());
    }
    if (!chosen.invoke(object, Qt::DirectConnection, returned, args[0], args[1], args[2], args[3], args[4],
            args[5], args[6], args[7], args[8], args[9]))
        return QVariant();
    return result;
}

// Shared by the waiting caller and the queued work, so work that runs after its caller gave up
// still writes into a live object.
struct PendingCall
{
    QVariant result;
    QSemaphore done;
};

} // namespace

QxScript::QxScript(QObject *parent)
    : QxScriptRunner(parent)
    , m_engine(new QScriptEngine(this))
{
    // The engine then hands control to its thread's event queue now and then, which is where
    // abortEvaluation() arrives during a long run.
    m_engine->setProcessEventsInterval(50);
}

QxScript::~QxScript() = default;

void QxScript::abortEvaluation()
{
    m_engine->abortEvaluation();
}

void QxScript::setupQObject(const QString &name, QObject *object)
{
    if (name.isEmpty() || !object)
        return;
    // m_proxies gives the same script object for an object set under two names or returned by a
    // call.
    m_engine->globalObject().setProperty(name, proxyFor(object), QScriptValue::KeepExistingFlags);
}

QVariant QxScript::evaluate(const QString &code)
{
    const QScriptValue value = m_engine->evaluate(code, QString(), 1);
    // A null result becomes an invalid variant instead of going through toVariant.
    if (value.isNull())
        return QVariant();
    return value.toVariant();
}

QScriptValue QxScript::proxyFor(QObject *object)
{
    if (!object)
        return QScriptValue(QScriptValue::NullValue);
    // Each object's proxy is built on first request and returned thereafter.
    const auto known = m_proxies.constFind(object);
    if (known != m_proxies.constEnd())
        return known.value();
    QScriptValue proxy = m_engine->newObject();
    m_proxies.insert(object, proxy);
    const QMetaObject *meta = object->metaObject();
    // Starts past QObject's own methods, so only those its subclasses add are exposed.
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // Of several overloads only the first gets a function; invokeByName still chooses among
        // all of them at call time.
        if (method.access() != QMetaMethod::Public || method.methodType() == QMetaMethod::Signal
            || proxy.property(QString::fromLatin1(method.name())).isValid())
            continue;
        m_members.push_back(std::make_unique<Member>(Member {this, object, method.name(), false}));
        proxy.setProperty(
            QString::fromLatin1(method.name()), m_engine->newFunction(callMember, m_members.back().get()));
    }
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isReadable())
            continue;
        m_members.push_back(std::make_unique<Member>(Member {this, object, property.name(), true}));
        // A getter: each read of the property runs callMember with no arguments and returns the
        // object's current value.
        proxy.setProperty(QString::fromLatin1(property.name()),
            m_engine->newFunction(callMember, m_members.back().get()), QScriptValue::PropertyGetter);
    }
    return proxy;
}

QScriptValue QxScript::toScript(const QVariant &value)
{
    if (value.userType() == QMetaType::QObjectStar)
        return proxyFor(value.value<QObject *>());
    if (!value.isValid())
        return QScriptValue(QScriptValue::UndefinedValue);
    return m_engine->toScriptValue(value);
}

QVariant QxScript::callInObjectThread(const Member &member, const QVariantList &arguments)
{
    QObject *object = member.object.data();
    if (!object)
        return QVariant();
    // Copied so the queued work needs nothing from this runner or the Member.
    const QPointer<QObject> target = member.object;
    const QByteArray name = member.name;
    const bool property = member.property;
    auto call = std::make_shared<PendingCall>();
    auto work = [call, target, name, property, arguments]() {
        // Checked again because the object may be destroyed before the queued work runs; the
        // release follows either way.
        if (target)
            call->result
                = property ? target->property(name.constData()) : invokeByName(target, name, arguments);
        call->done.release();
    };
    // In the object's own thread the work runs directly: a queued call would never be served while
    // this thread waits.
    if (object->thread() == QThread::currentThread()) {
        work();
        return call->result;
    }
    // Delivered to the object's thread, which waits for this engine while serving its events.
    QMetaObject::invokeMethod(object, work, Qt::QueuedConnection);
    // Waits in 20 ms steps so cancelCalls from another thread can end the wait.
    while (!call->done.tryAcquire(1, 20)) {
        if (m_cancelled)
            return QVariant();
    }
    return call->result;
}

// Shared entry for every proxy function; the data names the runner, object and member.
QScriptValue QxScript::callMember(QScriptContext *context, QScriptEngine *engine, void *data)
{
    Q_UNUSED(engine)
    const auto *member = static_cast<const Member *>(data);
    QVariantList arguments;
    for (int i = 0; i < context->argumentCount(); ++i)
        arguments.append(context->argument(i).toVariant());
    return member->script->toScript(member->script->callInObjectThread(*member, arguments));
}

namespace {
// A factory for parentless runners in the calling thread.
const QxScriptModule scriptModule {[]() -> QxScriptRunner * { return new QxScript; }};
} // namespace

CVX_PROVIDE_MODULE(QxScriptModule, scriptModule)
