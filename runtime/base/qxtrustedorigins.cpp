#include "base/qxtrustedorigins.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <cstdio>

namespace {

struct Registry
{
    QMutex mutex;
    QSet<QString> trusted;
    QSet<QString> reported;
};

Registry &registry()
{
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
    const QString scheme = url.scheme().toLower();
    if (url.isEmpty() || scheme == QLatin1String("qrc") || scheme == QLatin1String("file"))
        return true;
    // The empty document a window starts with, and the one setHtml gives without a base.
    if (scheme == QLatin1String("about") && url.path() == QLatin1String("blank"))
        return true;
    const QString origin = originOf(url);
    if (origin.isEmpty())
        return false;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.trusted.contains(origin);
}

void reportRefused(const QUrl &url)
{
    QString origin = originOf(url);
    if (origin.isEmpty())
        origin = url.scheme() + QLatin1Char(':');
    Registry &r = registry();
    {
        QMutexLocker lock(&r.mutex);
        if (r.reported.contains(origin))
            return;
        r.reported.insert(origin);
    }
    std::fprintf(stderr, "Corvanix: %s is not a trusted origin; its documents get no native objects\n",
        qPrintable(origin));
    std::fflush(stderr);
}

} // namespace QxTrustedOrigins
