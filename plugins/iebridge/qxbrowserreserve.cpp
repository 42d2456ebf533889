#include "qxbrowserreserve.h"

#include "qxbrowsercontrol.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

QxBrowserReserve *s_reserve = nullptr;

// Widgets must go while the application object still exists: its post routines run first thing
// in its destructor. A library unloaded before that takes its spare with it and leaves no routine
// pointing into unmapped code.
struct LibraryUnload
{
    ~LibraryUnload()
    {
        qRemovePostRoutine(&QxBrowserReserve::release);
        if (QCoreApplication::instance())
            QxBrowserReserve::release();
    }
} libraryUnload;

} // namespace

QxBrowserReserve *QxBrowserReserve::instance()
{
    if (!s_reserve)
        s_reserve = new QxBrowserReserve;
    return s_reserve;
}

void QxBrowserReserve::release()
{
    if (s_reserve)
        delete s_reserve->m_spare.data();
}

QxBrowserControl *QxBrowserReserve::take()
{
    QxBrowserControl *control = m_spare.data();
    m_spare.clear();
    if (control) {
        control->setAttribute(Qt::WA_DontShowOnScreen, false);
        control->setAttribute(Qt::WA_QuitOnClose, true);
    } else {
        control = new QxBrowserControl;
    }
    // Connected after the control's own handler: the page hears of its load before the spare is built.
    connect(control, &QWebEngineView::loadFinished, this, [this, control]() { schedule(control); });
    return control;
}

void QxBrowserReserve::schedule(const QxBrowserControl *loaded)
{
    m_size = loaded->size();
    if (m_spare || m_scheduled)
        return;
    m_scheduled = true;
    // A zero timer: after the events already queued, the page's reaction to the load among them.
    QTimer::singleShot(0, this, &QxBrowserReserve::prepare);
}

void QxBrowserReserve::prepare()
{
    m_scheduled = false;
    if (m_spare || !QCoreApplication::instance())
        return;
    if (!m_cleanupRegistered) {
        // Registered after the engine's own routine (the first control started the engine), so it
        // runs before the engine shuts down.
        qAddPostRoutine(&QxBrowserReserve::release);
        m_cleanupRegistered = true;
    }
    auto *control = new QxBrowserControl;
    // Shown once off screen: the render widget sets up its surfaces now, not under the page that
    // adopts it. It maps no window and, hidden again, keeps no application running.
    control->setAttribute(Qt::WA_DontShowOnScreen);
    control->setAttribute(Qt::WA_QuitOnClose, false);
    if (m_size.isValid() && !m_size.isEmpty())
        control->resize(m_size);
    // A script run on a page that never loaded makes the engine create its web contents and the
    // renderer-side view of the initial empty document, which a first navigation would otherwise do.
    control->page()->runJavaScript(QString());
    control->show();
    control->hide();
    m_spare = control;
}
