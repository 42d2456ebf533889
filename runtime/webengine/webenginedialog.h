/*
 * Declares the dialog object of a Qt WebEngine window. The public slots are what pages call, the
 * signals pass page events on with the dialog as sender, and the plain accessors serve the
 * window's page and request interceptor. The per-window state is kept here: hook flags, the last
 * box texts, the user agent this dialog set, and the intercept list behind its mutex.
 */
#ifndef WEBENGINEDIALOG_H
#define WEBENGINEDIALOG_H

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class WebEngineWindow;

// The dialog object of a Qt WebEngine window ("CorvanixMe"): the members of the QtWebKit
// window's dialog object that this engine can carry, under the same names.
class WebEngineDialog : public QObject
{
    Q_OBJECT
public:
    explicit WebEngineDialog(WebEngineWindow *window);

    // Read by the window's page when a box opens; set through the setHook and setConfirmReturn
    // slots.
    bool hookAlert() const { return m_hookAlert; }
    bool hookConfirm() const { return m_hookConfirm; }
    bool confirmReturn() const { return m_confirmReturn; }
    // Called for every alert and confirm, hooked or not, so getAlertMsg and getConfirmMsg answer
    // the latest text.
    void noteAlert(const QString &text) { m_alertMsg = text; }
    void noteConfirm(const QString &text) { m_confirmMsg = text; }
    // Takes the intercept mutex, so it may be called from another thread.
    bool intercepts(const QString &url) const;

public slots:
    void setUrl(const QString &strUrl);
    void load(const QString &strUrl);
    void reload();
    void stop();
    void setZoom(double zoom);
    void setUserAgent(const QString &userAgent);
    QString getUserAgent();
    bool trustOrigin(const QString &origin);
    void show();
    void hide();
    void setVisible(bool visible);
    void close();
    void showNormal();
    void showMinimized();
    void showMaximized();
    void activateWindow();
    bool isVisible();
    bool isMinimized();
    bool isMaximized();
    int width();
    int height();
    int x();
    int y();
    // With no arguments, starts a window-manager drag; with two, moves to that position.
    void move();
    void move(int x, int y);
    void centerScreen();
    // Takes variants so that numbers given as text still convert.
    void setDialogWH(const QVariant &Weight, const QVariant &Hight);
    void setWindowTitle(const QString &title);
    QString getWindowKey();
    void postMessage(const QVariant &cmd, const QVariant &message);
    void postMessage(const QVariant &cmd);
    void slCallbackClose();
    void setHookAlert(bool isHook);
    QString getAlertMsg();
    void setHookConfirm(bool isHook);
    void setConfirmReturn(bool result, const QString &msg);
    void setConfirmReturn(bool result);
    QString getConfirmMsg();
    void insertIntercept(const QString &trait);
    void removeIntercept(const QString &trait);
    void clearIntercept();
    QString getCookie(const QString &name, const QString &domain);
    QString getCookie(const QString &name);
    void setCookie(const QString &key, const QString &vaule, const QString &domain);
    void setCookie(const QString &key, const QString &vaule);
    void deleteCookie(const QString &name, const QString &domain);
    void deleteCookie(const QString &name);
    QString screenshot();

signals:
    void onTitleChanged(QObject *sender, const QString &title);
    void onUrlChanged(QObject *sender, const QUrl &url);
    void onLoadStarted(QObject *sender);
    void onLoadProgress(QObject *sender, int progress);
    void onLoadFinished(QObject *sender, bool ok);
    void onMessage(QObject *sender, const QVariant &cmd, const QVariant &message);
    // requestClose sends onClose to the page with the dialog and a WebEngineCloseEvent as
    // arguments.
    void onClose(QObject *sender, QObject *e);

private:
    QString cookieDomain(const QString &domain) const;

    // Null once the window is deleted; every slot checks it.
    QPointer<WebEngineWindow> m_window;
    bool m_hookAlert = false;
    bool m_hookConfirm = false;
    // False until set, so a hooked confirm with no answer set is refused.
    bool m_confirmReturn = false;
    QString m_alertMsg;
    QString m_confirmMsg;
    QString m_userAgent;
    mutable QMutex m_interceptLock; // the page's interceptor may ask from the network thread
    // Substrings matched against request URLs; no empty or duplicate entries.
    QStringList m_intercepts;
};

#endif // WEBENGINEDIALOG_H
