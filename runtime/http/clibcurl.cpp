#include "http/clibcurl.h"

#include "http/clibcurlcallbackex.h"
#include "http/curleventdrive.h"
#include "platform/qxpartfile.h"
#include "platform/safefile.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <memory>

namespace {

// libcurl's process-wide state: the global initialisation, and the DNS cache and TLS sessions
// shared by all engines. Clients transfer in parallel on their own threads, so the share gets lock
// callbacks. libcurl resumes a TLS session only for a request with the same TLS options.
QMutex globalLock;
bool globalReady = false;
CURLSH *dnsShare = nullptr;
int activeTransfers = 0;

// Multi handles between requests, each with the connections its last request left open. libcurl
// does not support one connection cache used by several threads at once, so a handle serves one
// transfer at a time: a request takes an idle handle made under the same connection settings (see
// connectionKey) or a new one, and gives it back when it ends. Clients with equal settings thus
// share kept-alive connections, and no connection ever serves a request with other options.
// A handle driven by a thread's event loop keeps its drive, and with it the drive's socket
// notifiers and timers, for that thread's next request: its key names the thread.
struct IdleMulti
{
    QByteArray key;
    CURLM *multi = nullptr;
    qint64 since = 0;
    CurlEventDrive *drive = nullptr;
};

// Detaches the drive before the handle goes: its destructor reaches the handle.
void closeMulti(const IdleMulti &idle)
{
    delete idle.drive;
    curl_multi_cleanup(idle.multi);
}
QList<IdleMulti> idleMultis;
QElapsedTimer idleClock;
// Bounds on the connections kept open for later requests.
constexpr int idleMultiLimit = 8;
constexpr qint64 idleMultiMaxAgeMs = 60 * 1000;
QMutex shareLocks[CURL_LOCK_DATA_LAST];

void lockShare(CURL *, curl_lock_data data, curl_lock_access, void *)
{
    shareLocks[data].lock();
}

void unlockShare(CURL *, curl_lock_data data, void *)
{
    shareLocks[data].unlock();
}

bool ensureGlobalLocked()
{
    if (!globalReady)
        globalReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    return globalReady;
}

// Registers a starting transfer and hands out the share (created on first use).
CURLSH *beginTransfer()
{
    QMutexLocker locker(&globalLock);
    if (!ensureGlobalLocked())
        return nullptr;
    if (!dnsShare) {
        dnsShare = curl_share_init();
        curl_share_setopt(dnsShare, CURLSHOPT_LOCKFUNC, lockShare);
        curl_share_setopt(dnsShare, CURLSHOPT_UNLOCKFUNC, unlockShare);
        curl_share_setopt(dnsShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(dnsShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ++activeTransfers;
    return dnsShare;
}

void endTransfer()
{
    QMutexLocker locker(&globalLock);
    --activeTransfers;
}

// An idle multi handle made under key (with its drive, if it had one), or a new one.
IdleMulti takeMulti(const QByteArray &key)
{
    QList<IdleMulti> expired;
    IdleMulti taken;
    {
        QMutexLocker locker(&globalLock);
        const qint64 now = idleClock.isValid() ? idleClock.elapsed() : 0;
        for (int i = idleMultis.size() - 1; i >= 0; --i) {
            if (now - idleMultis.at(i).since > idleMultiMaxAgeMs) {
                expired.append(idleMultis.takeAt(i));
            } else if (!taken.multi && !key.isEmpty() && idleMultis.at(i).key == key) {
                taken = idleMultis.takeAt(i);
            }
        }
    }
    // A drive made on a thread that has ended may go here: its timers are stopped and its
    // notifiers off, so nothing of it reaches that thread's event loop.
    for (const IdleMulti &old : qAsConst(expired))
        closeMulti(old);
    if (!taken.multi) {
        taken.multi = curl_multi_init();
        if (taken.multi)
            curl_multi_setopt(taken.multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    }
    return taken;
}

// Keeps multi (and its drive) for later requests under key, or closes it with its connections
// (no key: the request must not leave anything behind).
void giveBackMulti(const QByteArray &key, IdleMulti idle)
{
    if (!key.isEmpty()) {
        QMutexLocker locker(&globalLock);
        if (globalReady) {
            if (!idleClock.isValid())
                idleClock.start();
            idle.key = key;
            idle.since = idleClock.elapsed();
            idleMultis.append(idle);
            if (idleMultis.size() <= idleMultiLimit)
                return;
            idle = idleMultis.takeFirst();
        }
    }
    closeMulti(idle);
}

// Names the calling thread for as long as the process runs; unlike a QThread's address, never
// reused by a later thread.
QByteArray threadTag()
{
    static std::atomic<quint64> next {0};
    thread_local const QByteArray tag = QByteArray::number(++next);
    return tag;
}

void appendKeyField(QByteArray &key, const QByteArray &field)
{
    key += QByteArray::number(field.size()) + ':' + field;
}

// A transfer waits at most this long per round, so an abort request is seen quickly even when
// libcurl has nothing to wake up for.
constexpr int pollLimitMs = 1000;
// Progress is relayed at most this often; libcurl calls back for every received block.
constexpr int progressIntervalMs = 40;

} // namespace

// Everything one request needs on the worker thread; the callbacks get it as their user value.
struct CLibcurl::Transfer
{
    QByteArray body;
    QByteArray header;
    bool collectBody = false;
    QxPartFile *file = nullptr;
    curl_slist *headerList = nullptr;
    curl_slist *resolveList = nullptr;
    CLibcurlCallbackEx *relay = nullptr;
    const std::atomic_bool *abort = nullptr;
    QElapsedTimer progressClock;
    qint64 seenTotal = 0;
    qint64 seenNow = 0;
    qint64 sentTotal = -1;
    qint64 sentNow = -1;
    qint64 maxBody = 0;
    // The whole-request time-out, checked for every piece written: libcurl checks it only between
    // pieces, and one piece of a compressed body can decompress into very many.
    QElapsedTimer clock;
    qint64 timeoutMs = 0;
    enum class Stop { None, TooLarge, TimedOut } stop = Stop::None;

    // Answers whether writing may go on; a stop makes the writer return a short count.
    bool mayWrite(qint64 length, qint64 kept)
    {
        if (timeoutMs > 0 && clock.elapsed() > timeoutMs)
            stop = Stop::TimedOut;
        else if (maxBody > 0 && kept + length > maxBody)
            stop = Stop::TooLarge;
        return stop == Stop::None;
    }

    ~Transfer()
    {
        curl_slist_free_all(headerList);
        curl_slist_free_all(resolveList);
    }

    void relayProgress()
    {
        sentTotal = seenTotal;
        sentNow = seenNow;
        progressClock.restart();
        emit relay->onProgress(double(seenTotal), double(seenNow));
    }
};

namespace {

size_t headerWriter(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<CLibcurl::Transfer *>(user);
    if (!transfer->mayWrite(qint64(size * count), transfer->header.size()))
        return 0;
    transfer->header.append(data, int(size * count));
    return size * count;
}

size_t bodyWriter(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<CLibcurl::Transfer *>(user);
    if (!transfer->mayWrite(qint64(size * count), transfer->collectBody ? transfer->body.size() : 0))
        return 0;
    if (transfer->collectBody)
        transfer->body.append(data, int(size * count));
    return size * count;
}

size_t fileWriter(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<CLibcurl::Transfer *>(user);
    const qint64 length = qint64(size * count);
    if (!transfer->mayWrite(length, 0))
        return 0;
    // A short count makes libcurl stop with a write error.
    return transfer->file->write(data, length) == length ? size * count : 0;
}

int progressCallback(void *user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t)
{
    auto *transfer = static_cast<CLibcurl::Transfer *>(user);
    if (transfer->abort->load())
        return 1;
    transfer->seenTotal = dlTotal;
    transfer->seenNow = dlNow;
    // Nothing is reported before the first figure is known: each relayed signal costs the owner
    // thread a wake-up.
    if (transfer->relay && (dlTotal != 0 || dlNow != 0)
        && (transfer->seenTotal != transfer->sentTotal || transfer->seenNow != transfer->sentNow)
        && (!transfer->progressClock.isValid() || transfer->progressClock.elapsed() >= progressIntervalMs))
        transfer->relayProgress();
    return 0;
}

} // namespace

CLibcurl::CLibcurl(QObject *parent)
    : QObject(parent)
{
    m_options.cookieFile = defaultCookieFile().toUtf8();
}

CLibcurl::~CLibcurl() = default;

QString CLibcurl::defaultCookieFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QLatin1String("/cache/")
        + QLatin1String(defaultCookieFileName);
}

const int CLibcurl::malformedUrlCode = CURLE_URL_MALFORMAT;

QByteArray CLibcurl::describeError(int code)
{
    return curl_easy_strerror(CURLcode(code));
}

bool CLibcurl::globalInit()
{
    QMutexLocker locker(&globalLock);
    return ensureGlobalLocked();
}

void CLibcurl::globalCleanup()
{
    QMutexLocker locker(&globalLock);
    // A transfer still running on some client's thread keeps libcurl alive; the process is ending.
    if (!globalReady || activeTransfers > 0)
        return;
    for (const IdleMulti &idle : qAsConst(idleMultis))
        closeMulti(idle);
    idleMultis.clear();
    if (dnsShare) {
        curl_share_cleanup(dnsShare);
        dnsShare = nullptr;
    }
    curl_global_cleanup();
    globalReady = false;
}

void CLibcurl::Options::addHeader(const QByteArray &key, const QByteArray &value)
{
    headers.append(key + ": " + value);
}

void CLibcurl::Options::addCookie(const QByteArray &key, const QByteArray &value)
{
    const QByteArray pair = key + '=' + value + ';';
    if (!cookie.contains(pair))
        cookie.append(pair);
}

CLibcurl::Options CLibcurl::options() const
{
    QMutexLocker locker(&m_lock);
    return m_options;
}

void CLibcurl::setProgressRelay(CLibcurlCallbackEx *relay)
{
    QMutexLocker locker(&m_lock);
    m_relay = relay;
}

bool CLibcurl::requestGet(const QByteArray &url, Wait wait)
{
    return request(Operation::Get, url, QByteArray(), QString(), wait);
}

bool CLibcurl::requestPost(const QByteArray &url, const QByteArray &data, Wait wait)
{
    return request(Operation::Post, url, data, QString(), wait);
}

bool CLibcurl::requestDownload(const QByteArray &url, const QString &path, Wait wait)
{
    return request(Operation::Download, url, QByteArray(), path, wait);
}

void CLibcurl::abort()
{
    QMutexLocker locker(&m_lock);
    m_abort = true;
    if (m_multi)
        curl_multi_wakeup(static_cast<CURLM *>(m_multi));
    if (m_waiting)
        m_waiting->wakeUp();
}

void CLibcurl::resetResponse()
{
    QMutexLocker locker(&m_lock);
    // The figures stay until a transfer replaces them, the texts go.
    m_response.body.clear();
    m_response.headerText.clear();
    m_response.redirectUrl.clear();
    m_response.contentType.clear();
    m_response.effectiveUrl.clear();
    m_response.primaryIp.clear();
    m_response.localIp.clear();
    m_response.errorText.clear();
}

CLibcurl::Response CLibcurl::response() const
{
    QMutexLocker locker(&m_lock);
    return m_response;
}

void CLibcurl::recordOutcome(int code, const QByteArray &text)
{
    QMutexLocker locker(&m_lock);
    m_response.errorCode = code;
    m_response.errorText = text;
}

bool CLibcurl::request(
    Operation operation, const QByteArray &url, const QByteArray &data, const QString &path, Wait wait)
{
    resetResponse();

    // The header lines and the resolve override serve this one request.
    Options options;
    Transfer transfer;
    {
        QMutexLocker locker(&m_lock);
        options = m_options;
        m_options.headers.clear();
        m_options.resolve.clear();
        transfer.relay = m_relay.data();
    }
    transfer.abort = &m_abort;
    transfer.timeoutMs = qint64(options.timeout) * 1000;
    transfer.clock.start();

    QxPartFile file;
    if (operation == Operation::Download) {
        // A target that cannot be created fails the request before anything is transferred.
        if (path.isEmpty() || !file.open(path)) {
            recordOutcome(CURLE_WRITE_ERROR,
                QStringLiteral("Cannot create the file \"%1\": %2").arg(path, file.errorString()).toUtf8());
            return false;
        }
        transfer.file = &file;
    }

    CURLSH *share = beginTransfer();
    if (!share) {
        recordOutcome(CURLE_FAILED_INIT, curl_easy_strerror(CURLE_FAILED_INIT));
        return false;
    }
    CURL *easy
        = static_cast<CURL *>(createEasyHandle(operation != Operation::Download, options, transfer, share));
    if (!easy) {
        endTransfer();
        recordOutcome(CURLE_FAILED_INIT, curl_easy_strerror(CURLE_FAILED_INIT));
        return false;
    }
    switch (operation) {
    case Operation::Get:
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        transfer.collectBody = true;
        transfer.maxBody = options.maxBodySize;
        break;
    case Operation::Post:
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(data.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data.constData());
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        transfer.collectBody = true;
        transfer.maxBody = options.maxBodySize;
        break;
    case Operation::Download:
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, fileWriter);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        break;
    }

    bool success = performTransfer(easy, transfer, connectionKey(options), wait);
    endTransfer();

    // A failed download leaves the target as it was (the part file goes with QxPartFile).
    if (transfer.file && success && !file.commit()) {
        success = false;
        recordOutcome(CURLE_WRITE_ERROR,
            QStringLiteral("Cannot replace the file \"%1\": %2").arg(path, file.errorString()).toUtf8());
    }

    QMutexLocker locker(&m_lock);
    // Partial bodies and headers of a failed transfer stay readable.
    m_response.body = std::move(transfer.body);
    m_response.headerText = std::move(transfer.header);
    return success;
}

QByteArray CLibcurl::connectionKey(const Options &options)
{
    // A resolve override lives in the handle's own DNS cache: such a handle is never kept.
    if (!options.resolve.isEmpty())
        return QByteArray();
    // Everything that decides how a connection is made or which peer it reaches. Cookies, headers
    // and the other per-request options travel with each request, not with the connection.
    QByteArray key = QByteArray::number(options.proxyType) + ',' + QByteArray::number(options.port) + ','
        + QByteArray::number(options.sslVerify) + ',' + QByteArray::number(options.httpVersion) + ','
        + QByteArray::number(options.maxConnects) + ',';
    appendKeyField(key, options.proxy);
    appendKeyField(key, options.proxyUserPwd);
    appendKeyField(key, options.interfaceName);
    appendKeyField(key, options.dnsServers);
    return key;
}

void *CLibcurl::createEasyHandle(bool withDecoding, const Options &options, Transfer &transfer, void *share)
{
    CURL *easy = curl_easy_init();
    if (!easy)
        return nullptr;
    // libcurl keeps resolve overrides in the DNS cache as entries that never expire. A request with
    // an override therefore keeps to the cache of its own multi handle, which ends with it; in the
    // shared cache the override would outlive the request and reach every other client.
    if (options.resolve.isEmpty())
        curl_easy_setopt(easy, CURLOPT_SHARE, static_cast<CURLSH *>(share));
    curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, long(options.dnsCacheTimeout));
    if (withDecoding)
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    // Peers and host names are verified unless the client was told not to.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, options.sslVerify ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, options.sslVerify ? 2L : 0L);
    if (!options.headers.isEmpty()) {
        for (const QByteArray &line : options.headers)
            transfer.headerList = curl_slist_append(transfer.headerList, line.constData());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);
    }
    // An empty cookie string means no Cookie header at all rather than an empty one.
    curl_easy_setopt(easy, CURLOPT_COOKIE, options.cookie.isEmpty() ? nullptr : options.cookie.constData());
    curl_easy_setopt(easy, CURLOPT_AUTOREFERER, options.autoRedirect ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(maxRedirects));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, options.autoRedirect ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
    // On a kept-alive connection Nagle's algorithm would hold the body of a request sent in two
    // writes (a POST) until the server's delayed acknowledgement of the headers (40 ms).
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    if (options.maxConnects >= 1)
        curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, long(options.maxConnects));
    if (options.httpVersion >= 0)
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(options.httpVersion));
    if (!options.dnsServers.isEmpty())
        curl_easy_setopt(easy, CURLOPT_DNS_SERVERS, options.dnsServers.constData());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, headerWriter);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, bodyWriter);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    if (!options.userAgent.isEmpty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, options.userAgent.constData());
    if (!options.resolve.isEmpty()) {
        transfer.resolveList = curl_slist_append(nullptr, options.resolve.constData());
        curl_easy_setopt(easy, CURLOPT_RESOLVE, transfer.resolveList);
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long(options.connectTimeout));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, long(options.timeout));
    if (options.resumeFrom >= 1)
        curl_easy_setopt(easy, CURLOPT_RESUME_FROM, long(options.resumeFrom));
    if (options.resumeFromLarge > 0)
        curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, curl_off_t(options.resumeFromLarge));
    if (!options.cookieFile.isEmpty())
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, options.cookieFile.constData());
    if (!options.cookieJar.isEmpty()) {
        // libcurl gives a new jar the default mode and keeps an existing jar's mode when it
        // rewrites it: an owner-only file made first keeps the cookies from other users.
        SafeFile::makePrivateFile(QFile::decodeName(options.cookieJar));
        curl_easy_setopt(easy, CURLOPT_COOKIEJAR, options.cookieJar.constData());
    }
    if (options.limitSpeed >= 1)
        curl_easy_setopt(easy, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(options.limitSpeed) * 1024);
    if (!options.interfaceName.isEmpty())
        curl_easy_setopt(easy, CURLOPT_INTERFACE, options.interfaceName.constData());

    if (options.proxyType == -1)
        return easy;
    if (options.port != 0)
        curl_easy_setopt(easy, CURLOPT_PORT, long(options.port));
    if (!options.proxy.isEmpty())
        curl_easy_setopt(easy, CURLOPT_PROXY, options.proxy.constData());
    if (!options.proxyUserPwd.isEmpty())
        curl_easy_setopt(easy, CURLOPT_PROXYUSERPWD, options.proxyUserPwd.constData());
    if (options.proxyType < 1) {
        curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 0L);
        return easy;
    }
    static const long proxyTypes[]
        = {CURLPROXY_HTTP, CURLPROXY_HTTP_1_0, CURLPROXY_SOCKS4, CURLPROXY_SOCKS4A, CURLPROXY_SOCKS5};
    if (options.proxyType <= 5) {
        curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROXYTYPE, proxyTypes[options.proxyType - 1]);
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 0L);
    }
    return easy;
}

bool CLibcurl::performTransfer(void *handle, Transfer &transfer, const QByteArray &connectionKey, Wait wait)
{
    CURL *easy = static_cast<CURL *>(handle);
    QAbstractEventDispatcher *dispatcher
        = wait == Wait::Responsive ? QAbstractEventDispatcher::instance(QThread::currentThread()) : nullptr;
    // Handles driven by events and handles driven by polling are kept apart: libcurl's socket
    // interface and its polling interface are not meant to be mixed on one handle.
    const QByteArray key
        = connectionKey.isEmpty() || !dispatcher ? connectionKey : connectionKey + "|events@" + threadTag();
    IdleMulti pooled = takeMulti(key);
    CURLM *multi = pooled.multi;
    if (!multi) {
        curl_easy_cleanup(easy);
        recordOutcome(CURLE_OUT_OF_MEMORY, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
        return false;
    }
    std::unique_ptr<CurlEventDrive> drive(pooled.drive);
    if (dispatcher && !drive)
        drive.reset(new CurlEventDrive(multi));
    curl_multi_add_handle(multi, easy);
    {
        QMutexLocker locker(&m_lock);
        m_multi = multi;
        m_waiting = dispatcher;
    }

    CURLMcode status = CURLM_OK;
    if (drive) {
        status = drive->run(m_abort);
    } else {
        // curl_multi_poll returns as soon as a socket is ready, libcurl's own timer is due, or
        // abort() wakes it; the limit only bounds how long an abort can go unnoticed.
        int running = 0;
        status = curl_multi_perform(multi, &running);
        while (status == CURLM_OK && running != 0 && !m_abort) {
            status = curl_multi_poll(multi, nullptr, 0, pollLimitMs, nullptr);
            if (status == CURLM_OK && !m_abort)
                status = curl_multi_perform(multi, &running);
        }
    }

    int result = -1;
    int queued = 0;
    while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
            result = message->data.result;
            break;
        }
    }
    {
        QMutexLocker locker(&m_lock);
        m_multi = nullptr;
        m_waiting = nullptr;
    }

    // Without a completion message the transfer did not finish: it was aborted or the loop failed.
    QByteArray text;
    if (result < 0) {
        result = m_abort ? CURLE_ABORTED_BY_CALLBACK : CURLE_RECV_ERROR;
        text = m_abort ? QByteArray("The transfer was cancelled") : QByteArray(curl_multi_strerror(status));
    } else if (transfer.stop == Transfer::Stop::TooLarge) {
        result = CURLE_FILESIZE_EXCEEDED;
        text = QByteArray("The response is larger than the limit of ") + QByteArray::number(transfer.maxBody)
            + " bytes";
    } else if (transfer.stop == Transfer::Stop::TimedOut) {
        result = CURLE_OPERATION_TIMEDOUT;
        text = QByteArray("Operation timed out after ") + QByteArray::number(transfer.timeoutMs)
            + " milliseconds";
    } else {
        text = curl_easy_strerror(CURLcode(result));
    }
    const bool success = result == CURLE_OK;
    recordOutcome(result, text);
    if (success) {
        collectTransferInfo(easy);
        if (transfer.relay
            && (transfer.seenTotal != transfer.sentTotal || transfer.seenNow != transfer.sentNow))
            transfer.relayProgress();
    }

    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    // Connections of a transfer that did not end cleanly are not kept, nor a handle whose sockets
    // libcurl did not give up watching.
    const bool keep = success && !(drive && drive->leftSocketsWatched());
    pooled.drive = drive.release();
    giveBackMulti(keep ? key : QByteArray(), pooled);
    return success;
}

void CLibcurl::collectTransferInfo(void *handle)
{
    CURL *easy = static_cast<CURL *>(handle);
    long responseCode = 0;
    long primaryPort = 0;
    long localPort = 0;
    char *contentType = nullptr;
    char *redirectUrl = nullptr;
    char *effectiveUrl = nullptr;
    char *primaryIp = nullptr;
    char *localIp = nullptr;
    double lookupTime = 0;
    double totalTime = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &responseCode);
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType);
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirectUrl);
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effectiveUrl);
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &primaryIp);
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &primaryPort);
    curl_easy_getinfo(easy, CURLINFO_LOCAL_IP, &localIp);
    curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &localPort);
    curl_easy_getinfo(easy, CURLINFO_NAMELOOKUP_TIME, &lookupTime);
    curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME, &totalTime);

    QMutexLocker locker(&m_lock);
    m_response.responseCode = int(responseCode);
    if (contentType)
        m_response.contentType = contentType;
    if (redirectUrl)
        m_response.redirectUrl = redirectUrl;
    if (effectiveUrl)
        m_response.effectiveUrl = effectiveUrl;
    if (primaryIp)
        m_response.primaryIp = primaryIp;
    m_response.primaryPort = int(primaryPort);
    if (localIp)
        m_response.localIp = localIp;
    m_response.localPort = int(localPort);
    m_response.lookupTime = lookupTime;
    m_response.totalTime = totalTime;

    if (m_options.ignoreCookie)
        return;
    // The cookie engine's list (Netscape form: domain, subdomains, path, secure, expiry, name, value).
    curl_slist *cookies = nullptr;
    curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &cookies);
    for (curl_slist *line = cookies; line; line = line->next) {
        const QList<QByteArray> pieces = QByteArray(line->data).split('\t');
        if (pieces.size() == 7)
            m_options.addCookie(pieces.at(5), pieces.at(6));
    }
    curl_slist_free_all(cookies);
}
