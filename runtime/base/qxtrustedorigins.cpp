#include "base/qxtrustedorigins.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <cstdio>

namespace {

// All three sets share the one mutex. The two reported sets hold the keys whose line has already
// been printed.
struct Registry
{
    QMutex mutex;
    QSet<QString> trusted;
    QSet<QString> reported;
    QSet<QString> reportedNavigations;
};

Registry &registry()
{
    // A function-local static: it is built on first use, and C++ makes that first construction
    // thread-safe.
    static Registry instance;
    return instance;
}

int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return 80;
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return 443;
    if (scheme == QLatin1String("ftp"))
        return 21;
    return -1;
}

bool isLocalDocument(const QUrl &url)
{
    // The scheme is lower-cased, so "QRC:" and "File:" documents count as local too.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("qrc") || scheme == QLatin1String("file");
}

// The empty document a window starts with, and the one setHtml gives without a base.
bool isEmptyDocument(const QUrl &url)
{
    return url.isEmpty()
        || (url.scheme().compare(QLatin1String("about"), Qt::CaseInsensitive) == 0
            && url.path() == QLatin1String("blank"));
}

// Writes line to standard error unless key is already in seen.
void reportOnce(QSet<QString> Registry::*seen, const QString &key, const QString &line)
{
    // The test and the insert happen under one lock, so two threads reporting the same key print
    // only one line; the printing itself happens after the lock is released.
    Registry &r = registry();
    {
        QMutexLocker lock(&r.mutex);
        if ((r.*seen).contains(key))
            return;
        (r.*seen).insert(key);
    }
    std::fprintf(stderr, "Corvanix: %s\n", qPrintable(line));
    std::fflush(stderr);
}

QString originOrScheme(const QUrl &url)
{
    // URLs without a network origin are keyed by their scheme alone. For example, every data:
    // document shares the single key "data:".
    const QString origin = QxTrustedOrigins::originOf(url);
    return origin.isEmpty() ? url.scheme() + QLatin1Char(':') : origin;
}

} // namespace

namespace QxTrustedOrigins {

QString originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (scheme.isEmpty() || host.isEmpty() || !url.isValid())
        return QString();
    const int port = url.port(defaultPort(scheme));
    if (port < 0)
        return QString();
    return QStringLiteral("%1://%2:%3").arg(scheme, host).arg(port);
}

bool trust(const QString &originOrUrl)
{
    // Surrounding blanks are dropped, and text that does not parse strictly yields no origin.
    // Trusting the same origin twice leaves the set unchanged.
    const QString origin = originOf(QUrl(originOrUrl.trimmed(), QUrl::StrictMode));
    if (origin.isEmpty())
        return false;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.trusted.insert(origin);
    return true;
}

bool isTrusted(const QUrl &url)
{
    // Local and empty documents are trusted without looking at the set.
    if (isLocalDocument(url) || isEmptyDocument(url))
        return true;
    const QString origin = originOf(url);
    if (origin.isEmpty())
        return false;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.trusted.contains(origin);
}

bool mayNavigate(const QUrl &current, const QUrl &target, bool topLevel)
{
    if (!isLocalDocument(target) && !(topLevel && isEmptyDocument(target)))
        return true;
    return isTrusted(current);
}

void reportRefused(const QUrl &url)
{
    // The key is the origin of the refused document, so repeated refusals from that origin print
    // nothing more.
    const QString origin = originOrScheme(url);
    reportOnce(&Registry::reported, origin,
        QStringLiteral("%1 is not a trusted origin; its documents get no native objects").arg(origin));
}

void reportRefusedNavigation(const QUrl &current, const QUrl &target)
{
    // Keyed by the current document's origin only: refusals for different target schemes from that
    // origin share one line.
    const QString origin = originOrScheme(current);
    reportOnce(&Registry::reportedNavigations, origin,
        QStringLiteral("%1 is not a trusted origin; its documents may not open %2 documents")
            .arg(origin, target.scheme() + QLatin1Char(':')));
}

} // namespace QxTrustedOrigins
