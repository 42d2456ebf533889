#ifndef QXRESPONSIVEWAIT_H
#define QXRESPONSIVEWAIT_H

#include "base/cvxglobal.h"

#include <QObject>
#include <functional>

class QAbstractEventDispatcher;

// The one blocking-but-responsive wait of the runtime: work runs on a worker thread while the
// calling thread keeps processing its events (the page repaints, timers fire, other page code may
// run). The wait ends as soon as the work signals completion, never on a fixed polling period.
//
// While the GUI thread waits, windows are not closed and objects not deleted under the waiting
// caller: a window's close (from the window manager or from script) and any deleteLater() are held
// back and carried out once the outermost wait has returned.
class CVX_EXPORT QxResponsiveWait final
{
public:
    // Whether the wait first spins briefly before it sleeps. Right for a job on another thread
    // that mostly ends within microseconds: the spin spares a sleep and a wake-up. Wrong for work
    // driven by this thread's own events (a transfer's sockets): nothing it waits for can happen
    // while it spins.
    enum class Spin { Short, None };

    // What a wait does when the window of owner is asked to close meanwhile: cancel() is called
    // (once) so that the wait can end early; the close itself follows after the wait.
    struct Interrupt
    {
        QObject *owner = nullptr;
        std::function<void()> cancel;
    };

    // Runs job in the thread of context and returns once it has run. When context lives in the
    // calling thread, or has no running thread, the job runs directly.
    static void run(QObject *context, const std::function<void()> &job);
    static void run(QObject *context, const std::function<void()> &job, const Interrupt &interrupt);

    // Processes the calling thread's events until done() holds. done() is checked again each
    // time sender emits signal (from any thread); the emission wakes the wait at once.
    template<typename Signal>
    static void until(const typename QtPrivate::FunctionPointer<Signal>::Object *sender, Signal signal,
        const std::function<bool()> &done)
    {
        QAbstractEventDispatcher *dispatcher = currentDispatcher();
        const QMetaObject::Connection connection
            = QObject::connect(sender, signal, [dispatcher]() { wake(dispatcher); });
        processUntil(done);
        QObject::disconnect(connection);
    }

    // Wakes a thread that waits in processUntil(); safe from any thread.
    static void wake(QAbstractEventDispatcher *dispatcher);
    static QAbstractEventDispatcher *currentDispatcher();
    static void processUntil(const std::function<bool()> &done, Spin spinning = Spin::Short);
    static void processUntil(const std::function<bool()> &done, Spin spinning, const Interrupt &interrupt);
    // Whether the calling thread is inside a wait (closes and deletions are held back).
    static bool isWaiting();
};

#endif // QXRESPONSIVEWAIT_H
