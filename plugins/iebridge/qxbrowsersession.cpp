#include "qxbrowsersession.h"

#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <unistd.h>

namespace {

// The engine reads its environment once, when it starts: when the session first asks for the profile.
void prepareEngineStart()
{
    // It refuses to start as root with its sandbox on.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Widgets showing pages of one site share one renderer process: otherwise every widget starts a
    // renderer of its own, which costs a later widget several times a nested view's time. Pages of
    // different sites stay in different processes. A process model the user gives wins.
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const char *model :
        {"--process-per-", "--single-process", "--site-per-process", "--renderer-process-limit"}) {
        if (flags.contains(model))
            return;
    }
    qputenv(
        "QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? "--process-per-site" : flags + " --process-per-site");
}

} // namespace

QxBrowserSession *QxBrowserSession::instance()
{
    static QxBrowserSession *session = []() {
        prepareEngineStart();
        return new QxBrowserSession;
    }();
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
