#include "http/curlclient.h"

#include "base/qxscriptemitter.h"
#include "http/clibcurl.h"
#include "http/clibcurlcallbackex.h"
#include "http/responsedecoder.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QTimer>

namespace {

using Options = CLibcurl::Options;

// Code reported by getErrorCode for failures of the client itself rather than of a transfer.
constexpr int clientFailure = -1;
// A client's thread ends after this long without requests and starts again with the next one.
constexpr int idleStopMs = 5000;

QString fromBytes(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

// Settings taken only when they are not negative.
void setIfNotNegative(CLibcurl *engine, int Options::*field, int value)
{
    if (value >= 0)
        engine->setOption(field, value);
}

} // namespace

CurlClient::CurlClient(QObject *parent)
    : QThread(parent)
    , m_engine(new CLibcurl)
    , m_relay(new CLibcurlCallbackEx)
{
    m_engine->moveToThread(this);
    // The relay emits from inside a transfer, on the worker thread or on the owner's own while a
    // synchronous request runs there; progress is always queued, so scripts see it from the
    // owner's event loop and never from inside libcurl.
    connect(m_relay, &CLibcurlCallbackEx::onProgress, this, &CurlClient::Progress, Qt::QueuedConnection);
    m_idleTimer = new QTimer(this);
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(idleStopMs);
    connect(m_idleTimer, &QTimer::timeout, this, &CurlClient::stopWhenIdle);
}

CurlClient::~CurlClient()
{
    m_engine->abort();
    m_stopRequested = true;
    quit();
    wait();
    // A synchronous request still on the stack (the client was destroyed by an event processed
    // while it waited) uses the engine and the relay until it returns; it deletes them then.
    if (m_synchronous) {
        m_synchronous->clientGone = true;
        return;
    }
    // The worker has ended, so nothing else touches the engine; its thread has no event loop
    // left that could run a deferred delete.
    delete m_engine;
    delete m_relay;
}

bool CurlClient::initGlobal()
{
    return CLibcurl::globalInit();
}

void CurlClient::cleanupGlobal()
{
    CLibcurl::globalCleanup();
}

void CurlClient::Progress(double dTotal, double dLoaded)
{
    // Every transfer reports its final figures; the relay costs nothing when nobody listens.
    QxScriptEmitter::relayIn(
        QxScriptEmitter::pageOf(m_scriptOwner), this, &CurlClient::onProgress, dTotal, dLoaded);
}

void CurlClient::setDnsCacheTimeOut(int lpDnsCacheTimeOut)
{
    m_engine->setOption(&Options::dnsCacheTimeout, lpDnsCacheTimeOut);
}

void CurlClient::setMaxConnects(int lpMaxConnect)
{
    m_engine->setOption(&Options::maxConnects, lpMaxConnect);
}

void CurlClient::setDnsServers(const QString &lpDnsServers)
{
    m_engine->setOption(&Options::dnsServers, lpDnsServers.toUtf8());
}

void CurlClient::setHttpVersion(int lpHttpVerison)
{
    m_engine->setOption(&Options::httpVersion, lpHttpVerison);
}

void CurlClient::proxy(const QVariant &lpType)
{
    m_engine->setOption(&Options::proxyType, lpType.toInt());
}

void CurlClient::setProxy(const QString &lpProxyIpPort)
{
    m_engine->setOption(&Options::proxy, lpProxyIpPort.toUtf8());
}

void CurlClient::setProxyUserPwd(const QString &lpUserPwd)
{
    m_engine->setOption(&Options::proxyUserPwd, lpUserPwd.toUtf8());
}

void CurlClient::cancelProxy()
{
    m_engine->changeOptions([](Options &options) {
        options.proxy.clear();
        options.proxyUserPwd.clear();
    });
}

void CurlClient::setPort(const QVariant &port)
{
    m_engine->setOption(&Options::port, port.toInt());
}

void CurlClient::setTimeout(const QVariant &nSecond)
{
    setIfNotNegative(m_engine, &Options::timeout, nSecond.toInt());
}

void CurlClient::setConnectTimeout(const QVariant &nSecond)
{
    setIfNotNegative(m_engine, &Options::connectTimeout, nSecond.toInt());
}

void CurlClient::setUserAgent(const QString &lpAgent)
{
    m_engine->setOption(&Options::userAgent, lpAgent.toUtf8());
}

void CurlClient::setResolve(const QString &lpResolve)
{
    m_engine->setOption(&Options::resolve, lpResolve.toUtf8());
}

void CurlClient::setResumeFrom(const QVariant &lPos)
{
    setIfNotNegative(m_engine, &Options::resumeFrom, lPos.toInt());
}

void CurlClient::setResumeFromLarge(const QVariant &llPos)
{
    m_engine->setOption(&Options::resumeFromLarge, llPos.toLongLong());
}

void CurlClient::addHeader(const QString &lpKey, const QString &lpValue)
{
    m_engine->changeOptions([&](Options &options) { options.addHeader(lpKey.toUtf8(), lpValue.toUtf8()); });
}

QString CurlClient::getResponseHeader(const QString &lpKey)
{
    const QByteArray headerText = m_engine->response().headerText;
    QMutexLocker locker(&m_headerLock);
    if (headerText != m_headersFrom) {
        m_headers = ResponseDecoder::parseHeaders(headerText);
        m_headersFrom = headerText;
    }
    return m_headers.value(lpKey);
}

void CurlClient::clearHeader()
{
    // The resolve override goes with the header lines, as both serve one request.
    m_engine->changeOptions([](Options &options) {
        options.headers.clear();
        options.resolve.clear();
    });
}

void CurlClient::setCookie(const QString &lpCookie)
{
    m_engine->changeOptions([&](Options &options) { options.cookie.append(lpCookie.toUtf8()); });
}

void CurlClient::addCookie(const QString &lpKey, const QString &lpValue)
{
    m_engine->changeOptions([&](Options &options) { options.addCookie(lpKey.toUtf8(), lpValue.toUtf8()); });
}

QString CurlClient::getCookie()
{
    return fromBytes(m_engine->options().cookie);
}

void CurlClient::clearCookie()
{
    m_engine->changeOptions([](Options &options) { options.cookie.clear(); });
}

void CurlClient::setCookieFile(const QString &lpFilePath)
{
    m_engine->setOption(&Options::cookieFile, lpFilePath.toUtf8());
}

void CurlClient::setCookieJar(const QString &lpFilePath)
{
    m_engine->setOption(&Options::cookieJar, lpFilePath.toUtf8());
}

void CurlClient::setAutoRedirect(bool lpAutoRedirect)
{
    m_engine->setOption(&Options::autoRedirect, lpAutoRedirect);
}

void CurlClient::setIgnoreCookie(bool lpIgnoreCookie)
{
    m_engine->setOption(&Options::ignoreCookie, lpIgnoreCookie);
}

void CurlClient::setLimitspeed(int kb)
{
    m_engine->setOption(&Options::limitSpeed, kb);
}

void CurlClient::setInterfaceip(const QString &lpInterfaceip)
{
    m_engine->setOption(&Options::interfaceName, lpInterfaceip.toUtf8());
}

void CurlClient::setSslVerify(bool verify)
{
    m_engine->setOption(&Options::sslVerify, verify);
}

QString CurlClient::getError()
{
    return m_hasClientError ? m_clientError : fromBytes(m_engine->response().errorText);
}

int CurlClient::getErrorCode()
{
    return m_hasClientError ? m_clientErrorCode : m_engine->response().errorCode;
}

void CurlClient::setClientError(int code, const QString &text)
{
    m_hasClientError = true;
    m_clientErrorCode = code;
    m_clientError = text;
}

bool CurlClient::begin(Request request)
{
    if (m_busy) {
        setClientError(clientFailure, QLatin1String(busyText));
        return false;
    }
    m_busy = true;
    m_hasClientError = false;
    m_request = std::move(request);
    m_engine->resetResponse();
    m_idleTimer->stop();
    return true;
}

CurlClient::Request CurlClient::getRequest(const QString &url)
{
    return
        [url = url.toUtf8()](CLibcurl &engine, CLibcurl::Wait wait) { return engine.requestGet(url, wait); };
}

CurlClient::Request CurlClient::postRequest(const QString &url, const QString &data)
{
    return [url = url.toUtf8(), data = data.toUtf8()](
               CLibcurl &engine, CLibcurl::Wait wait) { return engine.requestPost(url, data, wait); };
}

CurlClient::Request CurlClient::downloadRequest(const QString &url, const QString &file)
{
    return [url = url.toUtf8(), file](
               CLibcurl &engine, CLibcurl::Wait wait) { return engine.requestDownload(url, file, wait); };
}

bool CurlClient::finishRequest()
{
    m_busy = false;
    m_hasClientError = false;
    m_idleTimer->start();
    return m_result;
}

void CurlClient::stopWhenIdle()
{
    // The thread has nothing queued while the client is idle, so it ends at once.
    if (m_busy)
        return;
    m_stopRequested = true;
    quit();
    wait();
}

void CurlClient::run()
{
    // Scripts reach the thread's own quit() and exit(); ending the loop under a queued transfer
    // would strand it, so only the client's own stop request ends the thread.
    while (!m_stopRequested)
        exec();
}

bool CurlClient::runSynchronously()
{
    // The transfer runs on this thread, driven by its event loop: the page stays responsive, and a
    // reply wakes this thread directly instead of waking a worker and then this thread again.
    SynchronousRequest running;
    m_synchronous = &running;
    CLibcurl *engine = m_engine;
    CLibcurlCallbackEx *relay = m_relay;
    // Nobody can start listening during the call but the page's own timers: progress nobody listens
    // to is not relayed, as each relayed figure costs an event.
    const bool heard = isSignalConnected(QMetaMethod::fromSignal(&CurlClient::onProgress));
    engine->setProgressRelay(heard ? relay : nullptr);
    // The request runs from a copy: an event processed during the wait may start the next one.
    const Request request = m_request;
    const bool result = request(*engine, CLibcurl::Wait::Responsive);
    if (running.clientGone) {
        delete engine;
        delete relay;
        return false;
    }
    m_synchronous = nullptr;
    m_result = result;
    // Progress still queued for this client reaches the script before the call returns.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return finishRequest();
}

bool CurlClient::runAsynchronously()
{
    if (!isRunning()) {
        m_stopRequested = false;
        start(QThread::InheritPriority);
    }
    // A script may start listening after the call, before the transfer reports anything.
    m_engine->setProgressRelay(m_relay);
    // The job owns a copy of the request, so nothing the owner does meanwhile can reach it.
    QMetaObject::invokeMethod(
        m_engine,
        [this, request = m_request]() {
            m_result = request(*m_engine, CLibcurl::Wait::Blocking);
            // Delivered on the owner's thread; dropped if the client is destroyed first.
            QMetaObject::invokeMethod(
                this,
                [this]() {
                    finishRequest();
                    QxScriptEmitter::relayIn(
                        QxScriptEmitter::pageOf(m_scriptOwner), this, &CurlClient::onCallback, this);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

bool CurlClient::download(const QString &lpUrl, const QString &lpFile)
{
    return begin(downloadRequest(lpUrl, lpFile)) && runSynchronously();
}

bool CurlClient::post(const QString &lpUrl, const QString &lpData)
{
    return begin(postRequest(lpUrl, lpData)) && runSynchronously();
}

bool CurlClient::get(const QString &lpUrl)
{
    return begin(getRequest(lpUrl)) && runSynchronously();
}

QString CurlClient::downloadString(const QString &lpUrl)
{
    if (lpUrl.isEmpty()) {
        if (!m_busy)
            setClientError(
                CLibcurl::malformedUrlCode, fromBytes(CLibcurl::describeError(CLibcurl::malformedUrlCode)));
        return QString();
    }
    if (!begin(getRequest(lpUrl)))
        return QString();
    runSynchronously();
    return getContent();
}

bool CurlClient::asynDownload(const QString &lpUrl, const QString &lpFile)
{
    return begin(downloadRequest(lpUrl, lpFile)) && runAsynchronously();
}

bool CurlClient::asynPost(const QString &lpUrl, const QString &lpData)
{
    return begin(postRequest(lpUrl, lpData)) && runAsynchronously();
}

bool CurlClient::asynGet(const QString &lpUrl)
{
    return begin(getRequest(lpUrl)) && runAsynchronously();
}

QString CurlClient::getContent()
{
    return getContent(QString());
}

QString CurlClient::getContent(const QString &codecName)
{
    const CLibcurl::Response response = m_engine->response();
    bool knownCodec = true;
    const QString text = ResponseDecoder::decode(response.body, response.headerText, codecName, &knownCodec);
    if (!knownCodec && !m_busy)
        setClientError(clientFailure, QStringLiteral("No text codec is named \"%1\"").arg(codecName));
    return text;
}

QString CurlClient::getRedirectUrl()
{
    return fromBytes(m_engine->response().redirectUrl);
}

int CurlClient::getResponseCode()
{
    return m_engine->response().responseCode;
}

QString CurlClient::getContentType()
{
    return fromBytes(m_engine->response().contentType);
}

QString CurlClient::getEffectiveUrl()
{
    return fromBytes(m_engine->response().effectiveUrl);
}

QString CurlClient::getPrimaryip()
{
    return fromBytes(m_engine->response().primaryIp);
}

int CurlClient::getPrimaryPort()
{
    return m_engine->response().primaryPort;
}

QString CurlClient::getLocalip()
{
    return fromBytes(m_engine->response().localIp);
}

int CurlClient::getLocalPort()
{
    return m_engine->response().localPort;
}

double CurlClient::getLookupTime()
{
    return m_engine->response().lookupTime;
}

double CurlClient::getTotalTime()
{
    return m_engine->response().totalTime;
}
