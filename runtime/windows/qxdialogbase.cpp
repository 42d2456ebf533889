/*
 * Implements the script-facing object of one web-view window. It covers page loading and
 * evaluation, window state, geometry and decoration, cookies, capture and printing, tray requests,
 * downloads and dialog hooks. Nearly every method tests m_view or the page first and does nothing,
 * or answers zero or empty, when it is absent. The page, network manager and cookie jar come from
 * the view: the base class and initializeNetwork() record them. Requests that other objects carry
 * out (tray changes, intercepts, messages, close and download events) are re-emitted as signals
 * through QxScriptEmitter::relay rather than done here.
 */
#include "windows/qxdialogbase.h"

#include "base/qaxhelper.h"
#include "base/qxbase64image.h"
#include "base/qxoption.h"
#include "base/qxscriptemitter.h"
#include "base/qxtrustedorigins.h"
#include "base/qxurlrules.h"
#include "platform/qxpartfile.h"
#include "platform/windowops.h"
#include "windows/qxcallbackevent.h"
#include "windows/qxcapture.h"
#include "windows/qxdownloadmanager.h"
#include "windows/qxhookedpage.h"
#include "windows/qxloadingoverlay.h"
#include "windows/qxnetworkaccessmanager.h"
#include "windows/qxpageevents.h"
#include "windows/qxscriptcookiejar.h"
#include "windows/qxviewsettings.h"
#include "windows/qxwebpage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QNetworkDiskCache>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPixmap>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QStandardPaths>
#include <QWebFrame>
#include <QWebSettings>
#include <QWebView>
#include <cmath>

// The close callback is created before the view check, so slCloseEvent can use it even when there
// is no view. Without a view, no overlay, event relay or network setup takes place.
QxDialogBase::QxDialogBase(QObject *parent, QWebView *view, const QString &cookiePath, const QString &name)
    : QxOperate(parent, view, cookiePath, name)
    , m_option(QxOption::global())
    , m_closeCallback(new QxCallBackEvent(this))
{
    if (!view)
        return;
    // Closing the window destroys the view, so after close() the view-dependent methods here find
    // no view.
    view->setAttribute(Qt::WA_DeleteOnClose);
    m_overlay = new QxLoadingOverlay(view);
    QxPageEvents::relay(this, view, qxPage(), m_overlay);
    initializeNetwork();
}

QxDialogBase::~QxDialogBase() = default;

QxWebPage *QxDialogBase::qxPage() const
{
    // Null when the page is not a QxWebPage. The user-agent, alert, confirm and file-chooser
    // methods then do nothing or return an empty string.
    return qobject_cast<QxWebPage *>(m_page.data());
}

QxPageCookies QxDialogBase::pageCookies() const
{
    // Built anew on each call from the current jar and URL, so cookie calls act on the page's
    // present address. A jar of another type is passed as null.
    return QxPageCookies(
        qobject_cast<QxScriptCookieJar *>(m_cookieJar.data()), m_view ? m_view->url() : QUrl());
}

// ---- page content and navigation

void QxDialogBase::setUrl(const QString &strUrl)
{
    if (!m_view)
        return;
    const QString text = QxUrlRules::forSetUrl(strUrl);
    // A running load is stopped first, so it cannot complete after the new one starts. The guard
    // object below stays alive for the whole load() call.
    m_view->stop();
    QxHookedPage::ApplicationLoad byApplication(m_view->page());
    m_view->load(QUrl(text, QUrl::TolerantMode));
}

void QxDialogBase::load(const QString &strUrl)
{
    // Unlike setUrl, the text is used as given, without QxUrlRules rewriting, and a running load
    // is not stopped first.
    if (!m_view)
        return;
    QxHookedPage::ApplicationLoad byApplication(m_view->page());
    m_view->load(QUrl(strUrl, QUrl::TolerantMode));
}

void QxDialogBase::reload()
{
    if (!m_view)
        return;
    m_view->stop();
    m_view->reload();
}

void QxDialogBase::stop()
{
    if (m_view)
        m_view->stop();
}

void QxDialogBase::setHtml(const QVariant &code, const QString &url)
{
    if (!m_view)
        return;
    QxHookedPage::ApplicationLoad byApplication(m_view->page());
    // An empty url gives a null base URL, so relative links in the HTML have no base.
    m_view->setHtml(code.toString(), url.isEmpty() ? QUrl() : QUrl(url));
}

QVariant QxDialogBase::toHtml()
{
    // Returns the number 0, not an empty string, when there is no page or main frame.
    if (!m_page || !m_page->mainFrame())
        return 0;
    return m_page->mainFrame()->toHtml();
}

QVariant QxDialogBase::eval(const QVariant &code)
{
    if (!m_page || !m_page->mainFrame())
        return 0;
    return m_page->mainFrame()->evaluateJavaScript(code.toString());
}

QObject *QxDialogBase::getObject()
{
    return m_view.data();
}

void QxDialogBase::setZoom(double zoom)
{
    if (m_view)
        m_view->setZoomFactor(zoom);
}

void QxDialogBase::setEncoding(const QString &encodingName)
{
    if (m_view)
        m_view->settings()->setDefaultTextEncoding(encodingName);
}

void QxDialogBase::setUserAgent(const QString &userAgent)
{
    if (QxWebPage *page = qxPage())
        page->setUserAgent(userAgent);
}

QString QxDialogBase::getUserAgent()
{
    QxWebPage *page = qxPage();
    // Empty when either the view or a QxWebPage is missing, even if the page still exists.
    if (!m_view || !page)
        return QString();
    return page->effectiveUserAgent();
}

QString QxDialogBase::systemUserAgent()
{
    // Removes every occurrence of the base name followed by one space. For example, "Mozilla/5.0
    // App/1 Safari" with base name "App/1" becomes "Mozilla/5.0 Safari".
    return getUserAgent().remove(QAxHelper::instance()->getBaseName() + QLatin1Char(' '));
}

void QxDialogBase::disableImage(bool disable)
{
    // The flag is inverted: disable true turns automatic image loading off for this view's
    // settings.
    if (m_view)
        m_view->settings()->setAttribute(QWebSettings::AutoLoadImages, !disable);
}

void QxDialogBase::disablePlugin(bool disable)
{
    if (m_view)
        m_view->settings()->setAttribute(QWebSettings::PluginsEnabled, !disable);
}

void QxDialogBase::disableJavascript(bool disable)
{
    if (m_view)
        QxViewSettings::setJavascriptEnabled(m_view->settings(), !disable);
}

void QxDialogBase::clearMemory()
{
    // These are process-wide caches: clearing them affects every page, not only this window.
    QWebSettings::clearIconDatabase();
    QWebSettings::clearMemoryCaches();
}

bool QxDialogBase::trustOrigin(const QString &origin)
{
    return QxTrustedOrigins::trust(origin);
}

// ---- window state and geometry

void QxDialogBase::show()
{
    if (!m_view)
        return;
    m_view->show();
    WindowOps::redrawDesktop();
}

void QxDialogBase::hide()
{
    if (m_view)
        m_view->hide();
}

void QxDialogBase::setVisible(bool visible)
{
    if (m_view)
        m_view->setVisible(visible);
}

void QxDialogBase::setHidden(bool hidden)
{
    if (m_view)
        m_view->setHidden(hidden);
}

void QxDialogBase::close()
{
    if (m_view)
        m_view->close();
}

void QxDialogBase::showNormal()
{
    if (!m_view)
        return;
    m_view->showNormal();
    // Qt's showNormal is followed by the platform's own restore and activation of the same window.
    WindowOps::restore(m_view);
    WindowOps::activate(m_view);
}

void QxDialogBase::showMinimized()
{
    if (m_view)
        m_view->showMinimized();
}

void QxDialogBase::showMaximized()
{
    // Already maximized windows are left alone, so a repeated call does not reapply the state.
    if (m_view && !m_view->isMaximized())
        m_view->showMaximized();
}

void QxDialogBase::activateWindow()
{
    if (!m_view)
        return;
    m_view->activateWindow();
    WindowOps::activate(m_view);
}

bool QxDialogBase::isVisible()
{
    return m_view && m_view->isVisible();
}

bool QxDialogBase::isMinimized()
{
    return m_view && m_view->isMinimized();
}

bool QxDialogBase::isMaximized()
{
    return m_view && m_view->isMaximized();
}

bool QxDialogBase::isFullScreen()
{
    return m_view && m_view->isFullScreen();
}

bool QxDialogBase::isActiveWindow()
{
    return m_view && m_view->isActiveWindow();
}

int QxDialogBase::width()
{
    return m_view ? m_view->width() : 0;
}

int QxDialogBase::height()
{
    return m_view ? m_view->height() : 0;
}

int QxDialogBase::x()
{
    return m_view ? m_view->x() : 0;
}

int QxDialogBase::y()
{
    return m_view ? m_view->y() : 0;
}

int QxDialogBase::getLeft()
{
    // Screen position of the view's client area, whereas x() and y() are Qt's window position.
    return m_view ? m_view->mapToGlobal(QPoint(0, 0)).x() : 0;
}

int QxDialogBase::getTop()
{
    return m_view ? m_view->mapToGlobal(QPoint(0, 0)).y() : 0;
}

int QxDialogBase::windowWidth()
{
    if (!m_view)
        return 0;
    // When the native frame geometry reports width 0, the widget's own width is used instead.
    const int native = WindowOps::frameGeometry(m_view).width();
    return native != 0 ? native : m_view->width();
}

int QxDialogBase::windowHeight()
{
    if (!m_view)
        return 0;
    const int native = WindowOps::frameGeometry(m_view).height();
    return native != 0 ? native : m_view->height();
}

void QxDialogBase::move()
{
    // Without arguments the move is interactive: the window system moves the window with the
    // pointer.
    WindowOps::startSystemMove(m_view);
}

namespace {

// An X11 window's position is a 16-bit signed number and its sides 16-bit: numbers from scripts
// are brought into that range before they become geometry, so no rectangle arithmetic overflows
// and no window asks for a surface beyond what the display can show.
int windowCoordinate(int value)
{
    // For example, 40000 becomes 32767 and -40000 becomes -32768.
    return qBound(-32768, value, 32767);
}

int windowSide(int value)
{
    // Negative sides become 0, and anything above 32767 becomes 32767.
    return qBound(0, value, 32767);
}

} // namespace

void QxDialogBase::move(int x, int y)
{
    if (m_view)
        m_view->move(windowCoordinate(x), windowCoordinate(y));
}

void QxDialogBase::centerScreen()
{
    if (!m_view || !QGuiApplication::primaryScreen())
        return;
    // Centres on the whole primary screen and never goes left of or above 0. A view 2000 wide on a
    // 1920 screen gets x = max(0, (1920 - 2000) / 2) = 0.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    m_view->move(
        qMax(0, (screen.width() - m_view->width()) / 2), qMax(0, (screen.height() - m_view->height()) / 2));
}

void QxDialogBase::centerAvail()
{
    if (!m_view || !QGuiApplication::primaryScreen())
        return;
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    int left = (avail.width() - m_view->width()) / 2;
    int top = (avail.height() - m_view->height()) / 2;
    // An offset is added only when positive. With 40 pixels reserved on the left, 1880 available
    // and an 800-wide view, left = (1880 - 800) / 2 + 40 = 580.
    if (avail.left() > 0)
        left += avail.left();
    if (avail.top() > 0)
        top += avail.top();
    m_view->move(qMax(0, left), qMax(0, top));
}

namespace {

bool holdsNumber(const QVariant &value)
{
    // Only numeric variant types pass. A string such as "300" is refused even though it would
    // convert to a number.
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}
} // namespace

void QxDialogBase::setDialogWH(const QVariant &Weight, const QVariant &Hight)
{
    if (!m_view || !holdsNumber(Weight) || !holdsNumber(Hight))
        return;
    const double w = Weight.toDouble();
    const double h = Hight.toDouble();
    // Beyond the largest window side no window can go: such numbers are ignored, like non-finite
    // ones, before they become ints.
    const double limit = 32766;
    if (!std::isfinite(w) || !std::isfinite(h) || std::fabs(w) > limit || std::fabs(h) > limit)
        return;
    // Fractions are cut toward zero and one pixel is added: 299.7 by 200 becomes 300 by 201. The
    // 32766 limit keeps the sum at or below 32767.
    m_view->resize(static_cast<int>(std::trunc(w)) + 1, static_cast<int>(std::trunc(h)) + 1);
}

int QxDialogBase::minimumWidth()
{
    return m_view ? m_view->minimumWidth() : 0;
}

int QxDialogBase::minimumHeight()
{
    return m_view ? m_view->minimumHeight() : 0;
}

int QxDialogBase::maximumWidth()
{
    return m_view ? m_view->maximumWidth() : 0;
}

int QxDialogBase::maximumHeight()
{
    return m_view ? m_view->maximumHeight() : 0;
}

void QxDialogBase::setMinimumSize(int minw, int minh)
{
    if (m_view)
        m_view->setMinimumSize(windowSide(minw), windowSide(minh));
}

void QxDialogBase::setMaximumSize(int maxw, int maxh)
{
    if (m_view)
        m_view->setMaximumSize(windowSide(maxw), windowSide(maxh));
}

void QxDialogBase::setMinimumWidth(int minw)
{
    if (m_view)
        m_view->setMinimumWidth(windowSide(minw));
}

void QxDialogBase::setMinimumHeight(int minh)
{
    if (m_view)
        m_view->setMinimumHeight(windowSide(minh));
}

void QxDialogBase::setMaximumWidth(int maxw)
{
    if (m_view)
        m_view->setMaximumWidth(windowSide(maxw));
}

void QxDialogBase::setMaximumHeight(int maxh)
{
    if (m_view)
        m_view->setMaximumHeight(windowSide(maxh));
}

void QxDialogBase::topMost(bool isTop)
{
    WindowOps::setAlwaysOnTop(m_view, isTop);
}

void QxDialogBase::setTopHint(bool isTop)
{
    // Goes through the Qt window flags, while topMost() goes through WindowOps. The two set the
    // stay-on-top state by different routes.
    changeWindowFlags(isTop ? Qt::WindowStaysOnTopHint : Qt::WindowFlags(),
        isTop ? Qt::WindowFlags() : Qt::WindowStaysOnTopHint);
}

// ---- decoration

void QxDialogBase::changeWindowFlags(Qt::WindowFlags set, Qt::WindowFlags clear)
{
    // Clear bits are removed before set bits are added, so a flag in both sets ends up set. The
    // combined flags pass through WindowOps::nativeFlags before Qt applies them.
    if (m_view)
        m_view->setWindowFlags(WindowOps::nativeFlags((m_view->windowFlags() & ~clear) | set));
}

void QxDialogBase::setWindowTitle(const QString &title)
{
    if (m_view)
        m_view->setWindowTitle(title);
}

void QxDialogBase::setIcon(const QString &iconPath)
{
    if (m_view)
        m_view->setWindowIcon(QIcon(iconPath));
}

void QxDialogBase::setBase64Icon(const QString &base64Icon)
{
    if (!m_view)
        return;
    const QImage image = QxBase64Image::decode(base64Icon);
    if (image.isNull()) {
        // A string that does not decode clears the icon instead of keeping the previous one.
        m_view->setWindowIcon(QIcon());
        return;
    }
    // The aspect ratio is ignored, so a 32 by 16 image is squeezed into a 16 by 16 icon.
    m_view->setWindowIcon(
        QIcon(QPixmap::fromImage(image.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation))));
}

void QxDialogBase::showInTaskbar(bool isShow)
{
    const Qt::WindowFlags toolBits(0x0000000B);
    // The same bit mask is added when hiding and removed when showing, through changeWindowFlags.
    changeWindowFlags(isShow ? Qt::WindowFlags() : toolBits, isShow ? toolBits : Qt::WindowFlags());
}

void QxDialogBase::showInTitlebar(bool isShow)
{
    const Qt::WindowFlags boxes
        = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
    // Two separate flag changes are applied in turn. When showing, the frameless bit goes first
    // and the buttons come after; when hiding, the buttons go first and the frameless bit comes
    // after.
    if (isShow) {
        changeWindowFlags({}, Qt::FramelessWindowHint);
        changeWindowFlags(boxes, {});
    } else {
        changeWindowFlags({}, boxes);
        changeWindowFlags(Qt::FramelessWindowHint, {});
    }
}

void QxDialogBase::showMinimizeBox(bool isShow)
{
    changeWindowFlags(isShow ? Qt::WindowMinimizeButtonHint : Qt::WindowFlags(),
        isShow ? Qt::WindowFlags() : Qt::WindowMinimizeButtonHint);
}

void QxDialogBase::showMaximizeBox(bool isShow)
{
    changeWindowFlags(isShow ? Qt::WindowMaximizeButtonHint : Qt::WindowFlags(),
        isShow ? Qt::WindowFlags() : Qt::WindowMaximizeButtonHint);
}

void QxDialogBase::showCloseBox(bool isShow)
{
    changeWindowFlags(isShow ? Qt::WindowCloseButtonHint : Qt::WindowFlags(),
        isShow ? Qt::WindowFlags() : Qt::WindowCloseButtonHint);
}

void QxDialogBase::showInContextMenu(bool isShow)
{
    if (m_view)
        m_view->setContextMenuPolicy(isShow ? Qt::DefaultContextMenu : Qt::NoContextMenu);
}

void QxDialogBase::setBackgroundColor(const QString &color)
{
    // The colour fills the lowest-numbered placeholder of the configured style-sheet template.
    // Without a global option, nothing changes.
    if (m_view && m_option)
        m_view->setStyleSheet(m_option->getConfig(QxOption::WindowStyleSheet).arg(color));
}

void QxDialogBase::setTranslucentBackground(bool isTranslucent)
{
    if (m_view)
        m_view->setAttribute(Qt::WA_TranslucentBackground, isTranslucent);
}

void QxDialogBase::setDragSzie(bool isDrag)
{
    WindowOps::setResizeFrame(m_view, isDrag);
}

// ---- identity and messaging

int QxDialogBase::getHandle()
{
    return m_view ? static_cast<int>(m_view->winId()) : 0;
}

QString QxDialogBase::getWindowKey()
{
    return m_windowKey;
}

void QxDialogBase::postMessage(const QVariant &cmd, const QVariant &message)
{
    // Messages are delivered inside this call, so a handler that answers with further messages
    // nests deeper with each; answering twice would double the work at every level and never end.
    // Past a few levels (across all windows) further messages are refused.
    constexpr int maxNestedMessages = 10;
    static int nested = 0;
    if (nested >= maxNestedMessages)
        return;
    ++nested;
    QxScriptEmitter::relay(this, &QxDialogBase::onMessage, this, cmd, message);
    --nested;
}

void QxDialogBase::hasMapAppen(const QString &key, const QString &value)
{
    // A repeated key replaces its earlier value, and hasMapGet returns an empty string for a key
    // never stored.
    m_valueMap.insert(key, value);
}

QString QxDialogBase::hasMapGet(const QString &key)
{
    return m_valueMap.value(key);
}

void QxDialogBase::hasMapRemove(const QString &key)
{
    m_valueMap.remove(key);
}

void QxDialogBase::slNativeEvent(const QString &data)
{
    QxScriptEmitter::relay(this, &QxDialogBase::onCopyDataWinProc, this, data);
}

void QxDialogBase::slCloseEvent()
{
    // Once slCallbackClose has been called, every later close request skips the script handler and
    // reports exit true at once.
    if (m_closeConfirmed) {
        QxScriptEmitter::relay(this, &QxDialogBase::callbackCloseEvent, true);
        return;
    }
    // Handlers receive the shared callback object and may set its exit flag, which is read only
    // after they return. With no handler connected, the value left by the last handler is
    // reported, and on the first close that is true.
    QxScriptEmitter::relay(this, &QxDialogBase::onClose, this, m_closeCallback);
    QxScriptEmitter::relay(this, &QxDialogBase::callbackCloseEvent, m_closeCallback->isExit());
}

void QxDialogBase::slCallbackClose()
{
    // Nothing here resets the flag, so confirmation lasts for the life of this object.
    m_closeConfirmed = true;
}

// ---- page hooks

void QxDialogBase::setHookAlert(bool isHook)
{
    if (QxWebPage *page = qxPage())
        page->setHookAlert(isHook);
}

QString QxDialogBase::getAlertMsg()
{
    QxWebPage *page = qxPage();
    return page ? page->alertMsg() : QString();
}

void QxDialogBase::setHookConfirm(bool isHook)
{
    if (QxWebPage *page = qxPage())
        page->setHookConfirm(isHook);
}

void QxDialogBase::setConfirmReturn(bool result, const QString &msg)
{
    if (QxWebPage *page = qxPage())
        page->setConfirmReturn(result, msg);
}

QString QxDialogBase::getConfirmMsg()
{
    QxWebPage *page = qxPage();
    return page ? page->confirmMsg() : QString();
}

void QxDialogBase::setHookChooseFile(bool isHook, const QString &filePath)
{
    if (QxWebPage *page = qxPage())
        page->setHookChooseFile(isHook, filePath);
}

// ---- network

void QxDialogBase::initializeNetwork()
{
    if (!m_page)
        return;
    m_networkManager = m_page->networkAccessManager();
    if (!m_networkManager)
        return;
    // Every window starts without a proxy. The disk cache is then switched on through
    // disableDiskCache(false), before any script changes either setting.
    escProxy();
    m_cookieJar = m_networkManager->cookieJar();
    disableDiskCache(false);
    // The intercept signals are wired only for the application's own manager. With another
    // manager, insertIntercept and its siblings emit to nobody.
    if (auto *manager = qobject_cast<QxNetworkAccessManager *>(m_networkManager.data())) {
        connect(
            this, &QxDialogBase::callbackInsertIntercept, manager, &QxNetworkAccessManager::insertIntercept);
        connect(
            this, &QxDialogBase::callbackRemoveIntercept, manager, &QxNetworkAccessManager::removeIntercept);
        connect(
            this, &QxDialogBase::callbackClearIntercept, manager, &QxNetworkAccessManager::clearIntercept);
    }
    // Each call adds a connection: a page that initialises twice hears every reply twice.
    connect(m_networkManager.data(), &QNetworkAccessManager::finished, this,
        [this](QNetworkReply *reply) { QxPageEvents::relayReply(this, reply); });
}

void QxDialogBase::insertIntercept(const QString &trait)
{
    QxScriptEmitter::relay(this, &QxDialogBase::callbackInsertIntercept, trait);
}

void QxDialogBase::removeIntercept(const QString &trait)
{
    QxScriptEmitter::relay(this, &QxDialogBase::callbackRemoveIntercept, trait);
}

void QxDialogBase::clearIntercept()
{
    QxScriptEmitter::relay(this, &QxDialogBase::callbackClearIntercept);
}

void QxDialogBase::escProxy()
{
    // A NoProxy proxy set on the manager overrides any application-wide proxy for this window's
    // requests.
    if (m_networkManager)
        m_networkManager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy, QString(), 0, QString(), QString()));
}

void QxDialogBase::httpProxy(const QString &proxyip, int port)
{
    QxViewSettings::useHttpProxy(m_networkManager, proxyip, port);
}

void QxDialogBase::socks5Proxy(
    const QString &hostName, int port, const QString &username, const QString &password)
{
    QxViewSettings::useSocks5Proxy(m_networkManager, hostName, port, username, password);
}

void QxDialogBase::disableDiskCache(bool disable)
{
    QxViewSettings::setDiskCacheEnabled(m_networkManager, !disable);
}

// ---- cookies

void QxDialogBase::initCookies()
{
    // Only a QxScriptCookieJar is loaded; any other jar is left as it is.
    if (auto *jar = qobject_cast<QxScriptCookieJar *>(m_cookieJar.data()))
        jar->load();
}

QString QxDialogBase::getCookie(const QString &name, const QString &domain)
{
    return pageCookies().get(name, domain);
}

QString QxDialogBase::getCookiePath()
{
    return m_cookiePath;
}

void QxDialogBase::setCookie(const QString &key, const QString &vaule, const QString &domain)
{
    pageCookies().set(key, vaule, domain);
}

void QxDialogBase::setCookieString(const QString &cookieString, const QString &domain)
{
    pageCookies().setString(cookieString, domain);
}

void QxDialogBase::deleteCookie(const QString &name, const QString &domain)
{
    pageCookies().remove(name, domain);
}

void QxDialogBase::clearCookie(const QString &domain)
{
    pageCookies().clear(domain);
}

// ---- capture and printing

QString QxDialogBase::screenshot(int x, int y, int width, int height)
{
    // The page is handed over only while the view exists, so captures after the view is gone
    // return an empty string.
    return QxCapture::screenshot(m_view ? m_page.data() : nullptr, x, y, width, height);
}

QString QxDialogBase::elementshot(const QString &selectorQuery, int x, int y, int width, int height)
{
    return QxCapture::elementshot(m_view ? m_page.data() : nullptr, selectorQuery, x, y, width, height);
}

QString QxDialogBase::elementgrab(int x, int y)
{
    return QxCapture::elementgrab(m_view ? m_page.data() : nullptr, x, y);
}

void QxDialogBase::printPreview()
{
    if (!m_view)
        return;
    // exec() runs a nested event loop until the dialog closes. Meanwhile each paintRequested makes
    // the view print into the preview's printer, and WA_DeleteOnClose frees the dialog afterwards.
    auto *preview = new QPrintPreviewDialog(m_view);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    connect(preview, &QPrintPreviewDialog::paintRequested, m_view.data(), &QWebView::print);
    preview->exec();
}

bool QxDialogBase::printToPdf(const QString &path)
{
    if (!m_view || !m_page || !m_page->mainFrame() || path.isEmpty())
        return false;
    const QFileInfo target(path);
    // Refuses a path whose folder does not exist and a path that names a folder.
    if (!target.dir().exists() || target.isDir())
        return false;
    // Printed into a part file beside the target, renamed over it only when complete: a failed
    // print leaves neither a half file nor a damaged earlier one.
    QxPartFile part;
    if (!part.open(target.absoluteFilePath()))
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(part.partFileName());
    // Printing paints on no widget, so QtWebKit's theme draws form controls with the view's style,
    // and the style-sheet style the window's rule installs fails on text fields without a widget.
    // The rule is off while the page prints: controls print in the application's style.
    const QString sheet = m_view->styleSheet();
    m_view->setStyleSheet(QString());
    m_page->mainFrame()->print(&printer);
    m_view->setStyleSheet(sheet);
    // A printer error and an empty part file both count as failure; in either case commit() is
    // never called.
    if (printer.printerState() == QPrinter::Error || QFileInfo(part.partFileName()).size() == 0)
        return false;
    return part.commit();
}

QLabel *QxDialogBase::loadingLabel() const
{
    return m_overlay ? m_overlay->label() : nullptr;
}

void QxDialogBase::setLoadingVisible(bool visible, const QString &path, int width, int height)
{
    if (m_overlay)
        m_overlay->setLoadingVisible(visible, path, width, height);
}

// ---- tray

void QxDialogBase::setTrayVisible(bool visible)
{
    QxScriptEmitter::relay(this, &QxDialogBase::setTrayVisibleEvent, visible);
}

void QxDialogBase::setTrayIcon(const QString &iconPath)
{
    // Both icon setters share one signal, told apart by the first argument: true carries a file
    // path, false carries base64 text.
    QxScriptEmitter::relay(this, &QxDialogBase::setTrayIconEvent, true, iconPath);
}

void QxDialogBase::setTrayBase64Icon(const QString &base64Icon)
{
    QxScriptEmitter::relay(this, &QxDialogBase::setTrayIconEvent, false, base64Icon);
}

void QxDialogBase::setTrayToolTip(const QString &tip)
{
    QxScriptEmitter::relay(this, &QxDialogBase::setTrayToolTipEvent, tip);
}

void QxDialogBase::showTrayMessage(const QString &title, const QString &msg, int msecs)
{
    QxScriptEmitter::relay(this, &QxDialogBase::showTrayMessageEvent, title, msg, msecs);
}

void QxDialogBase::setTrayMenuTexts(const QString &showWindow, const QString &quit)
{
    QxScriptEmitter::relay(this, &QxDialogBase::setTrayMenuTextsEvent, showWindow, quit);
}

void QxDialogBase::trayIconTrigger()
{
    QxScriptEmitter::relay(this, &QxDialogBase::onTrayIconTrigger);
}

void QxDialogBase::trayIconDoubleClick()
{
    QxScriptEmitter::relay(this, &QxDialogBase::onTrayIconDoubleClick);
}

void QxDialogBase::trayIconMenuShowWindow()
{
    QxScriptEmitter::relay(this, &QxDialogBase::onTrayIconMenuShowWindow);
}

void QxDialogBase::trayIconMenuQuit()
{
    QxScriptEmitter::relay(this, &QxDialogBase::onTrayIconMenuQuit);
}

// ---- downloads

void QxDialogBase::setDownloadPath(const QString &folder)
{
    m_downloadPath = folder;
    if (!m_page)
        return;
    // Both connections are dropped before anything else, so repeated calls never connect twice. An
    // empty folder also turns forwarding off and leaves them disconnected.
    disconnect(m_page, &QWebPage::unsupportedContent, this, &QxDialogBase::slUnsupportedContent);
    disconnect(m_page, &QWebPage::downloadRequested, this, &QxDialogBase::slDownloadRequested);
    m_page->setForwardUnsupportedContent(!folder.isEmpty());
    if (folder.isEmpty())
        return;
    connect(m_page, &QWebPage::unsupportedContent, this, &QxDialogBase::slUnsupportedContent);
    connect(m_page, &QWebPage::downloadRequested, this, &QxDialogBase::slDownloadRequested);
}

void QxDialogBase::slUnsupportedContent(QNetworkReply *reply)
{
    if (!reply)
        return;
    // The page's reply is ours: the download saves its data as it streams in, with no second
    // request (one-time links and POST answers work, the server sees one request).
    if (m_downloadPath.isEmpty()) {
        // A reply that arrives here while no folder is set is aborted and released by this method.
        reply->abort();
        reply->deleteLater();
        return;
    }
    // The reply itself goes to the shared download manager, together with this window, which
    // receives the progress and finish reports below.
    QxDownloadManager::shared(QCoreApplication::instance())->adopt(reply, this);
}

void QxDialogBase::slDownloadRequested(const QNetworkRequest &request)
{
    // Requests with no folder set are ignored; otherwise the shared manager issues the download
    // for this window.
    if (!m_downloadPath.isEmpty())
        QxDownloadManager::shared(QCoreApplication::instance())->download(request, this, false);
}

void QxDialogBase::reportDownloadProgress(const QString &url, qint64 received, qint64 total)
{
    // Progress is re-emitted with this window as the first argument, so script handlers can tell
    // which window the download belongs to.
    QxScriptEmitter::relay(this, &QxDialogBase::onDownloadProgress, this, url, received, total);
}

void QxDialogBase::reportDownloadFinished(
    const QString &url, const QString &file, bool ok, const QString &error)
{
    // ok and error come from the download manager unchanged, and file names the saved file as it
    // reported it.
    QxScriptEmitter::relay(this, &QxDialogBase::onDownloadFinished, this, url, file, ok, error);
}
