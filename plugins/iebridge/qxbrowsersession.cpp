#include "qxbrowsersession.h"

#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <unistd.h>

QxBrowserSession *QxBrowserSession::instance()
{
    // The engine refuses to start as root with its sandbox on; it reads this when it starts, which
    // is when the session first asks for the profile.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    static QxBrowserSession *session = new QxBrowserSession;
    return session;
}

QxBrowserSession::QxBrowserSession()
    : m_profile(QWebEngineProfile::defaultProfile())
{
    QWebEngineCookieStore *store = m_profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
        [this](const QNetworkCookie &cookie) { m_mirror.insertCookie(cookie); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
        [this](const QNetworkCookie &cookie) { m_mirror.deleteCookie(cookie); });
    // Cookies persisted by earlier runs arrive through cookieAdded as well.
    store->loadAllCookies();
}

QString QxBrowserSession::userAgent() const
{
    return m_profile->httpUserAgent();
}

void QxBrowserSession::setUserAgent(const QString &userAgent)
{
    m_profile->setHttpUserAgent(userAgent);
}

QString QxBrowserSession::cookiesFor(const QUrl &url) const
{
    if (!url.isValid() || url.isEmpty())
        return QString();
    QStringList pairs;
    for (const QNetworkCookie &cookie : m_mirror.cookiesForUrl(url))
        pairs << QString::fromUtf8(cookie.name() + '=' + cookie.value());
    return pairs.join(QStringLiteral("; "));
}
