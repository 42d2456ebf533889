#include "base/qxresponsivewait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <memory>

namespace {

QWidget *windowOf(QObject *owner)
{
    for (QObject *object = owner; object; object = object->parent()) {
        if (object->isWidgetType())
            return static_cast<QWidget *>(object)->window();
    }
    return nullptr;
}

// Holds back, while the GUI thread waits, what would pull objects away from under the waiting
// caller: a window's close and deferred deletions. Both are carried out once the outermost wait
// has returned, in the order they came.
class HoldBack final : public QObject
{
public:
    struct Entry
    {
        const QxResponsiveWait::Interrupt *interrupt;
        bool cancelled;
    };

    static HoldBack *instance()
    {
        static HoldBack *holdBack = new HoldBack;
        return holdBack;
    }

    static bool onGuiThread()
    {
        return QCoreApplication::instance()
            && QThread::currentThread() == QCoreApplication::instance()->thread();
    }

    void enter(const QxResponsiveWait::Interrupt &interrupt)
    {
        if (m_entries.isEmpty())
            QCoreApplication::instance()->installEventFilter(this);
        m_entries.append({&interrupt, false});
    }

    void leave()
    {
        m_entries.removeLast();
        if (!m_entries.isEmpty())
            return;
        QCoreApplication::instance()->removeEventFilter(this);
        const auto closes = std::move(m_closes);
        const auto deletions = std::move(m_deletions);
        m_closes.clear();
        m_deletions.clear();
        for (const QPointer<QWidget> &window : closes) {
            if (window)
                QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
        }
        for (const QPointer<QObject> &object : deletions) {
            if (object)
                object->deleteLater();
        }
    }

    bool waiting() const { return !m_entries.isEmpty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::DeferredDelete) {
            if (!m_deletions.contains(watched))
                m_deletions.append(watched);
            return true;
        }
        if (event->type() != QEvent::Close || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow())
            return false;
        event->ignore();
        if (!m_closes.contains(window))
            m_closes.append(window);
        // Cancelling may end the waits of that window early; the close itself still comes after.
        for (Entry &entry : m_entries) {
            if (entry.cancelled || !entry.interrupt->cancel || windowOf(entry.interrupt->owner) != window)
                continue;
            entry.cancelled = true;
            entry.interrupt->cancel();
        }
        return true;
    }

private:
    QList<Entry> m_entries;
    QList<QPointer<QWidget>> m_closes;
    QList<QPointer<QObject>> m_deletions;
};

} // namespace

QAbstractEventDispatcher *QxResponsiveWait::currentDispatcher()
{
    return QAbstractEventDispatcher::instance(QThread::currentThread());
}

void QxResponsiveWait::wake(QAbstractEventDispatcher *dispatcher)
{
    if (dispatcher)
        dispatcher->wakeUp();
}

bool QxResponsiveWait::isWaiting()
{
    return HoldBack::onGuiThread() && HoldBack::instance()->waiting();
}

void QxResponsiveWait::processUntil(const std::function<bool()> &done, Spin spinning)
{
    processUntil(done, spinning, Interrupt());
}

void QxResponsiveWait::processUntil(
    const std::function<bool()> &done, Spin spinning, const Interrupt &interrupt)
{
    // Most jobs end within microseconds: a short spin spares the thread a sleep and a wake-up.
    QElapsedTimer spin;
    spin.start();
    while (spinning == Spin::Short && !done() && spin.nsecsElapsed() < 200000)
        QThread::yieldCurrentThread();
    if (done())
        return;
    const bool holdBack = HoldBack::onGuiThread();
    if (holdBack)
        HoldBack::instance()->enter(interrupt);
    // A wake-up that arrives between the check and the wait makes the wait return at once.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (holdBack)
        HoldBack::instance()->leave();
}

void QxResponsiveWait::run(QObject *context, const std::function<void()> &job)
{
    run(context, job, Interrupt());
}

void QxResponsiveWait::run(QObject *context, const std::function<void()> &job, const Interrupt &interrupt)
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
    processUntil([finished]() { return finished->load(); }, Spin::Short, interrupt);
    QObject::disconnect(dropped);
}
