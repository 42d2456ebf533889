#include "native/qxthread.h"

#include "base/qaxhelper.h"
#include "base/qxresponsivewait.h"
#include "native/qxscriptrunner.h"
#include "platform/moduleloader.h"

#include <QPointer>
#include <memory>

QxThread::QxThread(QObject *parent)
    : QObject(parent)
{
    const auto *module = ModuleLoader::get<QxScriptModule>();
    if (!module)
        return;
    m_script = module->create();
    m_thread.setObjectName(QStringLiteral("QxThread"));
    m_script->moveToThread(&m_thread);
    m_thread.start(QThread::InheritPriority);
    // The set-up run goes first in the worker's queue, so no evaluation can overtake it.
    QxScriptRunner *script = m_script;
    const QMap<QString, QObject *> objects = QAxHelper::instance()->getObject();
    QMetaObject::invokeMethod(
        m_script,
        [script, objects]() {
            for (auto it = objects.constBegin(); it != objects.constEnd(); ++it)
                script->setupQObject(it.key(), it.value());
        },
        Qt::QueuedConnection);
}

QxThread::~QxThread()
{
    // A running evaluation (even an endless loop) is aborted inside the engine, and a call waiting
    // for a table object gives up; then the worker ends.
    if (!m_script)
        return;
    m_script->cancelCalls();
    QxScriptRunner *script = m_script;
    m_thread.quit();
    while (!m_thread.wait(50)) {
        QMetaObject::invokeMethod(
            m_script, [script]() { script->abortEvaluation(); }, Qt::QueuedConnection);
        m_thread.quit();
    }
    delete m_script;
}

QVariant QxThread::evaluate(const QString &code)
{
    if (m_evaluating || !m_script)
        return QVariant();
    m_evaluating = true;
    auto result = std::make_shared<QVariant>();
    QxScriptRunner *script = m_script;
    // This object may go with its window while the page waits here: touch nothing of it afterwards.
    const QPointer<QxThread> self(this);
    // Closing the page's window aborts the evaluation; the window goes once this call has returned.
    QxResponsiveWait::Interrupt interrupt;
    interrupt.owner = this;
    interrupt.cancel = [script]() {
        QMetaObject::invokeMethod(
            script, [script]() { script->abortEvaluation(); }, Qt::QueuedConnection);
    };
    QxResponsiveWait::run(
        m_script, [script, code, result]() { *result = script->evaluate(code); }, interrupt);
    if (!self)
        return QVariant();
    m_evaluating = false;
    return *result;
}
