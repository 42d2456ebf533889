#ifndef QXBROWSERRESERVE_H
#define QXBROWSERRESERVE_H

#include <QObject>
#include <QPointer>
#include <QSize>

class QxBrowserControl;

// One browser control made ahead of need. Building a control's page, its renderer-side view and its
// render widget costs a new widget more than its navigation does, so once a control has loaded a
// page the next control is built while the event loop is free, and the next widget adopts it. The
// spare is never shown on screen, holds only the engine's initial empty document (it never
// navigates), and is deleted as the application ends or this library unloads.
class QxBrowserReserve final : public QObject
{
    Q_OBJECT
public:
    static QxBrowserReserve *instance();

    // A control for a new widget: the spare when one is ready, otherwise a new control. A new spare
    // is prepared after the returned control has loaded a page.
    QxBrowserControl *take();

    // Deletes the spare; the reserve stays usable.
    static void release();

private:
    QxBrowserReserve() = default;

    void schedule(const QxBrowserControl *loaded);
    void prepare();

    QPointer<QxBrowserControl> m_spare;
    QSize m_size;
    bool m_scheduled = false;
    bool m_cleanupRegistered = false;
};

#endif // QXBROWSERRESERVE_H
