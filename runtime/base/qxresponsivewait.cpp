#include "base/qxresponsivewait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <memory>

QAbstractEventDispatcher *QxResponsiveWait::currentDispatcher()
{
    return QAbstractEventDispatcher::instance(QThread::currentThread());
}

void QxResponsiveWait::wake(QAbstractEventDispatcher *dispatcher)
{
    if (dispatcher)
        dispatcher->wakeUp();
}

void QxResponsiveWait::processUntil(const std::function<bool()> &done, Spin spinning)
{
    // Most jobs end within microseconds: a short spin spares the thread a sleep and a wake-up.
    QElapsedTimer spin;
    spin.start();
    while (spinning == Spin::Short && !done() && spin.nsecsElapsed() < 200000)
        QThread::yieldCurrentThread();
    // A wake-up that arrives between the check and the wait makes the wait return at once.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QxResponsiveWait::run(QObject *context, const std::function<void()> &job)
{
    if (!context || context->thread() == QThread::currentThread() || !context->thread()->isRunning()) {
        job();
        return;
    }
    auto finished = std::make_shared<std::atomic_bool>(false);
    QAbstractEventDispatcher *dispatcher = currentDispatcher();
    // A context destroyed before the job ran drops the job: the wait must end all the same.
    const QMetaObject::Connection dropped
        = QObject::connect(context, &QObject::destroyed, [finished, dispatcher]() {
              finished->store(true);
              wake(dispatcher);
          });
    QMetaObject::invokeMethod(
        context,
        [job, finished, dispatcher]() {
            job();
            finished->store(true);
            wake(dispatcher);
        },
        Qt::QueuedConnection);
    processUntil([finished]() { return finished->load(); });
    QObject::disconnect(dropped);
}
