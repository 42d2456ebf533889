#ifndef CURLCLIENT_H
#define CURLCLIENT_H

#include "base/cvxglobal.h"
#include "http/clibcurl.h"

#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <functional>

class CLibcurlCallbackEx;
class QTimer;

// An HTTP client for page scripts: settings of one client, one transfer at a time on its own
// thread through its CLibcurl engine, and the response of the last transfer.
//
// Synchronous requests run on the calling thread, driven by its event loop, so its events keep
// flowing until the transfer has ended. Asynchronous ones run on the client's thread, whose event
// loop executes the transfers handed to the engine; it is started by the first of them and stopped
// again after some idle seconds. A request made while the client is busy is refused and leaves the
// running one untouched.
class CurlClient final : public QThread
{
    Q_OBJECT
public:
    explicit CurlClient(QObject *parent = nullptr);
    // Stops a running transfer at once and waits for the thread to end.
    ~CurlClient() override;

    // Process-wide libcurl set-up and tear-down, run through the shared client at start-up and at
    // shutdown. Initialisation happens once however often it is asked for.
    bool initGlobal();
    void cleanupGlobal();

    // The object whose window's page receives this client's signals (its factory); their handlers
    // then run with that page's script engine on the stack.
    void setScriptOwner(QObject *owner) { m_scriptOwner = owner; }

    // Text of getError while the client refuses a request because another one runs.
    static constexpr const char *busyText = "The client is busy with another request";

signals:
    void onProgress(double dTotal, double dLoaded);
    // Emitted on the owner's thread when a transfer started by an asyn method has finished.
    void onCallback(QObject *obj);

private slots:
    void Progress(double dTotal, double dLoaded);

public slots:
    void setDnsCacheTimeOut(int lpDnsCacheTimeOut);
    void setMaxConnects(int lpMaxConnect);
    void setDnsServers(const QString &lpDnsServers);
    void setHttpVersion(int lpHttpVerison);
    void proxy(const QVariant &lpType);
    void setProxy(const QString &lpProxyIpPort);
    void setProxyUserPwd(const QString &lpUserPwd);
    void cancelProxy();
    void setPort(const QVariant &port);
    void setTimeout(const QVariant &nSecond);
    void setConnectTimeout(const QVariant &nSecond);
    void setUserAgent(const QString &lpAgent);
    void setResolve(const QString &lpResolve);
    void setResumeFrom(const QVariant &lPos);
    void setResumeFromLarge(const QVariant &llPos);
    void addHeader(const QString &lpKey, const QString &lpValue);
    QString getResponseHeader(const QString &lpKey);
    void clearHeader();
    void setCookie(const QString &lpCookie);
    void addCookie(const QString &lpKey, const QString &lpValue);
    QString getCookie();
    void clearCookie();
    void setCookieFile(const QString &lpFilePath);
    void setCookieJar(const QString &lpFilePath);
    void setAutoRedirect(bool lpAutoRedirect);
    void setIgnoreCookie(bool lpIgnoreCookie);
    void setLimitspeed(int kb);
    void setInterfaceip(const QString &lpInterfaceip);
    // TLS peers and host names are verified unless a script turns it off for this client.
    void setSslVerify(bool verify);
    QString getError();
    bool download(const QString &lpUrl, const QString &lpFile);
    bool post(const QString &lpUrl, const QString &lpData);
    bool get(const QString &lpUrl);
    QString downloadString(const QString &lpUrl);
    // The asyn methods answer whether the request was started (false while the client is busy).
    bool asynDownload(const QString &lpUrl, const QString &lpFile);
    bool asynPost(const QString &lpUrl, const QString &lpData);
    bool asynGet(const QString &lpUrl);
    QString getContent();
    QString getContent(const QString &codecName);
    QString getRedirectUrl();
    int getResponseCode();
    int getErrorCode();
    QString getContentType();
    QString getEffectiveUrl();
    QString getPrimaryip();
    int getPrimaryPort();
    QString getLocalip();
    int getLocalPort();
    double getLookupTime();
    double getTotalTime();

protected:
    void run() override;

private:
    // One request on the engine: its own copies of its arguments, the wait chosen by the caller.
    using Request = std::function<bool(CLibcurl &engine, CLibcurl::Wait wait)>;
    static Request getRequest(const QString &url);
    static Request postRequest(const QString &url, const QString &data);
    static Request downloadRequest(const QString &url, const QString &file);

    QPointer<QObject> m_scriptOwner;

    bool begin(Request request);
    bool runSynchronously();
    bool runAsynchronously();
    bool finishRequest();
    void stopWhenIdle();
    void setClientError(int code, const QString &text);

    CLibcurl *m_engine = nullptr;
    CLibcurlCallbackEx *m_relay = nullptr;

    // The pending or last request.
    Request m_request;

    // Owner thread only: a request is accepted and its outcome not yet delivered.
    bool m_busy = false;
    // The synchronous request running on the owner's stack, told when the client is destroyed
    // under it.
    struct SynchronousRequest
    {
        bool clientGone = false;
    };
    SynchronousRequest *m_synchronous = nullptr;
    // Written by the worker, read by the owner once the transfer has been delivered.
    std::atomic_bool m_result {false};
    // Stops the worker thread after a while without requests, so idle clients hold no thread.
    QTimer *m_idleTimer = nullptr;
    // Set when the client itself ends its thread; a quit() from elsewhere does not end it.
    std::atomic_bool m_stopRequested {false};

    // Failures of the client itself (busy, no such codec, no URL); they win over the engine's
    // result until the next request is delivered.
    bool m_hasClientError = false;
    int m_clientErrorCode = 0;
    QString m_clientError;

    // The engine's header lines as last parsed, and what they gave: parsed when a script asks for a
    // header after they changed, as most requests never read one.
    mutable QMutex m_headerLock;
    QByteArray m_headersFrom;
    QMap<QString, QString> m_headers;
};

#endif // CURLCLIENT_H
