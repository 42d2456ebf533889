#ifndef CLIBCURL_H
#define CLIBCURL_H

#include "base/cvxglobal.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <utility>

class CLibcurlCallbackEx;
class QAbstractEventDispatcher;

// The transfer engine of one HTTP client: keeps the client's settings, turns them into the options
// of a fresh libcurl easy handle per request, runs the transfer and keeps the response. Connections
// stay open for later requests of any client made under the same connection settings.
//
// Settings are changed and the response read from the client's owner thread while requests run on
// the client's worker thread, so both are one value each guarded by m_lock. A request takes a copy
// of the settings when it starts and publishes its response when it ends: settings changed during a
// transfer serve the next request, and readers never see a half-written response.
class CLibcurl final : public QObject
{
    Q_OBJECT
public:
    explicit CLibcurl(QObject *parent = nullptr);
    ~CLibcurl() override;

    // Process-wide libcurl set-up and tear-down. globalInit() runs curl_global_init once, however
    // often it is called; globalCleanup() undoes it unless a transfer is still running.
    static bool globalInit();
    static void globalCleanup();

    // The client's settings; a change takes effect with the next request.
    struct Options
    {
        int port = 0;
        int timeout = 0;
        // The largest response body kept in memory; a larger one fails the request. Downloads to
        // a file have no limit.
        qint64 maxBodySize = defaultMaxBodySize;
        int connectTimeout = 0;
        QByteArray userAgent;
        // The resolve override and the header lines serve the next request only.
        QByteArray resolve;
        QList<QByteArray> headers;
        int resumeFrom = 0;
        qint64 resumeFromLarge = 0;
        QByteArray cookie;
        QByteArray cookieFile;
        QByteArray cookieJar;
        bool autoRedirect = true;
        bool ignoreCookie = false;
        int limitSpeed = 0;
        QByteArray interfaceName;
        int proxyType = -1;
        QByteArray proxy;
        QByteArray proxyUserPwd;
        int httpVersion = -1;
        int maxConnects = 0;
        QByteArray dnsServers;
        int dnsCacheTimeout = 300;
        bool sslVerify = true;

        void addHeader(const QByteArray &key, const QByteArray &value);
        // Adds "key=value;" unless the cookie string holds it already.
        void addCookie(const QByteArray &key, const QByteArray &value);
    };
    static constexpr qint64 defaultMaxBodySize = qint64(1) << 30;

    // Runs change on the settings under the lock.
    template<typename Change>
    void changeOptions(Change change)
    {
        QMutexLocker locker(&m_lock);
        change(m_options);
    }
    template<typename Field, typename Value>
    void setOption(Field Options::*field, Value &&value)
    {
        changeOptions([&](Options &options) { options.*field = std::forward<Value>(value); });
    }
    Options options() const;
    void setProgressRelay(CLibcurlCallbackEx *relay);

    // How a request waits for its transfer: blocking the calling thread, or processing the calling
    // thread's events until it ends (this needs an event dispatcher on that thread; without one
    // the request blocks).
    enum class Wait { Blocking, Responsive };

    // Requests; each returns true exactly when libcurl finished the transfer without error.
    bool requestGet(const QByteArray &url, Wait wait = Wait::Blocking);
    bool requestPost(const QByteArray &url, const QByteArray &data, Wait wait = Wait::Blocking);
    // Writes into a temporary file beside path and replaces path only when the transfer succeeded.
    bool requestDownload(const QByteArray &url, const QString &path, Wait wait = Wait::Blocking);

    // Empties the string results; the next request does so as well when it starts.
    void resetResponse();

    // Asks a running transfer to stop as soon as possible (any thread).
    void abort();

    // Response of the last request; partial bodies and headers of a failed transfer are kept.
    struct Response
    {
        QByteArray body;
        QByteArray headerText;
        int errorCode = 0;
        QByteArray errorText;
        int responseCode = 0;
        QByteArray redirectUrl;
        QByteArray contentType;
        QByteArray effectiveUrl;
        QByteArray primaryIp;
        int primaryPort = 0;
        QByteArray localIp;
        int localPort = 0;
        double lookupTime = 0;
        double totalTime = 0;
    };
    Response response() const;

    // libcurl's text for a result code, and the code of a request without a usable URL.
    static QByteArray describeError(int code);
    static const int malformedUrlCode;

    static constexpr const char *defaultCookieFileName = "curl-cookie.txt";
    // The per-user default cookie file: cache/curl-cookie.txt under the data location.
    static QString defaultCookieFile();

    // Per-request state handed to libcurl's callbacks; defined with them in the source.
    struct Transfer;

private:
    enum class Operation { Get, Post, Download };

    bool request(
        Operation operation, const QByteArray &url, const QByteArray &data, const QString &path, Wait wait);
    void *createEasyHandle(bool withDecoding, const Options &options, Transfer &transfer, void *share);
    // The connection settings of a request; empty when its connections must not be kept.
    static QByteArray connectionKey(const Options &options);
    bool performTransfer(void *easy, Transfer &transfer, const QByteArray &connectionKey, Wait wait);
    void collectTransferInfo(void *easy);
    // Sets the result code and text of the request.
    void recordOutcome(int code, const QByteArray &text);

    mutable QMutex m_lock;
    Options m_options;
    QPointer<CLibcurlCallbackEx> m_relay;
    std::atomic_bool m_abort {false};
    void *m_multi = nullptr; // the running transfer's multi handle, for abort()
    QAbstractEventDispatcher *m_waiting = nullptr; // the thread a responsive wait runs on
    static constexpr int maxRedirects = 32;

    Response m_response;
};

#endif // CLIBCURL_H
