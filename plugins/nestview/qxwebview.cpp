/*
 * Builds the nested view from a custom page and that page's network manager, then answers the
 * outer page's script calls, mostly by passing them to the page, the manager, the cookie jar or
 * the capture helpers. Each time the main frame's window object is cleared, the stored scripts run
 * and the bridge object is added again, so every new document has it. Mouse presses record the
 * frame and element under the cursor for autoNav. Finished network replies record the last status
 * code and error string before they are relayed.
 */
#include "qxwebview.h"

#include "invokeme.h"
#include "qcustomcookiejar.h"
#include "qwebpagecustom.h"
#include "qxwebpluginfactory.h"

#include "base/qxbase64image.h"
#include "base/qxscriptemitter.h"
#include "base/qxurlrules.h"
#include "windows/qxcapture.h"
#include "windows/qxloadingoverlay.h"
#include "windows/qxpageevents.h"
#include "windows/qxviewsettings.h"

#include <QFile>
#include <QMouseEvent>
#include <QNetworkDiskCache>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWebFrame>
#include <QWebHitTestResult>
#include <QWebSettings>

namespace {

// The script name under which the bridge is added to each document; bridgeRemoval deletes that
// same name.
const QString bridgeName = QStringLiteral("InvokeMe");
const QString bridgeRemoval = QStringLiteral("if(InvokeMe)delete InvokeMe;");
// The first document of every view, loaded at the end of the constructor.
const QString startAddress = QStringLiteral("about:blank");

} // namespace

QxWebView::QxWebView(QWidget *parent)
    : QWebView(parent)
{
    // A sub-window that stays below its siblings; mouse tracking delivers move events even without
    // a pressed button.
    setWindowFlags(Qt::SubWindow | Qt::WindowStaysOnBottomHint);
    setMouseTracking(true);

    // setPage comes first because settings(), the plug-in factory and the main frame below all
    // belong to the page in use.
    m_page = new QWebPageCustom(this);
    setPage(m_page);

    // Every listed feature starts on, among them scripts, plug-ins, storage and access from local
    // content to remote and file URLs; the disable slots and setStoragePath can turn some of them
    // off later.
    QWebSettings *viewSettings = settings();
    for (QWebSettings::WebAttribute attribute :
        {QWebSettings::DnsPrefetchEnabled, QWebSettings::AutoLoadImages, QWebSettings::JavascriptEnabled,
            QWebSettings::JavaEnabled, QWebSettings::PluginsEnabled, QWebSettings::JavascriptCanOpenWindows,
            QWebSettings::JavascriptCanCloseWindows, QWebSettings::JavascriptCanAccessClipboard,
            QWebSettings::OfflineStorageDatabaseEnabled, QWebSettings::OfflineWebApplicationCacheEnabled,
            QWebSettings::LocalStorageEnabled, QWebSettings::LocalContentCanAccessRemoteUrls,
            QWebSettings::LocalContentCanAccessFileUrls})
        viewSettings->setAttribute(attribute, true);

    // With WA_DeleteOnClose, closing the widget deletes it, and with it the page, bridge and
    // overlay that are its children.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_TouchPadAcceptSingleTouchEvents);
    setAttribute(Qt::WA_DeleteOnClose);

    // Nested pages embed plug-ins too; the factory is a child of the page, so it outlives nothing.
    m_page->setPluginFactory(new QxWebPluginFactory(QxPluginRegistry::Entries::Everything, m_page));
    // DelegateAllLinks makes the page report every link click instead of following it.
    m_page->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    // Kept as a weak pointer; the slots that use the frame check it first.
    m_mainFrame = m_page->mainFrame();
    // Content the engine cannot show is handed to the page, which ignores it: nothing is downloaded.
    m_page->setForwardUnsupportedContent(true);

    // Created here, so setupJsAPIObject has nothing to do unless uninstJsAPIObject has deleted the
    // bridge.
    m_invokeMe = new InvokeMe(this, this);

    connect(m_mainFrame.data(), &QWebFrame::javaScriptWindowObjectCleared, this,
        &QxWebView::slWindowObjectCleared);
    m_overlay = new QxLoadingOverlay(this);
    QxPageEvents::relay(this, this, m_page, m_overlay);
    connect(this, &QWebView::iconChanged, this, &QxWebView::slIconChanged);

    // The network is set up before the first load, so the proxy and cache settings already apply
    // to it.
    initializeNetwork();
    load(QUrl(startAddress));
}

// The page (with its network manager, cookie jar and cache) and the bridge object are children of
// the view and go with it.
QxWebView::~QxWebView() = default;

void QxWebView::initializeNetwork()
{
    if (!m_page)
        return;
    // The manager is the page's own; the view only keeps a weak pointer to it.
    m_manager = m_page->networkAccessManager();
    m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // This call enables the disk cache through QxViewSettings; it uses m_manager, so it must
    // follow the assignment.
    disableDiskCache(false);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    m_manager->setNetworkAccessible(QNetworkAccessManager::Accessible);
    QT_WARNING_POP
    // Each call adds a connection: a page that initialises twice hears every reply twice.
    connect(m_manager.data(), &QNetworkAccessManager::finished, this, &QxWebView::slReplyFinished);
}

// Both calls are process-wide: they empty the icon database and memory caches of every web view,
// not only this one.
void QxWebView::clearMemory()
{
    QWebSettings::clearIconDatabase();
    QWebSettings::clearMemoryCaches();
}

// The code runs as text in the main frame's current document, and the script's result comes back;
// without a frame the result is an invalid QVariant.
QVariant QxWebView::eval(const QVariant &code)
{
    if (!m_mainFrame)
        return QVariant();
    return m_mainFrame->evaluateJavaScript(code.toString());
}

QString QxWebView::html(const QVariant &content, const QString &url)
{
    if (!m_mainFrame)
        return QString();
    // A string argument sets the document and returns an empty string; any other value, such as
    // the 0 that html() passes, returns the current document's markup.
    if (content.type() == QVariant::String) {
        // Like nav and autoNav, the load runs while a QxHookedPage::ApplicationLoad guard exists;
        // the guard ends with this block.
        QxHookedPage::ApplicationLoad byApplication(m_page);
        m_mainFrame->setHtml(content.toString(), url.isEmpty() ? QUrl() : QUrl(url));
        return QString();
    }
    return m_mainFrame->toHtml();
}

QString QxWebView::html(const QVariant &content)
{
    return html(content, QString());
}

QString QxWebView::html()
{
    return html(QVariant(0), QString());
}

// Loads the URL where the last pressed link points. A named target frame, searched from the
// pressed frame outwards, gets it as its src; no target, or a reserved one, sends it to nav for
// the whole view. For example, an anchor with target right pressed inside a frameset's child makes
// the child's document be searched for a frame or iframe named right, then its parent's document,
// and so on.
void QxWebView::autoNav(const QString &strUrl)
{
    // Converted once for the frame case; nav converts strUrl itself.
    const QString target = QxUrlRules::forNav(strUrl);
    QWebElement anchor = m_lastElement;
    // Walks up from the pressed element to the nearest enclosing anchor; a press outside any link
    // gives a null element and so an empty target.
    while (!anchor.isNull() && anchor.tagName().toLower() != QLatin1String("a"))
        anchor = anchor.parent();
    const QString frameName = anchor.isNull() ? QString() : anchor.attribute(QStringLiteral("target"));
    static const QStringList reserved = {
        QStringLiteral("_blank"), QStringLiteral("_self"), QStringLiteral("_parent"), QStringLiteral("_top")};
    // Reserved names are never looked up as frames, so _blank also loads into this view rather
    // than into a new window.
    if (frameName.isEmpty() || reserved.contains(frameName)) {
        nav(strUrl);
        return;
    }
    // The named frame is looked up from the clicked document outwards; a name no frame has loads
    // nothing.
    const QString selector = QStringLiteral("frame[name='%1'],iframe[name='%1']")
                                 .arg(QString(frameName).replace(QLatin1Char('\''), QStringLiteral("\\'")));
    // Each step searches one frame's whole document, with quotes in the name escaped in the
    // selector. m_lastFrame itself moves outwards: it is left at the frame that matched, or null
    // once the main frame has been passed.
    while (m_lastFrame) {
        QWebElement frameElement = m_lastFrame->documentElement().findFirst(selector);
        if (!frameElement.isNull()) {
            QxHookedPage::ApplicationLoad byApplication(m_page);
            // Setting src on the frame element makes the engine load the target into that frame.
            frameElement.setAttribute(QStringLiteral("src"), target);
            return;
        }
        m_lastFrame = m_lastFrame->parentFrame();
    }
}

void QxWebView::nav(const QString &strUrl)
{
    if (!m_page)
        return;
    QxHookedPage::ApplicationLoad byApplication(m_page);
    // The URL text goes through QxUrlRules::forNav and is parsed in tolerant mode, so small
    // mistakes such as spaces are corrected rather than rejected.
    load(QUrl(QxUrlRules::forNav(strUrl), QUrl::TolerantMode));
}

void QxWebView::postMessage(const QVariant &cmd, const QVariant &message)
{
    // Raises onMessage for the outer page through QxScriptEmitter; the bridge object's postMessage
    // also ends here.
    QxScriptEmitter::relay(this, &QxWebView::onMessage, this, cmd, message);
}

void QxWebView::postMessage(const QVariant &cmd)
{
    // A missing message is sent as an empty string, not as an empty variant.
    postMessage(cmd, QStringLiteral(""));
}

void QxWebView::disableImage(bool disable)
{
    // The disable slots store the inverse: disable true turns the feature off, and only in this
    // view's settings.
    settings()->setAttribute(QWebSettings::AutoLoadImages, !disable);
}

void QxWebView::disablePlugin(bool disable)
{
    settings()->setAttribute(QWebSettings::PluginsEnabled, !disable);
}

void QxWebView::disableJavascript(bool disable)
{
    QxViewSettings::setJavascriptEnabled(settings(), !disable);
}

void QxWebView::disableDiskCache(bool disable)
{
    // Acts on the network manager rather than on the page's settings.
    QxViewSettings::setDiskCacheEnabled(m_manager, !disable);
}

// Copies a cached reply's body to a file. It returns false when there is no cache, the URL is not
// cached, the file cannot be opened or the commit fails; because QSaveFile writes a temporary file
// first, a failed save leaves any existing file as it was.
bool QxWebView::saveAsCache(const QString &url, const QString &fileName)
{
    QAbstractNetworkCache *cache = m_manager ? m_manager->cache() : nullptr;
    if (!cache)
        return false;
    // The device from cache->data belongs to the caller, so QScopedPointer deletes it on every
    // return path.
    QScopedPointer<QIODevice> data(cache->data(QUrl(url, QUrl::TolerantMode)));
    if (!data)
        return false;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(data->readAll());
    return file.commit();
}

// Each call makes a new jar bound to the path and loads it; m_manager must already be set, so this
// only works after initializeNetwork.
void QxWebView::setCookiePath(const QString &cookiePath)
{
    if (!m_manager)
        return;
    auto *jar = new QCustomCookieJar(cookiePath, this);
    m_manager->setCookieJar(jar); // the manager deletes the jar it held before
    // m_jar is weak: once the manager deletes this jar, it reads as null.
    m_jar = jar;
    // Cookies are read from the file only here; with an empty path the new jar starts empty.
    m_jar->load();
}

void QxWebView::setStoragePath(const QString &storagePath)
{
    // An empty path turns the three storage features off for this view; any other path turns them
    // on.
    const bool enabled = !storagePath.isEmpty();
    for (QWebSettings::WebAttribute attribute : {QWebSettings::OfflineStorageDatabaseEnabled,
             QWebSettings::OfflineWebApplicationCacheEnabled, QWebSettings::LocalStorageEnabled})
        settings()->setAttribute(attribute, enabled);
    // Process-wide: the storage location of every web view in the process.
    QWebSettings::enablePersistentStorage(storagePath);
}

void QxWebView::setUserAgent(const QString &userAgent)
{
    if (m_page)
        m_page->setUserAgent(userAgent);
}

void QxWebView::setHookAlert(bool isHook)
{
    // The hook slots and their message getters do nothing, or return an empty string, once the
    // page is gone.
    if (m_page)
        m_page->setHookAlert(isHook);
}

QString QxWebView::getAlertMsg()
{
    return m_page ? m_page->alertMsg() : QString();
}

void QxWebView::setHookConfirm(bool isHook)
{
    if (m_page)
        m_page->setHookConfirm(isHook);
}

// The answer that a hooked confirm returns, with an optional message; the one-argument form passes
// an empty message.
void QxWebView::setConfirmReturn(bool result, const QString &msg)
{
    if (m_page)
        m_page->setConfirmReturn(result, msg);
}

void QxWebView::setConfirmReturn(bool result)
{
    setConfirmReturn(result, QString());
}

QString QxWebView::getConfirmMsg()
{
    return m_page ? m_page->confirmMsg() : QString();
}

void QxWebView::setHookChooseFile(bool isHook, const QString &filePath)
{
    if (m_page)
        m_page->setHookChooseFile(isHook, filePath);
}

// A new helper over the current jar and the shown URL is built on every call, so each cookie slot
// acts on whatever URL is displayed at that moment; before setCookiePath, m_jar is null.
QxPageCookies QxWebView::pageCookies() const
{
    return QxPageCookies(m_jar, url());
}

QString QxWebView::getCookie(const QString &name, const QString &domain)
{
    // The shorter overloads fill in empty strings for the name and domain they leave out.
    return pageCookies().get(name, domain);
}

QString QxWebView::getCookie(const QString &name)
{
    return getCookie(name, QString());
}

QString QxWebView::getCookie()
{
    return getCookie(QString(), QString());
}

void QxWebView::setCookie(const QString &key, const QString &vaule, const QString &domain)
{
    pageCookies().set(key, vaule, domain);
}

void QxWebView::setCookie(const QString &key, const QString &vaule)
{
    setCookie(key, vaule, QString());
}

void QxWebView::setCookieString(const QString &cookieString, const QString &domain)
{
    pageCookies().setString(cookieString, domain);
}

void QxWebView::setCookieString(const QString &cookieString)
{
    setCookieString(cookieString, QString());
}

void QxWebView::deleteCookie(const QString &name, const QString &domain)
{
    pageCookies().remove(name, domain);
}

void QxWebView::deleteCookie(const QString &name)
{
    deleteCookie(name, QString());
}

void QxWebView::clearCookie(const QString &domain)
{
    pageCookies().clear(domain);
}

void QxWebView::clearCookie()
{
    clearCookie(QString());
}

QString QxWebView::screenshot(int x, int y, int width, int height)
{
    // Captures go to QxCapture with the page; the shorter overloads pass 0 for each value they
    // leave out, e.g. screenshot(10) is screenshot(10, 0, 0, 0).
    return QxCapture::screenshot(m_page, x, y, width, height);
}

QString QxWebView::screenshot(int x, int y, int width)
{
    return screenshot(x, y, width, 0);
}

QString QxWebView::screenshot(int x, int y)
{
    return screenshot(x, y, 0, 0);
}

QString QxWebView::screenshot(int x)
{
    return screenshot(x, 0, 0, 0);
}

QString QxWebView::screenshot()
{
    return screenshot(0, 0, 0, 0);
}

QString QxWebView::elementshot(const QString &selectorQuery, int x, int y, int width, int height)
{
    // Element captures follow the same scheme: elementshot("#a", 5) becomes elementshot("#a", 5,
    // 0, 0, 0).
    return QxCapture::elementshot(m_page, selectorQuery, x, y, width, height);
}

QString QxWebView::elementshot(const QString &selectorQuery, int x, int y, int width)
{
    return elementshot(selectorQuery, x, y, width, 0);
}

QString QxWebView::elementshot(const QString &selectorQuery, int x, int y)
{
    return elementshot(selectorQuery, x, y, 0, 0);
}

QString QxWebView::elementshot(const QString &selectorQuery, int x)
{
    return elementshot(selectorQuery, x, 0, 0, 0);
}

QString QxWebView::elementshot(const QString &selectorQuery)
{
    return elementshot(selectorQuery, 0, 0, 0, 0);
}

QString QxWebView::elementgrab(int x, int y)
{
    return QxCapture::elementgrab(m_page, x, y);
}

void QxWebView::noProxy()
{
    // Turns the proxy off for this view's manager only; the constructor starts with this same
    // setting.
    if (m_manager)
        m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void QxWebView::httpProxy(const QString &proxyip, int port)
{
    QxViewSettings::useHttpProxy(m_manager, proxyip, port);
}

void QxWebView::httpProxy(const QString &proxyip)
{
    // Without a port, 0 is passed on to QxViewSettings.
    httpProxy(proxyip, 0);
}

void QxWebView::socks5Proxy(
    const QString &hostName, int port, const QString &username, const QString &password)
{
    QxViewSettings::useSocks5Proxy(m_manager, hostName, port, username, password);
}

void QxWebView::setLoadingVisible(bool visible, const QString &path, int width, int height)
{
    // Acts only while the overlay exists; a left-out path, width or height arrives as an empty
    // string or 0.
    if (m_overlay)
        m_overlay->setLoadingVisible(visible, path, width, height);
}

void QxWebView::setLoadingVisible(bool visible, const QString &path, int width)
{
    setLoadingVisible(visible, path, width, 0);
}

void QxWebView::setLoadingVisible(bool visible, const QString &path)
{
    setLoadingVisible(visible, path, 0, 0);
}

void QxWebView::setLoadingVisible(bool visible)
{
    setLoadingVisible(visible, QString(), 0, 0);
}

// Only acts after uninstJsAPIObject: a fresh bridge is made and added to the current document at
// once, and the stored scripts run again first.
void QxWebView::setupJsAPIObject()
{
    if (m_invokeMe)
        return;
    m_invokeMe = new InvokeMe(this, this);
    runScriptsAndInstallBridge();
}

// Deleting the bridge makes m_invokeMe null, and the script removes the name from the current
// document; later documents run the stored scripts but get no bridge until setupJsAPIObject.
void QxWebView::uninstJsAPIObject()
{
    if (m_invokeMe)
        delete m_invokeMe.data();
    if (m_mainFrame)
        m_mainFrame->evaluateJavaScript(bridgeRemoval);
}

void QxWebView::insertScript(const QString &key, const QString &script)
{
    // Scripts are kept twice: the view runs its copy when the window object is cleared, and the
    // page runs its copy before each navigation, so both maps change together.
    m_scripts.insert(key, script);
    if (m_page)
        m_page->insertScript(key, script);
}

void QxWebView::removeScript(const QString &key)
{
    m_scripts.remove(key);
    if (m_page)
        m_page->removeScript(key);
}

void QxWebView::clearScript()
{
    m_scripts.clear();
    if (m_page)
        m_page->clearScript();
}

// Taken from the last reply the manager finished, which may be a sub-resource rather than the main
// document; 0 before any reply.
int QxWebView::getStatusCode()
{
    return m_statusCode;
}

QString QxWebView::getErrorString()
{
    return m_errorString;
}

void QxWebView::printPreview()
{
    // Blocks in a modal preview; each repaint of the preview prints the view's page onto the
    // printer that the dialog passes.
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintPreviewDialog dialog(&printer, this);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, &QWebView::print);
    dialog.exec();
}

QObject *QxWebView::getInvokeMe()
{
    // The current bridge, or null after uninstJsAPIObject.
    return m_invokeMe;
}

void QxWebView::mousePressEvent(QMouseEvent *event)
{
    // Remembered for autoNav: the hit test descends into child frames, so the hit's own frame and
    // element are those the user pressed.
    if (m_mainFrame) {
        const QWebHitTestResult hit = m_mainFrame->hitTestContent(event->pos());
        // The hit's own frame is preferred; the page's frameAt is the fallback when the hit names
        // none.
        m_lastFrame = hit.frame() ? hit.frame() : m_page->frameAt(event->pos());
        if (!hit.isNull()) {
            // The most specific element comes first, then the enclosing link, then the enclosing
            // block; a press that finds none keeps the previous element.
            QWebElement element = hit.element();
            if (element.isNull())
                element = hit.linkElement();
            if (element.isNull())
                element = hit.enclosingBlockElement();
            if (!element.isNull())
                m_lastElement = element;
        }
    }
    // The base handler still runs, so the press reaches the page after the position has been
    // recorded.
    QWebView::mousePressEvent(event);
}

void QxWebView::slIconChanged()
{
    const QIcon viewIcon = icon();
    // A null icon sends an empty string; otherwise the 16x16 normal, off pixmap is sent as base64
    // PNG.
    const QString base64 = viewIcon.isNull()
        ? QString()
        : QxBase64Image::encodePng(viewIcon.pixmap(16, 16, QIcon::Normal, QIcon::Off).toImage());
    QxScriptEmitter::relay(this, &QxWebView::onIconChanged, this, base64);
}

void QxWebView::slReplyFinished(QNetworkReply *reply)
{
    // Every finished reply overwrites both values, sub-resources included, before it is relayed.
    m_statusCode = QxPageEvents::statusCode(reply);
    m_errorString = reply->errorString();
    QxPageEvents::relayReply(this, reply);
}

void QxWebView::slWindowObjectCleared()
{
    runScriptsAndInstallBridge();
}

void QxWebView::runScriptsAndInstallBridge()
{
    if (!m_mainFrame)
        return;
    // The stored scripts run first, in key order, and the bridge is added after them; with
    // QtOwnership the script engine never deletes the bridge.
    for (const QString &script : qAsConst(m_scripts)) {
        if (!script.isEmpty())
            m_mainFrame->evaluateJavaScript(script);
    }
    if (m_invokeMe)
        m_mainFrame->addToJavaScriptWindowObject(bridgeName, m_invokeMe, QWebFrame::QtOwnership);
}
