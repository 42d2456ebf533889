#include "http/curlclient.h"

#include "base/qxscriptemitter.h"
#include "http/clibcurl.h"
#include "http/clibcurlcallbackex.h"
#include "platform/memoryadvice.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringList>
#include <QTextCodec>
#include <QTimer>
#include <cstring>
#include <curl/curl.h>

namespace {

// Length of the run of ASCII bytes at the start of [data, data + size), read eight bytes at a time.
int asciiRun(const char *data, int size)
{
    int i = 0;
    for (; size - i >= 8; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, sizeof word);
        if (word & 0x8080808080808080ull)
            break;
    }
    while (i < size && uchar(data[i]) < 0x80)
        ++i;
    return i;
}

bool isAscii(const QByteArray &bytes)
{
    return asciiRun(bytes.constData(), bytes.size()) == bytes.size();
}

// False only for an ASCII body without "charset=" in any letter case, whose text the charset search
// cannot match.
bool mayDeclareCharset(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    const int size = bytes.size();
    if (!isAscii(bytes))
        return true;
    for (const char *at = data;
         (at = static_cast<const char *>(std::memchr(at, '=', size_t(data + size - at)))); ++at) {
        if (at - data >= 7 && qstrnicmp(at - 7, "charset", 7) == 0)
            return true;
    }
    return false;
}

// The text of ASCII bytes, as UTF-8 decoding gives it: each byte widened, written straight into a
// text buffer advised for a large fill (a large body otherwise costs a page fault per 4 KiB).
QString asciiText(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    ushort *out = reinterpret_cast<ushort *>(text.data());
    MemoryAdvice::expectLargeFill(out, qint64(bytes.size()) * qint64(sizeof(ushort)));
    const uchar *in = reinterpret_cast<const uchar *>(bytes.constData());
    for (int i = 0, size = bytes.size(); i < size; ++i)
        out[i] = in[i];
    return text;
}

constexpr int utf8Mib = 106;

// Code reported by getErrorCode for failures of the client itself rather than of a transfer.
constexpr int clientFailure = -1;
// A client's thread ends after this long without requests and starts again with the next one.
constexpr int idleStopMs = 5000;

QString fromBytes(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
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
    m_engine->setDnsCacheTimeout(lpDnsCacheTimeOut);
}

void CurlClient::setMaxConnects(int lpMaxConnect)
{
    m_engine->setMaxConnects(lpMaxConnect);
}

void CurlClient::setDnsServers(const QString &lpDnsServers)
{
    m_engine->setDnsServers(lpDnsServers.toUtf8());
}

void CurlClient::setHttpVersion(int lpHttpVerison)
{
    m_engine->setHttpVersion(lpHttpVerison);
}

void CurlClient::proxy(const QVariant &lpType)
{
    m_engine->setProxyType(lpType.toInt());
}

void CurlClient::setProxy(const QString &lpProxyIpPort)
{
    m_engine->setProxy(lpProxyIpPort.toUtf8());
}

void CurlClient::setProxyUserPwd(const QString &lpUserPwd)
{
    m_engine->setProxyUserPwd(lpUserPwd.toUtf8());
}

void CurlClient::cancelProxy()
{
    m_engine->cancelProxy();
}

void CurlClient::setPort(const QVariant &port)
{
    m_engine->setPort(port.toInt());
}

void CurlClient::setTimeout(const QVariant &nSecond)
{
    m_engine->setTimeout(nSecond.toInt());
}

void CurlClient::setConnectTimeout(const QVariant &nSecond)
{
    m_engine->setConnectTimeout(nSecond.toInt());
}

void CurlClient::setUserAgent(const QString &lpAgent)
{
    m_engine->setUserAgent(lpAgent.toUtf8());
}

void CurlClient::setResolve(const QString &lpResolve)
{
    m_engine->setResolve(lpResolve.toUtf8());
}

void CurlClient::setResumeFrom(const QVariant &lPos)
{
    m_engine->setResumeFrom(lPos.toInt());
}

void CurlClient::setResumeFromLarge(const QVariant &llPos)
{
    m_engine->setResumeFromLarge(llPos.toLongLong());
}

void CurlClient::addHeader(const QString &lpKey, const QString &lpValue)
{
    m_engine->addHeader(lpKey.toUtf8(), lpValue.toUtf8());
}

QString CurlClient::getResponseHeader(const QString &lpKey)
{
    QMutexLocker locker(&m_headerLock);
    return m_headers.value(lpKey);
}

void CurlClient::clearHeader()
{
    m_engine->releaseRequestLists();
}

void CurlClient::setCookie(const QString &lpCookie)
{
    m_engine->setCookie(lpCookie.toUtf8());
}

void CurlClient::addCookie(const QString &lpKey, const QString &lpValue)
{
    m_engine->addCookie(lpKey.toUtf8(), lpValue.toUtf8());
}

QString CurlClient::getCookie()
{
    return fromBytes(m_engine->cookie());
}

void CurlClient::clearCookie()
{
    m_engine->clearCookie();
}

void CurlClient::setCookieFile(const QString &lpFilePath)
{
    m_engine->setCookieFile(lpFilePath.toUtf8());
}

void CurlClient::setCookieJar(const QString &lpFilePath)
{
    m_engine->setCookieJar(lpFilePath.toUtf8());
}

void CurlClient::setAutoRedirect(bool lpAutoRedirect)
{
    m_engine->setAutoRedirect(lpAutoRedirect);
}

void CurlClient::setIgnoreCookie(bool lpIgnoreCookie)
{
    m_engine->setIgnoreCookie(lpIgnoreCookie);
}

void CurlClient::setLimitspeed(int kb)
{
    m_engine->setLimitSpeed(kb);
}

void CurlClient::setInterfaceip(const QString &lpInterfaceip)
{
    m_engine->setInterface(lpInterfaceip.toUtf8());
}

void CurlClient::setSslVerify(bool verify)
{
    m_engine->setSslVerify(verify);
}

QString CurlClient::getError()
{
    return m_hasClientError ? m_clientError : fromBytes(m_engine->errorText());
}

int CurlClient::getErrorCode()
{
    return m_hasClientError ? m_clientErrorCode : m_engine->errorCode();
}

void CurlClient::setClientError(int code, const QString &text)
{
    m_hasClientError = true;
    m_clientErrorCode = code;
    m_clientError = text;
}

bool CurlClient::begin(Operation operation, const QString &url, const QString &data, const QString &file)
{
    if (m_busy) {
        setClientError(clientFailure, QLatin1String(busyText));
        return false;
    }
    m_busy = true;
    m_hasClientError = false;
    m_url = url;
    m_postData = data;
    m_targetFile = file;
    m_operation = operation;
    m_engine->resetResponse();
    {
        QMutexLocker locker(&m_headerLock);
        m_headers.clear();
    }
    m_idleTimer->stop();
    return true;
}

bool CurlClient::perform(CLibcurl *engine, int operation, const QByteArray &url, const QByteArray &data,
    const QString &file, CLibcurl::Wait wait)
{
    switch (operation) {
    case Get:
        return engine->requestGet(url, wait);
    case Post:
        return engine->requestPost(url, data, wait);
    case Download:
        return engine->requestDownload(url, file, wait);
    }
    return false;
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

void CurlClient::rebuildHeaderMap()
{
    const QMap<QString, QString> headers = parseHeaders(m_engine->headerText());
    QMutexLocker locker(&m_headerLock);
    m_headers = headers;
}

QMap<QString, QString> CurlClient::parseHeaders(const QByteArray &headerText)
{
    // Every header line received, intermediate redirect responses included: a later line with the
    // same name replaces an earlier one, so the last response of a chain wins.
    const QStringList lines = fromBytes(headerText).split(QLatin1Char('\n'));
    QMap<QString, QString> headers;
    for (const QString &line : lines) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        QString value = line.mid(colon + 1);
        value.remove(0, 1); // the blank after the colon
        value.chop(1); // the carriage return
        headers.insert(line.left(colon), value);
    }
    return headers;
}

bool CurlClient::runSynchronously()
{
    // The transfer runs on this thread, driven by its event loop: the page stays responsive, and a
    // reply wakes this thread directly instead of waking a worker and then this thread again.
    SynchronousRequest request;
    m_synchronous = &request;
    CLibcurl *engine = m_engine;
    CLibcurlCallbackEx *relay = m_relay;
    // Nobody can start listening during the call but the page's own timers: progress nobody listens
    // to is not relayed, as each relayed figure costs an event.
    const bool heard = isSignalConnected(QMetaMethod::fromSignal(&CurlClient::onProgress));
    engine->setProgressRelay(heard ? relay : nullptr);
    const bool result = perform(
        engine, m_operation, m_url.toUtf8(), m_postData.toUtf8(), m_targetFile, CLibcurl::Wait::Responsive);
    if (request.clientGone) {
        delete engine;
        delete relay;
        return false;
    }
    m_synchronous = nullptr;
    m_result = result;
    rebuildHeaderMap();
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
    // The job owns copies of the request, so nothing the owner does meanwhile can reach it.
    const int operation = m_operation;
    const QByteArray url = m_url.toUtf8();
    const QByteArray data = m_postData.toUtf8();
    const QString file = m_targetFile;
    QMetaObject::invokeMethod(
        m_engine,
        [this, operation, url, data, file]() {
            m_result = perform(m_engine, operation, url, data, file, CLibcurl::Wait::Blocking);
            rebuildHeaderMap();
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
    return begin(Download, lpUrl, QString(), lpFile) && runSynchronously();
}

bool CurlClient::post(const QString &lpUrl, const QString &lpData)
{
    return begin(Post, lpUrl, lpData, QString()) && runSynchronously();
}

bool CurlClient::get(const QString &lpUrl)
{
    return begin(Get, lpUrl, QString(), QString()) && runSynchronously();
}

QString CurlClient::downloadString(const QString &lpUrl)
{
    if (lpUrl.isEmpty()) {
        if (!m_busy)
            setClientError(CURLE_URL_MALFORMAT, QString::fromUtf8(curl_easy_strerror(CURLE_URL_MALFORMAT)));
        return QString();
    }
    if (!begin(Get, lpUrl, QString(), QString()))
        return QString();
    runSynchronously();
    return getContent();
}

bool CurlClient::asynDownload(const QString &lpUrl, const QString &lpFile)
{
    return begin(Download, lpUrl, QString(), lpFile) && runAsynchronously();
}

bool CurlClient::asynPost(const QString &lpUrl, const QString &lpData)
{
    return begin(Post, lpUrl, lpData, QString()) && runAsynchronously();
}

bool CurlClient::asynGet(const QString &lpUrl)
{
    return begin(Get, lpUrl, QString(), QString()) && runAsynchronously();
}

QString CurlClient::getContent()
{
    return getContent(QString());
}

QString CurlClient::getContent(const QString &codecName)
{
    QByteArray bytes = m_engine->body();
    const int end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);

    QString name = codecName.isEmpty() ? QStringLiteral("utf-8") : codecName;
    QString text;
    m_lastCodec = QTextCodec::codecForName(name.toLatin1());
    if (m_lastCodec)
        text = m_lastCodec->mibEnum() == utf8Mib && !bytes.isEmpty() && isAscii(bytes)
            ? asciiText(bytes)
            : m_lastCodec->toUnicode(bytes);
    else if (!m_busy)
        setClientError(clientFailure, QStringLiteral("No text codec is named \"%1\"").arg(name));
    if (text.isEmpty() || !codecName.isEmpty())
        return text;

    name = detectedCharset(m_engine->headerText(), text, bytes);
    if (!name.isEmpty() && name != QLatin1String("utf-8")) {
        m_lastCodec = QTextCodec::codecForName(name.toLatin1());
        if (m_lastCodec)
            text = m_lastCodec->toUnicode(bytes);
    }
    return text;
}

QString CurlClient::detectedCharset(
    const QByteArray &headerText, const QString &text, const QByteArray &bytes)
{
    // The header's charset, else a charset the page declares when the body is not UTF-8. At most
    // nine characters are captured, quotes included.
    static const QRegularExpression charset(
        QStringLiteral("charset=([A-Za-z0-9\\-\"']{3,9})"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch headerMatch = charset.match(fromBytes(headerText));
    if (headerMatch.hasMatch())
        return headerMatch.captured(1).toLower();
    // The search of a large text is slow; byte scans first rule out the bodies it cannot change: an
    // ASCII body without "charset=" and a UTF-8 body (which keeps UTF-8 whatever it declares).
    if (!mayDeclareCharset(bytes) || isUtf8(bytes))
        return QString();
    const QRegularExpressionMatch bodyMatch = charset.match(text);
    if (bodyMatch.hasMatch())
        return bodyMatch.captured(1).remove(QLatin1Char('"')).remove(QLatin1Char('\'')).toLower();
    return QString();
}

bool CurlClient::isUtf8(const QByteArray &bytes)
{
    int expected = 0;
    bool nonAscii = false;
    const char *data = bytes.constData();
    const int size = bytes.size();
    for (int i = 0; i < size; ++i) {
        // Runs of ASCII outside a sequence are passed over at once.
        if (expected == 0) {
            i += asciiRun(data + i, size - i);
            if (i == size)
                break;
        }
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte >= 0x80)
            nonAscii = true;
        if (expected > 0) {
            if ((byte & 0xC0) != 0x80)
                return false;
            --expected;
        } else if (byte < 0x80) {
            continue;
        } else if (byte >= 0xC0 && byte <= 0xDF) {
            expected = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            expected = 2;
        } else if (byte >= 0xF0 && byte <= 0xF7) {
            expected = 3;
        } else if ((byte >= 0xF8 && byte <= 0xFB) || byte >= 0xFE) {
            expected = 4;
        } else if (byte >= 0xFC && byte <= 0xFD) {
            expected = 5;
        } else {
            return false; // a continuation byte without a lead byte
        }
    }
    return expected == 0 && nonAscii;
}

QString CurlClient::getRedirectUrl()
{
    return fromBytes(m_engine->redirectUrl());
}

int CurlClient::getResponseCode()
{
    return m_engine->responseCode();
}

QString CurlClient::getContentType()
{
    return fromBytes(m_engine->contentType());
}

QString CurlClient::getEffectiveUrl()
{
    return fromBytes(m_engine->effectiveUrl());
}

QString CurlClient::getPrimaryip()
{
    return fromBytes(m_engine->primaryIp());
}

int CurlClient::getPrimaryPort()
{
    return m_engine->primaryPort();
}

QString CurlClient::getLocalip()
{
    return fromBytes(m_engine->localIp());
}

int CurlClient::getLocalPort()
{
    return m_engine->localPort();
}

double CurlClient::getLookupTime()
{
    return m_engine->lookupTime();
}

double CurlClient::getTotalTime()
{
    return m_engine->totalTime();
}
