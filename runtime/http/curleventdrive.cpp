#include "http/curleventdrive.h"

#include "base/qxresponsivewait.h"

#include <QSocketNotifier>

namespace {

// A round without any event still lets libcurl check its time-outs this often.
constexpr int guardIntervalMs = 1000;

} // namespace

CurlEventDrive::CurlEventDrive(CURLM *multi)
    : m_multi(multi)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this]() { act(CURL_SOCKET_TIMEOUT, 0); });
    m_guard.setInterval(guardIntervalMs);
    QObject::connect(&m_guard, &QTimer::timeout, [this]() { act(CURL_SOCKET_TIMEOUT, 0); });
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

CurlEventDrive::~CurlEventDrive()
{
    // libcurl may still call back later (when the handle is cleaned up, on any thread): the
    // callbacks then find no drive and do nothing.
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, nullptr);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, nullptr);
}

CURLMcode CurlEventDrive::run(const std::atomic_bool &abort)
{
    // A drive serves one run after another on its handle, keeping its notifiers in between.
    m_running = 1;
    m_status = CURLM_OK;
    m_guard.start();
    act(CURL_SOCKET_TIMEOUT, 0);
    // No spin first: the sockets are this thread's own events, and nothing arrives while it spins.
    QxResponsiveWait::processUntil(
        [this, &abort]() { return m_running == 0 || m_status != CURLM_OK || abort.load(); },
        QxResponsiveWait::Spin::None);
    m_guard.stop();
    m_timer.stop();
    return m_status;
}

bool CurlEventDrive::leftSocketsWatched() const
{
    for (const auto &watch : m_watches) {
        if ((watch.second.read && watch.second.read->isEnabled())
            || (watch.second.write && watch.second.write->isEnabled()))
            return true;
    }
    return false;
}

void CurlEventDrive::act(curl_socket_t socket, int events)
{
    if (m_status != CURLM_OK)
        return;
    m_status = curl_multi_socket_action(m_multi, socket, events, &m_running);
}

int CurlEventDrive::onSocket(CURL *, curl_socket_t socket, int what, void *user, void *)
{
    auto *drive = static_cast<CurlEventDrive *>(user);
    if (!drive)
        return 0;
    Watch &watch = drive->m_watches[socket];
    // Notifiers are only switched off here, never deleted: this may run inside one's own signal.
    const auto want = [drive, socket](std::unique_ptr<QSocketNotifier> &notifier, QSocketNotifier::Type type,
                          bool on, int events) {
        if (!on) {
            if (notifier)
                notifier->setEnabled(false);
            return;
        }
        if (!notifier) {
            notifier.reset(new QSocketNotifier(qintptr(socket), type));
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                [drive, socket, events]() { drive->act(socket, events); });
        }
        notifier->setEnabled(true);
    };
    const bool remove = what == CURL_POLL_REMOVE;
    want(watch.read, QSocketNotifier::Read, !remove && (what & CURL_POLL_IN), CURL_CSELECT_IN);
    want(watch.write, QSocketNotifier::Write, !remove && (what & CURL_POLL_OUT), CURL_CSELECT_OUT);
    return 0;
}

int CurlEventDrive::onTimer(CURLM *, long timeoutMs, void *user)
{
    auto *drive = static_cast<CurlEventDrive *>(user);
    if (!drive)
        return 0;
    // libcurl asks not to be called back from inside this function: a due time becomes a zero timer.
    if (timeoutMs < 0)
        drive->m_timer.stop();
    else
        drive->m_timer.start(int(qMin(timeoutMs, long(INT_MAX))));
    return 0;
}
