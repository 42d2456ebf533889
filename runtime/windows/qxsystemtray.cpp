/*
 * A hidden widget that owns the tray icon and its two-entry context menu and links them to a
 * dialog object. The dialog's tray signals set visibility, icon, tool tip, balloon messages and
 * menu texts. The menu actions and icon clicks call back into the dialog. The icon and menu are
 * parented to the desktop widget, not to this widget, and are scheduled for deletion in the
 * destructor, which first hides the icon.
 */
#include "windows/qxsystemtray.h"

#include "base/qxbase64image.h"
#include "windows/qxdialogbase.h"

#include <QAction>
#include <QApplication>
#include <QDesktopWidget>
#include <QMenu>
#include <QPixmap>

namespace {
// Style sheet applied to the tray menu alone.
const char *const menuStyle
    = "QMenu {background-color: #ffffff;border: 1px solid gray;color: #000000;padding: 1px;}"
      "QMenu::item {padding: 2px 25px 2px 20px;border: 1px solid transparent;height:20px;}"
      "QMenu::item:disabled {color: #E9F3FF;}"
      "QMenu::item:selected {border-color: gray;background: #e9f3ff;}"
      "QMenu::icon:checked {}"
      "QMenu::separator {height: 1px;background: #b3d6ff;margin-left: 10px;margin-right: 10px;"
      "margin-top: 1px;margin-bottom: 1px;}"
      "QMenu::indicator {width: 13px;height: 13px;}";
// Default menu texts, used at construction and whenever setMenuTexts receives an empty text.
const QString showWindowText = QStringLiteral("显示主窗口");
const QString quitText = QStringLiteral("退出");
} // namespace

QxSystemTray::QxSystemTray(const QIcon &icon, const QString &toolTip, QxDialogBase *dialog)
    : QWidget(nullptr)
    , m_dialog(dialog)
    , m_icon(icon)
    , m_toolTip(toolTip)
{
    // Without a dialog, no signal reaches the tray, and its menu entries and clicks do nothing.
    if (dialog) {
        if (auto *view = qobject_cast<QWidget *>(dialog->getObject()))
            setParent(view); // goes away with the main window
        connect(dialog, &QxDialogBase::setTrayVisibleEvent, this, &QxSystemTray::setTrayVisible);
        connect(dialog, &QxDialogBase::setTrayIconEvent, this, &QxSystemTray::setTrayIcon);
        connect(dialog, &QxDialogBase::setTrayToolTipEvent, this, &QxSystemTray::setTrayToolTip);
        connect(dialog, &QxDialogBase::showTrayMessageEvent, this, &QxSystemTray::showTrayMessage);
        connect(dialog, &QxDialogBase::setTrayMenuTextsEvent, this, &QxSystemTray::setMenuTexts);
    }
    // This widget is never shown; it only carries the slots and connections.
    hide();

    QWidget *desktop = QApplication::desktop();
    m_trayIcon = new QSystemTrayIcon(desktop);
    if (!m_icon.isNull())
        m_trayIcon->setIcon(m_icon);
    m_trayIcon->setToolTip(m_toolTip);

    m_menu = new QMenu(desktop);
    m_menu->setStyleSheet(QString::fromLatin1(menuStyle));
    // The actions belong to this widget, not the menu, so they go with the tray object even though
    // the menu is only deleted later.
    auto *showWindow = new QAction(showWindowText, this);
    m_menu->addAction(showWindow);
    m_menu->addSeparator();
    auto *quit = new QAction(quitText, this);
    m_menu->addAction(quit);
    m_showWindow = showWindow;
    m_quit = quit;
    if (dialog) {
        // The dialog is the connection context, so these connections end when the dialog is
        // destroyed.
        connect(showWindow, &QAction::triggered, dialog, [dialog]() { dialog->trayIconMenuShowWindow(); });
        connect(quit, &QAction::triggered, dialog, [dialog]() { dialog->trayIconMenuQuit(); });
    }
    m_trayIcon->setContextMenu(m_menu);
    connect(m_trayIcon.data(), &QSystemTrayIcon::activated, this, &QxSystemTray::iconActivated);
}

QxSystemTray::~QxSystemTray()
{
    // Hides the icon at once; deleteLater alone would leave it in the tray until the event loop
    // runs.
    setTrayVisible(false);
    if (m_trayIcon)
        m_trayIcon->deleteLater();
    if (m_menu)
        m_menu->deleteLater();
}

void QxSystemTray::setTrayVisible(bool visible)
{
    if (!m_trayIcon)
        return;
    m_trayIcon->setVisible(visible);
    if (visible)
        m_trayIcon->show();
    else
        m_trayIcon->hide();
}

void QxSystemTray::setTrayIcon(bool isFile, const QString &iconSource)
{
    if (!m_trayIcon || iconSource.isEmpty())
        return;
    if (isFile) {
        m_trayIcon->setIcon(QIcon(iconSource));
        return;
    }
    // Otherwise the text is taken as image data and scaled to 16 by 16 pixels, ignoring the aspect
    // ratio, so a 32x64 image is squashed to 16x16.
    const QImage image = QxBase64Image::decode(iconSource);
    if (image.isNull())
        return; // not an image: the icon stays as it was
    const QPixmap pixmap
        = QPixmap::fromImage(image).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!pixmap.isNull())
        m_trayIcon->setIcon(QIcon(pixmap));
}

void QxSystemTray::setTrayToolTip(const QString &tip)
{
    if (m_trayIcon)
        m_trayIcon->setToolTip(tip);
}

void QxSystemTray::showTrayMessage(const QString &title, const QString &msg, int msecs)
{
    if (!m_trayIcon)
        return;
    // The icon is made visible before the message and stays visible afterwards; msecs is only a
    // hint the platform may ignore.
    m_trayIcon->show();
    m_trayIcon->showMessage(title, msg, QSystemTrayIcon::Information, msecs);
}

void QxSystemTray::setMenuTexts(const QString &showWindow, const QString &quit)
{
    if (m_showWindow)
        m_showWindow->setText(showWindow.isEmpty() ? showWindowText : showWindow);
    if (m_quit)
        m_quit->setText(quit.isEmpty() ? quitText : quit);
}

void QxSystemTray::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Only a double click and a single click reach the dialog. Other activations are ignored here,
    // since QSystemTrayIcon opens the context menu itself.
    if (!m_trayIcon || !m_dialog)
        return;
    if (reason == QSystemTrayIcon::DoubleClick)
        m_dialog->trayIconDoubleClick();
    else if (reason == QSystemTrayIcon::Trigger)
        m_dialog->trayIconTrigger();
}
