#ifndef CURLEVENTDRIVE_H
#define CURLEVENTDRIVE_H

#include <QTimer>
#include <atomic>
#include <curl/curl.h>
#include <memory>
#include <unordered_map>

class QSocketNotifier;

// Runs the transfers of one libcurl multi handle from the calling thread's event loop: libcurl
// names the sockets it waits for and when it next needs the clock, and the loop calls it back when
// either is due. The thread keeps processing its other events meanwhile, and a reply wakes it
// directly, with no second thread to hand the work to and wake again.
//
// The handle is driven through libcurl's socket interface only while a drive exists; the drive
// installs its callbacks when made and detaches them when destroyed. One drive may run its handle
// any number of times, always on the thread that made it.
class CurlEventDrive final
{
public:
    explicit CurlEventDrive(CURLM *multi);
    ~CurlEventDrive();
    CurlEventDrive(const CurlEventDrive &) = delete;
    CurlEventDrive &operator=(const CurlEventDrive &) = delete;

    // Processes events until the handle has no transfer left, abort is set or libcurl fails.
    CURLMcode run(const std::atomic_bool &abort);

    // Whether libcurl left a socket watched after its transfers ended; such a handle would not be
    // told again about its kept connections and must not be used for another drive.
    bool leftSocketsWatched() const;

private:
    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *user, void *socketUser);
    static int onTimer(CURLM *multi, long timeoutMs, void *user);
    void act(curl_socket_t socket, int events);

    struct Watch
    {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };
    CURLM *m_multi;
    std::unordered_map<curl_socket_t, Watch> m_watches;
    // libcurl's own timer, and a slow one that lets libcurl look at the clock even if it asked for
    // nothing.
    QTimer m_timer;
    QTimer m_guard;
    int m_running = 1;
    CURLMcode m_status = CURLM_OK;
};

#endif // CURLEVENTDRIVE_H
