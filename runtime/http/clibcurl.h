#ifndef CLIBCURL_H
#define CLIBCURL_H

#include "base/cvxglobal.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>

class CLibcurlCallbackEx;
class QAbstractEventDispatcher;

// The transfer engine of one HTTP client: keeps the client's settings, turns them into the options
// of a fresh libcurl easy handle per request, runs the transfer and keeps the response. Connections
// stay open for later requests of any client made under the same connection settings.
//
// Setters and accessors are called from the client's owner thread while requests run on the
// client's worker thread, so every field is guarded by m_lock. A request takes a snapshot of the
// settings when it starts and publishes its response when it ends: settings changed during a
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

    // Settings; each takes effect with the next request.
    void setPort(int port);
    void setTimeout(int seconds);
    // The largest response body kept in memory; a larger one fails the request. Downloads to a
    // file have no limit.
    void setMaxBodySize(qint64 bytes);
    static constexpr qint64 defaultMaxBodySize = qint64(1) << 30;
    void setConnectTimeout(int seconds);
    void setUserAgent(const QByteArray &agent);
    void setResolve(const QByteArray &resolve);
    void setResumeFrom(int position);
    void setResumeFromLarge(qint64 position);
    void addHeader(const QByteArray &key, const QByteArray &value);
    void setCookie(const QByteArray &cookie);
    void addCookie(const QByteArray &key, const QByteArray &value);
    void clearCookie();
    void setCookieFile(const QByteArray &path);
    void setCookieJar(const QByteArray &path);
    void setAutoRedirect(bool follow);
    void setIgnoreCookie(bool ignore);
    void setLimitSpeed(int kibPerSecond);
    void setInterface(const QByteArray &interfaceName);
    void setProxyType(int kind);
    void setProxy(const QByteArray &hostPort);
    void setProxyUserPwd(const QByteArray &userPwd);
    void cancelProxy();
    void setHttpVersion(int version);
    void setMaxConnects(int count);
    void setDnsServers(const QByteArray &servers);
    void setDnsCacheTimeout(int seconds);
    void setSslVerify(bool verify);
    void setProgressRelay(CLibcurlCallbackEx *relay);
    // Drops the pending header lines and resolve override.
    void releaseRequestLists();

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

    // Response of the last request.
    QByteArray body() const;
    QByteArray headerText() const;
    int errorCode() const;
    QByteArray errorText() const;
    int responseCode() const;
    QByteArray redirectUrl() const;
    QByteArray contentType() const;
    QByteArray effectiveUrl() const;
    QByteArray primaryIp() const;
    int primaryPort() const;
    QByteArray localIp() const;
    int localPort() const;
    double lookupTime() const;
    double totalTime() const;
    QByteArray cookie() const;

    static constexpr const char *defaultCookieFileName = "curl-cookie.txt";
    // The per-user default cookie file: cache/curl-cookie.txt under the data location.
    static QString defaultCookieFile();

    // Per-request state handed to libcurl's callbacks; defined with them in the source.
    struct Transfer;

private:
    struct Settings
    {
        int port = 0;
        int timeout = 0;
        qint64 maxBodySize = defaultMaxBodySize;
        int connectTimeout = 0;
        QByteArray userAgent;
        QByteArray resolve;
        int resumeFrom = 0;
        qint64 resumeFromLarge = 0;
        QList<QByteArray> headers;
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
    };
    enum class Operation { Get, Post, Download };

    bool request(
        Operation operation, const QByteArray &url, const QByteArray &data, const QString &path, Wait wait);
    void *createEasyHandle(bool withDecoding, const Settings &settings, Transfer &transfer, void *share);
    // The connection settings of a request; empty when its connections must not be kept.
    static QByteArray connectionKey(const Settings &settings);
    bool performTransfer(void *easy, Transfer &transfer, const QByteArray &connectionKey, Wait wait);
    void collectTransferInfo(void *easy);
    void addCookieLocked(const QByteArray &key, const QByteArray &value);
    void fail(int code, const QByteArray &text);

    mutable QMutex m_lock;
    Settings m_settings;
    QPointer<CLibcurlCallbackEx> m_relay;
    std::atomic_bool m_abort {false};
    void *m_multi = nullptr; // the running transfer's multi handle, for abort()
    QAbstractEventDispatcher *m_waiting = nullptr; // the thread a responsive wait runs on
    static constexpr int maxRedirects = 32;

    // Response.
    QByteArray m_body;
    QByteArray m_headerText;
    int m_lastResult = 0;
    int m_errorCode = 0;
    QByteArray m_errorText;
    int m_responseCode = 0;
    QByteArray m_redirectUrl;
    QByteArray m_contentType;
    QByteArray m_effectiveUrl;
    QByteArray m_primaryIp;
    int m_primaryPort = 0;
    QByteArray m_localIp;
    int m_localPort = 0;
    double m_lookupTime = 0;
    double m_totalTime = 0;
};

#endif // CLIBCURL_H
