#ifndef QXSYSTEMTRAY_H
#define QXSYSTEMTRAY_H

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

class QAction;
class QxDialogBase;

// The main window's icon in the desktop's tray, with its two-entry menu, tool tip and balloon
// messages. Driven by the dialog object's tray relay signals; reports clicks and menu choices
// back through the dialog object's tray slots. Never shown itself: it holds the tray objects and
// goes away with the main window, whose child it is.
class QxSystemTray final : public QWidget
{
    Q_OBJECT
public:
    QxSystemTray(const QIcon &icon, const QString &toolTip, QxDialogBase *dialog);
    ~QxSystemTray() override;

    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }
    QMenu *menu() const { return m_menu; }

public slots:
    void setTrayVisible(bool visible);
    void setTrayIcon(bool isFile, const QString &iconSource);
    void setTrayToolTip(const QString &tip);
    void showTrayMessage(const QString &title, const QString &msg, int msecs);
    // Empty texts keep the built-in ones.
    void setMenuTexts(const QString &showWindow, const QString &quit);
    void iconActivated(QSystemTrayIcon::ActivationReason reason);

private:
    QPointer<QSystemTrayIcon> m_trayIcon;
    QPointer<QxDialogBase> m_dialog;
    QIcon m_icon;
    QString m_toolTip;
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_showWindow;
    QPointer<QAction> m_quit;
};

#endif // QXSYSTEMTRAY_H
