#include "native/qxthread.h"

#include "base/qaxhelper.h"
#include "base/qxresponsivewait.h"
#include "native/qxscript.h"

#include <QCloseEvent>
#include <QPointer>
#include <QWidget>
#include <memory>

QxThread::QxThread(QObject *parent)
    : QObject(parent)
    , m_script(new QxScript)
{
    m_thread.setObjectName(QStringLiteral("QxThread"));
    m_script->moveToThread(&m_thread);
    m_thread.start(QThread::InheritPriority);
    // The set-up run goes first in the worker's queue, so no evaluation can overtake it.
    QxScript *script = m_script;
    const QMap<QString, QObject *> objects = QAxHelper::instance()->getObject();
    QMetaObject::invokeMethod(
        m_script,
        [script, objects]() {
            for (auto it = objects.constBegin(); it != objects.constEnd(); ++it)
                script->setupQObject(it.key(), it.value());
        },
        Qt::QueuedConnection);
    // The window whose page owns this object: closing it ends a running evaluation.
    for (QObject *owner = parent; owner; owner = owner->parent()) {
        if (auto *widget = qobject_cast<QWidget *>(owner)) {
            m_window = widget->window();
            m_window->installEventFilter(this);
            break;
        }
    }
}

bool QxThread::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::Close || !m_evaluating)
        return false;
    // The page waits inside evaluate(): the window may go only once that call has returned and the
    // page's script has unwound. Abort the evaluation and close again afterwards.
    QxScript *script = m_script;
    QMetaObject::invokeMethod(
        m_script, [script]() { script->abortEvaluation(); }, Qt::QueuedConnection);
    m_closeDeferred = true;
    event->ignore();
    return true;
}

QxThread::~QxThread()
{
    // A running evaluation (even an endless loop) is aborted inside the engine, and a call waiting
    // for a table object gives up; then the worker ends.
    m_script->cancelCalls();
    QxScript *script = m_script;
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
    if (m_evaluating)
        return QVariant();
    m_evaluating = true;
    auto result = std::make_shared<QVariant>();
    QxScript *script = m_script;
    // This object may go with its window while the page waits here: touch nothing of it afterwards.
    const QPointer<QxThread> self(this);
    QxResponsiveWait::run(m_script, [script, code, result]() { *result = script->evaluate(code); });
    if (!self)
        return QVariant();
    m_evaluating = false;
    if (m_closeDeferred && m_window) {
        m_closeDeferred = false;
        QMetaObject::invokeMethod(m_window, "close", Qt::QueuedConnection);
    }
    return *result;
}
