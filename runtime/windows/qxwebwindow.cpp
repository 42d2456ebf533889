#include "windows/qxwebwindow.h"

#include "base/qaxhelper.h"
#include "base/qxdevsettings.h"
#include "base/qxoption.h"
#include "base/qxscriptemitter.h"
#include "platform/copydata.h"
#include "platform/windowops.h"
#include "qxwebpluginfactory.h"
#include "windows/qxdialogbase.h"
#include "windows/qxdialogs.h"
#include "windows/qxnetworkaccessmanager.h"
#include "windows/qxnetworkcookies.h"
#include "windows/qxpagecanvas.h"
#include "windows/qxpagecontrolstyle.h"
#include "windows/qxwebpage.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QWebInspector>

QxWebWindow::QxWebWindow(QWidget *parent)
    : QWebView(parent)
    , m_option(QxOption::global())
{
    initWidget();
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    setRenderHints(QPainter::SmoothPixmapTransform | QPainter::HighQualityAntialiasing);
    QT_WARNING_POP
    setAttribute(Qt::WA_DeleteOnClose);
}

void QxWebWindow::setRegistry(QxDialogs *registry)
{
    m_registry = registry;
}

void QxWebWindow::initWidget()
{
    if (m_option)
        setObjectName(m_option->getConfig(QxOption::WidgetName));
    if (!m_option)
        return;
    setAttribute(QAxHelper::instance()->isNoSystemBackground() ? Qt::WA_NoSystemBackground
                                                               : Qt::WA_TranslucentBackground);
    // Set before the style sheet, which wraps it: page controls keep the application's palette.
    setStyle(QxPageControlStyle::instance());
    // Opaque white until the page asks for another colour or for transparency
    // (CorvanixMe.setBackgroundColor): without a compositor a transparent window shows black, and
    // a page without CSS would draw black text on it.
    setStyleSheet(m_option->getConfig(QxOption::WindowStyleSheet).arg(QStringLiteral("white")));
    setMouseTracking(true);
    setWindowFlags(WindowOps::nativeFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowSystemMenuHint | Qt::BypassWindowManagerHint));
    winId();
    WindowOps::setAppWindow(this);

    auto *page = new QxWebPage(this);
    setPage(page);
    page->setNetworkAccessManager(new QxNetworkAccessManager(this));
    // A child of the page, so it lives exactly as long as the page it serves.
    page->setPluginFactory(new QxWebPluginFactory(QxPluginRegistry::Entries::Libraries, page));
    page->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    m_canvas = new QxPageCanvas(this);

    if (QxDevSettings::inspectorEnabled()) {
        // Developer extras also put "Inspect" into the page's context menu.
        page->settings()->setAttribute(QWebSettings::DeveloperExtrasEnabled, true);
        auto *shortcut = new QShortcut(QKeySequence(Qt::Key_F12), this);
        connect(shortcut, &QShortcut::activated, this, &QxWebWindow::showInspector);
    }
}

void QxWebWindow::showInspector()
{
    if (!m_inspector) {
        // A child top-level window: it goes away with the window it inspects.
        m_inspector = new QWebInspector(this);
        m_inspector->setWindowFlags(Qt::Window);
        m_inspector->setPage(page());
        m_inspector->resize(960, 640);
    }
    m_inspector->setWindowTitle(QStringLiteral("Inspector - %1").arg(url().toString()));
    m_inspector->show();
    m_inspector->raise();
    m_inspector->activateWindow();
}

void QxWebWindow::installCookieJar(const QString &cookieFile)
{
    QNetworkAccessManager *manager = page() ? page()->networkAccessManager() : nullptr;
    if (!m_option || !manager)
        return;
    manager->setCookieJar(new QxNetWorkCookies(cookieFile, this, false));
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    manager->setNetworkAccessible(QNetworkAccessManager::Accessible);
    QT_WARNING_POP
}

void QxWebWindow::bindDialog(QxDialogBase *dialog)
{
    connect(this, &QxWebWindow::onCopyDataWinProc, dialog, &QxDialogBase::slNativeEvent);
    connect(this, &QxWebWindow::onCloseEvent, dialog, &QxDialogBase::slCloseEvent);
    connect(dialog, &QxDialogBase::callbackCloseEvent, this, &QxWebWindow::callbackCloseEvent);
}

void QxWebWindow::callbackCloseEvent(bool isQuit)
{
    m_closeAccepted = isQuit;
}

bool QxWebWindow::event(QEvent *event)
{
    return QWebView::event(event);
}

void QxWebWindow::closeEvent(QCloseEvent *event)
{
    QxScriptEmitter::relayIn(page(), this, &QxWebWindow::onCloseEvent);
    event->setAccepted(m_closeAccepted);
}

void QxWebWindow::paintEvent(QPaintEvent *event)
{
    // The canvas child paints the page (see QxPageCanvas); the window shows only its background.
    if (!m_canvas)
        QWebView::paintEvent(event);
}

void QxWebWindow::showEvent(QShowEvent *event)
{
    update();
    QWidget::showEvent(event);
}

bool QxWebWindow::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    QByteArray payload;
    if (CopyData::receive(eventType, message, &payload)) {
        QxScriptEmitter::relayIn(page(), this, &QxWebWindow::onCopyDataWinProc, QString::fromUtf8(payload));
        return true; // our own message: nothing else on this platform knows it
    }
    return QWebView::nativeEvent(eventType, message, result);
}
