/*
 * Implements the dialog object through which scripts steer one Qt WebEngine window. Most slots
 * forward to the window through a guarded pointer, and once that window is gone they do nothing or
 * answer zero or empty. The alert and confirm hooks are plain flags and texts that the window's
 * page reads and writes whenever a box opens. The intercept list sits behind a mutex because the
 * window's request interceptor reads it. Cookie reads and deletes look at the registry's mirror of
 * the profile's cookies, writes go straight to the default profile's store, and an empty domain
 * stands for the host of the window's current URL.
 */
#include "webengine/webenginedialog.h"

#include "webengine/webenginebridge.h"
#include "webengine/webenginedialogs.h"
#include "webengine/webenginewindow.h"

#include <QBuffer>
#include <QDateTime>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QNetworkCookie>
#include <QScreen>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWindow>

namespace {

// Whether a cookie is the one of this name set for this host (any host when it is empty).
bool sameCookie(const QNetworkCookie &cookie, const QString &name, const QString &host)
{
    // The leading dot of a domain cookie is dropped, so ".example.org" matches the host
    // "example.org"; the name must match exactly once decoded from UTF-8.
    QString cookieHost = cookie.domain();
    if (cookieHost.startsWith(QLatin1Char('.')))
        cookieHost.remove(0, 1);
    return QString::fromUtf8(cookie.name()) == name && (host.isEmpty() || cookieHost == host);
}

} // namespace

// Parented to the window, so the dialog is deleted with it; m_window is a QPointer, so calls made
// after the window is deleted see null.
WebEngineDialog::WebEngineDialog(WebEngineWindow *window)
    : QObject(window)
    , m_window(window)
{
}

void WebEngineDialog::setUrl(const QString &strUrl)
{
    if (!m_window)
        return;
    // Tolerant mode lets loosely typed addresses still parse; trust is granted before navigation
    // starts, so the page is trusted from its first load.
    const QUrl url(strUrl, QUrl::TolerantMode);
    // The window's own choice of page is trusted, as on the default engine.
    m_window->bridge()->trust(url);
    m_window->setUrl(url);
}

void WebEngineDialog::load(const QString &strUrl)
{
    setUrl(strUrl);
}

void WebEngineDialog::reload()
{
    if (m_window)
        m_window->reload();
}

void WebEngineDialog::stop()
{
    if (m_window)
        m_window->stop();
}

void WebEngineDialog::setZoom(double zoom)
{
    // Zero and negative factors are ignored.
    if (m_window && zoom > 0)
        m_window->setZoomFactor(zoom);
}

void WebEngineDialog::setUserAgent(const QString &userAgent)
{
    // One user agent for the whole profile on this engine: every window changes with it.
    m_userAgent = userAgent;
    // m_userAgent holds only what this dialog set, so getUserAgent answers empty until then even
    // though the profile has its own default agent.
    QWebEngineProfile::defaultProfile()->setHttpUserAgent(userAgent);
}

QString WebEngineDialog::getUserAgent()
{
    return m_userAgent;
}

bool WebEngineDialog::trustOrigin(const QString &origin)
{
    const QUrl url(origin);
    if (!m_window || !url.isValid() || url.host().isEmpty())
        return false;
    m_window->bridge()->trust(url);
    return true;
}

void WebEngineDialog::show()
{
    if (m_window)
        m_window->show();
}

void WebEngineDialog::hide()
{
    if (m_window)
        m_window->hide();
}

void WebEngineDialog::setVisible(bool visible)
{
    if (m_window)
        m_window->setVisible(visible);
}

void WebEngineDialog::close()
{
    if (m_window)
        m_window->requestClose();
}

void WebEngineDialog::showNormal()
{
    if (m_window)
        m_window->showNormal();
}

void WebEngineDialog::showMinimized()
{
    if (m_window)
        m_window->showMinimized();
}

void WebEngineDialog::showMaximized()
{
    if (m_window)
        m_window->showMaximized();
}

void WebEngineDialog::activateWindow()
{
    if (m_window) {
        // Raised first, so the window is on top as well as focused.
        m_window->raise();
        m_window->activateWindow();
    }
}

bool WebEngineDialog::isVisible()
{
    return m_window && m_window->isVisible();
}

bool WebEngineDialog::isMinimized()
{
    return m_window && m_window->isMinimized();
}

bool WebEngineDialog::isMaximized()
{
    return m_window && m_window->isMaximized();
}

int WebEngineDialog::width()
{
    return m_window ? m_window->width() : 0;
}

int WebEngineDialog::height()
{
    return m_window ? m_window->height() : 0;
}

int WebEngineDialog::x()
{
    return m_window ? m_window->x() : 0;
}

int WebEngineDialog::y()
{
    return m_window ? m_window->y() : 0;
}

// windowHandle() is null until the window has a native window, in which case nothing happens.
void WebEngineDialog::move()
{
    // The window manager drags the frameless window from the mouse button held in the page.
    if (m_window && m_window->windowHandle())
        m_window->windowHandle()->startSystemMove();
}

void WebEngineDialog::move(int x, int y)
{
    if (m_window)
        m_window->move(x, y);
}

void WebEngineDialog::centerScreen()
{
    if (!m_window)
        return;
    // Falls back to the primary screen when the window has none yet; for a 1920x1080 screen at 0,0
    // and a 1024x720 frame, the centre is (959,539) and the window moves to (448,180).
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(screen->geometry().center());
    m_window->move(frame.topLeft());
}

void WebEngineDialog::setDialogWH(const QVariant &Weight, const QVariant &Hight)
{
    // Both values must convert to integers and be positive: ("800","600") resizes, while
    // ("800","") or (0,600) leave the size unchanged.
    bool wide = false;
    bool high = false;
    const int w = Weight.toInt(&wide);
    const int h = Hight.toInt(&high);
    if (m_window && wide && high && w > 0 && h > 0)
        m_window->resize(w, h);
}

void WebEngineDialog::setWindowTitle(const QString &title)
{
    if (m_window)
        m_window->setWindowTitle(title);
}

QString WebEngineDialog::getWindowKey()
{
    return m_window ? m_window->key() : QString();
}

// Nothing goes to the page; onMessage is emitted with this dialog as sender, and the one-argument
// form sends an invalid QVariant as the message.
void WebEngineDialog::postMessage(const QVariant &cmd, const QVariant &message)
{
    emit onMessage(this, cmd, message);
}

void WebEngineDialog::postMessage(const QVariant &cmd)
{
    postMessage(cmd, QVariant());
}

// Closes without running the page's onClose handlers, unlike close().
void WebEngineDialog::slCallbackClose()
{
    if (m_window)
        m_window->closeNow();
}

void WebEngineDialog::setHookAlert(bool isHook)
{
    // When set, Page::javaScriptAlert shows no box; the text is recorded either way.
    m_hookAlert = isHook;
}

QString WebEngineDialog::getAlertMsg()
{
    return m_alertMsg;
}

void WebEngineDialog::setHookConfirm(bool isHook)
{
    m_hookConfirm = isHook;
}

void WebEngineDialog::setConfirmReturn(bool result, const QString &msg)
{
    // The text overwrites the recorded confirm text until the next confirm box records its own.
    m_confirmReturn = result;
    m_confirmMsg = msg;
}

void WebEngineDialog::setConfirmReturn(bool result)
{
    m_confirmReturn = result;
}

QString WebEngineDialog::getConfirmMsg()
{
    return m_confirmMsg;
}

bool WebEngineDialog::intercepts(const QString &url) const
{
    QMutexLocker lock(&m_interceptLock);
    for (const QString &trait : m_intercepts) {
        if (url.contains(trait))
            return true;
    }
    return false;
}

void WebEngineDialog::insertIntercept(const QString &trait)
{
    QMutexLocker lock(&m_interceptLock);
    // An empty trait is skipped because every URL contains it and it would block all requests;
    // duplicates are stored once.
    if (!trait.isEmpty() && !m_intercepts.contains(trait))
        m_intercepts << trait;
}

void WebEngineDialog::removeIntercept(const QString &trait)
{
    QMutexLocker lock(&m_interceptLock);
    m_intercepts.removeAll(trait);
}

void WebEngineDialog::clearIntercept()
{
    QMutexLocker lock(&m_interceptLock);
    m_intercepts.clear();
}

QString WebEngineDialog::cookieDomain(const QString &domain) const
{
    // An explicit domain is used as given; otherwise the current URL's host is used, which is
    // empty for pages without a host, such as file pages.
    if (!domain.isEmpty() || !m_window)
        return domain;
    return m_window->url().host();
}

QString WebEngineDialog::getCookie(const QString &name, const QString &domain)
{
    // Reads the registry's mirror, which is filled from the cookie store's signals, so a cookie
    // written by setCookie is seen only after the store reports it.
    if (!m_window || !m_window->registry())
        return QString();
    const QString host = cookieDomain(domain);
    // With an empty host any domain matches, and the first cookie of that name in the mirror wins.
    for (const QNetworkCookie &cookie : m_window->registry()->cookies()) {
        if (sameCookie(cookie, name, host))
            return QString::fromUtf8(cookie.value());
    }
    return QString();
}

QString WebEngineDialog::getCookie(const QString &name)
{
    return getCookie(name, QString());
}

void WebEngineDialog::setCookie(const QString &key, const QString &vaule, const QString &domain)
{
    const QString host = cookieDomain(domain);
    // With no window and no domain, host is empty and nothing is set; with an explicit domain the
    // cookie is set even without a window.
    if (key.isEmpty() || host.isEmpty())
        return;
    QNetworkCookie cookie(key.toUtf8(), vaule.toUtf8());
    cookie.setDomain(host);
    // Path "/" makes the cookie cover every path of the host.
    cookie.setPath(QStringLiteral("/"));
    // A year, so that it outlives the session like the default engine's cookie file.
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addYears(1));
    QWebEngineProfile::defaultProfile()->cookieStore()->setCookie(cookie);
}

void WebEngineDialog::setCookie(const QString &key, const QString &vaule)
{
    setCookie(key, vaule, QString());
}

void WebEngineDialog::deleteCookie(const QString &name, const QString &domain)
{
    const QString host = cookieDomain(domain);
    if (!m_window || !m_window->registry() || host.isEmpty())
        return;
    // Every cookie of that name on the host is deleted, whatever its path; the empty-host check
    // above keeps a delete from reaching all hosts.
    for (const QNetworkCookie &cookie : m_window->registry()->cookies()) {
        if (sameCookie(cookie, name, host))
            QWebEngineProfile::defaultProfile()->cookieStore()->deleteCookie(cookie);
    }
}

void WebEngineDialog::deleteCookie(const QString &name)
{
    deleteCookie(name, QString());
}

QString WebEngineDialog::screenshot()
{
    if (!m_window)
        return QString();
    // The view is rendered into an in-memory PNG and answered as Base64 text.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    m_window->grab().save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}
