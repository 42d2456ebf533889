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
#include "windows/qxcookierules.h"
#include "windows/qxdownloadmanager.h"
#include "windows/qxnetworkaccessmanager.h"
#include "windows/qxnetworkcookies.h"
#include "windows/qxviewsettings.h"
#include "windows/qxwebpage.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMovie>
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

QxDialogBase::QxDialogBase(QObject *parent, QWebView *view, const QString &cookiePath, const QString &name)
    : QxOperate(parent, view, cookiePath, name)
    , m_option(QxOption::global())
    , m_closeCallback(new QxCallBackEvent(this))
{
    if (!view)
        return;
    view->setAttribute(Qt::WA_DeleteOnClose);
    connect(view, &QWebView::linkClicked, this, &QxDialogBase::linkClicked);
    connect(view, &QWebView::statusBarMessage, this, &QxDialogBase::statusBarMessage);
    connect(view, &QWebView::titleChanged, this, &QxDialogBase::titleChanged);
    connect(view, &QWebView::urlChanged, this, &QxDialogBase::urlChanged);
    connect(view, &QWebView::loadStarted, this, &QxDialogBase::loadStarted);
    connect(view, &QWebView::loadProgress, this, &QxDialogBase::loadProgress);
    connect(view, &QWebView::loadFinished, this, &QxDialogBase::loadFinished);
    if (QxWebPage *page = qxPage()) {
        connect(page, &QxWebPage::onAlert, this, &QxDialogBase::slAlertEvent);
        connect(page, &QxWebPage::onConfirm, this, &QxDialogBase::slConfirmEvent);
        connect(page, &QxWebPage::onChooseFile, this, &QxDialogBase::slChooseFileEvent);
    }
    initializeNetwork();
}

QxDialogBase::~QxDialogBase() = default;

QxWebPage *QxDialogBase::qxPage() const
{
    return qobject_cast<QxWebPage *>(m_page.data());
}

void QxDialogBase::emitToScripts(const QMetaMethod &signal, const std::function<void()> &emission)
{
    // Nobody listening (the usual case for progress and finished replies): no script round trip.
    if (isSignalConnected(signal))
        QxScriptEmitter::emitInPage(m_page, emission);
}

QxNetWorkCookies *QxDialogBase::jar() const
{
    return qobject_cast<QxNetWorkCookies *>(m_cookieJar.data());
}

// ---- page content and navigation

void QxDialogBase::setUrl(const QString &strUrl)
{
    if (!m_view)
        return;
    const QString text = QxUrlRules::forSetUrl(strUrl);
    m_view->stop();
    m_view->load(QUrl(text, QUrl::TolerantMode));
}

void QxDialogBase::load(const QString &strUrl)
{
    if (m_view)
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
    if (m_view)
        m_view->setHtml(code.toString(), url.isEmpty() ? QUrl() : QUrl(url));
}

QVariant QxDialogBase::toHtml()
{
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
    if (!m_view || !page)
        return QString();
    return page->effectiveUserAgent();
}

QString QxDialogBase::systemUserAgent()
{
    return getUserAgent().remove(QAxHelper::instance()->getBaseName() + QLatin1Char(' '));
}

void QxDialogBase::disableImage(bool disable)
{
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
    WindowOps::startSystemMove(m_view);
}

namespace {

// An X11 window's position is a 16-bit signed number and its sides 16-bit: numbers from scripts
// are brought into that range before they become geometry, so no rectangle arithmetic overflows
// and no window asks for a surface beyond what the display can show.
int windowCoordinate(int value)
{
    return qBound(-32768, value, 32767);
}

int windowSide(int value)
{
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
    if (avail.left() > 0)
        left += avail.left();
    if (avail.top() > 0)
        top += avail.top();
    m_view->move(qMax(0, left), qMax(0, top));
}

namespace {

bool holdsNumber(const QVariant &value)
{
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
    changeWindowFlags(isTop ? Qt::WindowStaysOnTopHint : Qt::WindowFlags(),
        isTop ? Qt::WindowFlags() : Qt::WindowStaysOnTopHint);
}

// ---- decoration

void QxDialogBase::changeWindowFlags(Qt::WindowFlags set, Qt::WindowFlags clear)
{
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
        m_view->setWindowIcon(QIcon());
        return;
    }
    m_view->setWindowIcon(
        QIcon(QPixmap::fromImage(image.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation))));
}

void QxDialogBase::showInTaskbar(bool isShow)
{
    const Qt::WindowFlags toolBits(0x0000000B);
    changeWindowFlags(isShow ? Qt::WindowFlags() : toolBits, isShow ? toolBits : Qt::WindowFlags());
}

void QxDialogBase::showInTitlebar(bool isShow)
{
    const Qt::WindowFlags boxes
        = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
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
    emitToScripts(&QxDialogBase::onMessage, [&]() { emit onMessage(this, cmd, message); });
    --nested;
}

void QxDialogBase::hasMapAppen(const QString &key, const QString &value)
{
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
    emitToScripts(&QxDialogBase::onCopyDataWinProc, [&]() { emit onCopyDataWinProc(this, data); });
}

void QxDialogBase::slCloseEvent()
{
    if (m_closeConfirmed) {
        emit callbackCloseEvent(true);
        return;
    }
    emitToScripts(&QxDialogBase::onClose, [&]() { emit onClose(this, m_closeCallback); });
    emit callbackCloseEvent(m_closeCallback->isExit());
}

void QxDialogBase::slCallbackClose()
{
    m_closeConfirmed = true;
}

// ---- page events

void QxDialogBase::linkClicked(const QUrl &url)
{
    emitToScripts(&QxDialogBase::onLinkClicked, [&]() { emit onLinkClicked(this, url); });
}

void QxDialogBase::statusBarMessage(const QString &text)
{
    emitToScripts(&QxDialogBase::onStatusBarMessage, [&]() { emit onStatusBarMessage(this, text); });
}

void QxDialogBase::titleChanged(const QString &title)
{
    emitToScripts(&QxDialogBase::onTitleChanged, [&]() { emit onTitleChanged(this, title); });
}

void QxDialogBase::urlChanged(const QUrl &url)
{
    emitToScripts(&QxDialogBase::onUrlChanged, [&]() { emit onUrlChanged(this, url); });
}

void QxDialogBase::loadStarted()
{
    // The overlay goes up before scripts hear of the load.
    if (m_loadingVisible && m_loadingLabel && m_loadingMovie && m_loadingMovie->isValid()) {
        m_loadingMovie->start();
        m_loadingLabel->show();
        m_loadingLabel->raise();
    }
    emitToScripts(&QxDialogBase::onLoadStarted, [&]() { emit onLoadStarted(this); });
}

void QxDialogBase::loadProgress(int progress)
{
    emitToScripts(&QxDialogBase::onLoadProgress, [&]() { emit onLoadProgress(this, progress); });
}

void QxDialogBase::loadFinished(bool ok)
{
    if (m_loadingVisible) {
        if (m_loadingMovie)
            m_loadingMovie->stop();
        if (m_loadingLabel)
            m_loadingLabel->hide();
    }
    emitToScripts(&QxDialogBase::onLoadFinished, [&]() { emit onLoadFinished(this, ok); });
}

// ---- page hooks

void QxDialogBase::slAlertEvent(QWebFrame *, QxCallBackEvent *callback, const QString &msg)
{
    callback->message(msg);
    emitToScripts(&QxDialogBase::onAlert, [&]() { emit onAlert(this, callback, msg); });
}

void QxDialogBase::slConfirmEvent(QWebFrame *, QxCallBackEvent *callback, const QString &msg)
{
    callback->message(msg);
    emitToScripts(&QxDialogBase::onConfirm, [&]() { emit onConfirm(this, callback, msg); });
}

void QxDialogBase::slChooseFileEvent(QWebFrame *, QxCallBackEvent *callback, const QString &oldFile)
{
    callback->message(oldFile);
    emitToScripts(&QxDialogBase::onChooseFile, [&]() { emit onChooseFile(this, callback, oldFile); });
}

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
    escProxy();
    m_cookieJar = m_networkManager->cookieJar();
    disableDiskCache(false);
    if (auto *manager = qobject_cast<QxNetworkAccessManager *>(m_networkManager.data())) {
        connect(
            this, &QxDialogBase::callbackInsertIntercept, manager, &QxNetworkAccessManager::insertIntercept);
        connect(
            this, &QxDialogBase::callbackRemoveIntercept, manager, &QxNetworkAccessManager::removeIntercept);
        connect(
            this, &QxDialogBase::callbackClearIntercept, manager, &QxNetworkAccessManager::clearIntercept);
    }
    connect(m_networkManager.data(), &QNetworkAccessManager::finished, this, &QxDialogBase::finished);
}

void QxDialogBase::finished(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    emit onFinished(
        this, reply->url().toString(), status.isValid() ? status.toInt() : 0, reply->errorString());
}

void QxDialogBase::insertIntercept(const QString &trait)
{
    emit callbackInsertIntercept(trait);
}

void QxDialogBase::removeIntercept(const QString &trait)
{
    emit callbackRemoveIntercept(trait);
}

void QxDialogBase::clearIntercept()
{
    emit callbackClearIntercept();
}

void QxDialogBase::escProxy()
{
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

QString QxDialogBase::cookieDomain(const QString &domain) const
{
    if (!domain.isEmpty() || !m_view)
        return domain;
    return m_view->url().host(QUrl::FullyDecoded);
}

void QxDialogBase::initCookies()
{
    if (QxNetWorkCookies *cookies = jar())
        cookies->load();
}

QString QxDialogBase::getCookie(const QString &name, const QString &domain)
{
    QxNetWorkCookies *cookies = jar();
    if (!cookies)
        return QString();
    const QString host = cookieDomain(domain);
    QList<QNetworkCookie> matching;
    for (const QNetworkCookie &cookie : cookies->cookies()) {
        if (!QxCookieRules::matchesDomain(cookie, host))
            continue;
        if (name.isEmpty())
            matching.append(cookie);
        else if (QString::fromLatin1(cookie.name()) == name)
            return QString::fromLatin1(cookie.value());
    }
    return name.isEmpty() ? QxCookieRules::joinNameValues(matching) : QString();
}

QString QxDialogBase::getCookiePath()
{
    return m_cookiePath;
}

void QxDialogBase::setCookie(const QString &key, const QString &vaule, const QString &domain)
{
    QxNetWorkCookies *cookies = jar();
    if (!cookies)
        return;
    const QNetworkCookie cookie(key.toLatin1(), vaule.toLatin1());
    cookies->setCookiesFromUrl({cookie}, QUrl(QStringLiteral("http://") + cookieDomain(domain)));
}

void QxDialogBase::setCookieString(const QString &cookieString, const QString &domain)
{
    for (const auto &pair : QxCookieRules::parseCookieString(cookieString))
        setCookie(pair.first, pair.second, domain);
}

void QxDialogBase::deleteCookie(const QString &name, const QString &domain)
{
    QxNetWorkCookies *cookies = jar();
    if (!cookies || name.isEmpty())
        return;
    const QString host = cookieDomain(domain);
    bool deleted = false;
    for (const QNetworkCookie &cookie : cookies->cookies()) {
        if (QxCookieRules::matchesDomain(cookie, host) && QString::fromLatin1(cookie.name()) == name)
            deleted = cookies->deleteCookie(cookie) || deleted;
    }
    if (deleted)
        cookies->save();
}

void QxDialogBase::clearCookie(const QString &domain)
{
    QxNetWorkCookies *cookies = jar();
    if (!cookies)
        return;
    const QString host = cookieDomain(domain);
    bool deleted = false;
    for (const QNetworkCookie &cookie : cookies->cookies()) {
        if (QxCookieRules::matchesDomain(cookie, host))
            deleted = cookies->deleteCookie(cookie) || deleted;
    }
    if (deleted)
        cookies->save();
}

// ---- capture and printing

QString QxDialogBase::screenshot(int x, int y, int width, int height)
{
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
    if (printer.printerState() == QPrinter::Error || QFileInfo(part.partFileName()).size() == 0)
        return false;
    return part.commit();
}

QLabel *QxDialogBase::loadingLabel() const
{
    return m_loadingLabel.data();
}

void QxDialogBase::setLoadingVisible(bool visible, const QString &path, int width, int height)
{
    // The old layout goes at once: a widget takes no new layout while it still has one.
    delete m_loadingLayout.data();
    if (m_loadingMovie)
        m_loadingMovie->deleteLater();
    if (m_loadingLabel) {
        m_loadingLabel->hide();
        m_loadingLabel->deleteLater();
    }
    m_loadingLayout.clear();
    m_loadingMovie.clear();
    m_loadingLabel.clear();
    m_loadingVisible = visible;
    if (!visible || path.isEmpty() || !m_view)
        return;
    m_loadingLabel = new QLabel(m_view);
    m_loadingLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_view);
    m_loadingWidth = width;
    m_loadingHeight = height;
    // Owned by the label, so it goes with the window.
    m_loadingMovie = new QMovie(path, QByteArray(), m_loadingLabel);
    m_loadingLabel->setStyleSheet(QStringLiteral("background-color: transparent;"));
    m_loadingLabel->setScaledContents(true);
    m_loadingLabel->setContentsMargins(0, 0, 0, 0);
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    m_loadingLabel->resize(m_loadingWidth, m_loadingHeight);
    m_loadingLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_loadingLayout->addWidget(m_loadingLabel, 0, Qt::AlignHCenter);
    m_loadingLabel->setMovie(m_loadingMovie);
    if (m_loadingMovie->isValid()) {
        m_loadingMovie->start();
    } else {
        // Nothing readable: the overlay stays switched on but shows nothing.
        m_loadingLabel->hide();
    }
}

// ---- tray

void QxDialogBase::setTrayVisible(bool visible)
{
    emit setTrayVisibleEvent(visible);
}

void QxDialogBase::setTrayIcon(const QString &iconPath)
{
    emit setTrayIconEvent(true, iconPath);
}

void QxDialogBase::setTrayBase64Icon(const QString &base64Icon)
{
    emit setTrayIconEvent(false, base64Icon);
}

void QxDialogBase::setTrayToolTip(const QString &tip)
{
    emit setTrayToolTipEvent(tip);
}

void QxDialogBase::showTrayMessage(const QString &title, const QString &msg, int msecs)
{
    emit showTrayMessageEvent(title, msg, msecs);
}

void QxDialogBase::trayIconTrigger()
{
    emitToScripts(&QxDialogBase::onTrayIconTrigger, [&]() { emit onTrayIconTrigger(); });
}

void QxDialogBase::trayIconDoubleClick()
{
    emitToScripts(&QxDialogBase::onTrayIconDoubleClick, [&]() { emit onTrayIconDoubleClick(); });
}

void QxDialogBase::trayIconMenuShowWindow()
{
    emitToScripts(&QxDialogBase::onTrayIconMenuShowWindow, [&]() { emit onTrayIconMenuShowWindow(); });
}

void QxDialogBase::trayIconMenuQuit()
{
    emitToScripts(&QxDialogBase::onTrayIconMenuQuit, [&]() { emit onTrayIconMenuQuit(); });
}

// ---- downloads

void QxDialogBase::setDownloadPath(const QString &folder)
{
    m_downloadPath = folder;
    if (!m_page)
        return;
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
        reply->abort();
        reply->deleteLater();
        return;
    }
    QxDownloadManager::shared(QCoreApplication::instance())->adopt(reply, this);
}

void QxDialogBase::slDownloadRequested(const QNetworkRequest &request)
{
    if (!m_downloadPath.isEmpty())
        QxDownloadManager::shared(QCoreApplication::instance())->download(request, this, false);
}

void QxDialogBase::reportDownloadProgress(const QString &url, qint64 received, qint64 total)
{
    emitToScripts(
        &QxDialogBase::onDownloadProgress, [&]() { emit onDownloadProgress(this, url, received, total); });
}

void QxDialogBase::reportDownloadFinished(
    const QString &url, const QString &file, bool ok, const QString &error)
{
    emitToScripts(
        &QxDialogBase::onDownloadFinished, [&]() { emit onDownloadFinished(this, url, file, ok, error); });
}
