/*
 * Declares the script handle for one window, built around a QWebView with a cookie file path and a
 * name. Its public slots are what scripts can call. Its signals relay page, window, tray and
 * download events. The page, window and download signals pass the handle as a QObject sender
 * first, and the tray signals pass none. The network manager, cookie jar and loading overlay are
 * held through QPointer, so each reference reads null once its object is destroyed instead of
 * dangling. The window key is set from C++ and read by scripts, and the downloads folder is the
 * other way round.
 */
#ifndef QXDIALOGBASE_H
#define QXDIALOGBASE_H

#include "base/qxoperate.h"
#include "windows/qxpagecookies.h"

#include <QMap>
#include <QPointer>
#include <QUrl>
#include <QVariant>

// Forward declarations are enough here because this header uses these types only through pointers
// and references; any file that dereferences them must include the full headers.
class QLabel;
class QNetworkAccessManager;
class QNetworkRequest;
class QNetworkCookieJar;
class QNetworkReply;
class QxCallBackEvent;
class QxLoadingOverlay;
class QxOption;
class QxWebPage;

// The script handle of one window ("CorvanixMe"): window operations, page content, hooks,
// network, cookies, capture and printing, the loading overlay, the tray (main window only) and
// downloads, and the window's and page's events relayed with the dialog object as sender.
class CVX_EXPORT QxDialogBase : public QxOperate
{
    Q_OBJECT
public:
    // The parent places the handle in the QObject tree, so it is deleted along with that parent;
    // the view is the one this handle drives.
    QxDialogBase(QObject *parent, QWebView *view, const QString &cookiePath, const QString &name);
    ~QxDialogBase() override;

    // A plain member function, not a slot, so scripts have no setter for the key; getWindowKey
    // among the slots is their way to read it.
    void setWindowKey(const QString &key) { m_windowKey = key; }

    // The loading overlay's label, or null (for inspection).
    QLabel *loadingLabel() const;
    // An inline read of m_downloadPath for C++ callers; it is not a slot, so it is not a script
    // method.
    QString downloadPath() const { return m_downloadPath; }
    // Reports of the downloads started for this window, relayed to scripts.
    void reportDownloadProgress(const QString &url, qint64 received, qint64 total);
    // Public but not slots, so only C++ code can raise these reports; scripts receive them through
    // onDownloadProgress and onDownloadFinished.
    void reportDownloadFinished(const QString &url, const QString &file, bool ok, const QString &error);

public slots:
    // Page content and navigation
    virtual void setUrl(const QString &strUrl);
    // These are virtual slots, so a subclass can replace navigation for its own kind of window
    // while scripts keep calling the same names.
    virtual void load(const QString &strUrl);
    virtual void reload();
    virtual void stop();
    // The code arrives as a QVariant, so a script value of any type reaches the method
    // unconverted, and the url defaults to a null QString.
    virtual void setHtml(const QVariant &code, const QString &url = QString());
    virtual QVariant toHtml();
    virtual QVariant eval(const QVariant &code);
    virtual QObject *getObject();
    virtual void setZoom(double zoom);
    void setEncoding(const QString &encodingName);
    void setUserAgent(const QString &userAgent);
    QString getUserAgent();
    QString systemUserAgent();
    void disableImage(bool disable);
    void disablePlugin(bool disable);
    void disableJavascript(bool disable);
    void clearMemory();
    // Lets documents of the origin of this URL or origin text have the native objects; false when
    // the text names no web origin.
    bool trustOrigin(const QString &origin);

    // Window state and geometry
    virtual void show();
    virtual void hide();
    virtual void setVisible(bool visible);
    virtual void setHidden(bool hidden);
    virtual void close();
    virtual void showNormal();
    virtual void showMinimized();
    virtual void showMaximized();
    virtual void activateWindow();
    virtual bool isVisible();
    virtual bool isMinimized();
    virtual bool isMaximized();
    virtual bool isFullScreen();
    virtual bool isActiveWindow();
    int width();
    int height();
    int x();
    int y();
    virtual int getLeft();
    virtual int getTop();
    int windowWidth();
    int windowHeight();
    // Two overloads share this name, and the number of arguments decides which one a call reaches.
    virtual void move();
    virtual void move(int x, int y);
    void centerScreen();
    void centerAvail();
    // Both sizes are QVariant, so whatever a script passes as Weight and Hight arrives
    // unconverted, and the body decides how to read it.
    virtual void setDialogWH(const QVariant &Weight, const QVariant &Hight);
    virtual int minimumWidth();
    virtual int minimumHeight();
    virtual int maximumWidth();
    virtual int maximumHeight();
    virtual void setMinimumSize(int minw, int minh);
    virtual void setMaximumSize(int maxw, int maxh);
    virtual void setMinimumWidth(int minw);
    virtual void setMinimumHeight(int minh);
    virtual void setMaximumWidth(int maxw);
    virtual void setMaximumHeight(int maxh);
    void topMost(bool isTop);
    void setTopHint(bool isTop);

    // Decoration
    void setWindowTitle(const QString &title);
    void setIcon(const QString &iconPath);
    void setBase64Icon(const QString &base64Icon);
    void showInTaskbar(bool isShow);
    void showInTitlebar(bool isShow);
    void showMinimizeBox(bool isShow);
    void showMaximizeBox(bool isShow);
    void showCloseBox(bool isShow);
    void showInContextMenu(bool isShow);
    void setBackgroundColor(const QString &color);
    void setTranslucentBackground(bool isTranslucent);
    void setDragSzie(bool isDrag);

    // Identity and messaging
    int getHandle();
    QString getWindowKey();
    // The default message is a QVariant holding an empty QString rather than an invalid QVariant,
    // so a call without a message still carries a valid string value.
    void postMessage(const QVariant &cmd, const QVariant &message = QVariant(QStringLiteral("")));
    void hasMapAppen(const QString &key, const QString &value);
    QString hasMapGet(const QString &key);
    void hasMapRemove(const QString &key);
    void slNativeEvent(const QString &data);
    void slCloseEvent();
    void slCallbackClose();

    // Page hooks
    void setHookAlert(bool isHook);
    QString getAlertMsg();
    void setHookConfirm(bool isHook);
    void setConfirmReturn(bool result, const QString &msg = QString());
    QString getConfirmMsg();
    void setHookChooseFile(bool isHook, const QString &filePath);

    // Network
    void initializeNetwork();
    void insertIntercept(const QString &trait);
    void removeIntercept(const QString &trait);
    void clearIntercept();
    void escProxy();
    void httpProxy(const QString &proxyip, int port = 0);
    void socks5Proxy(const QString &hostName, int port, const QString &username, const QString &password);
    void disableDiskCache(bool disable);

    // Cookies
    void initCookies();
    QString getCookie(const QString &name = QString(), const QString &domain = QString());
    QString getCookiePath();
    void setCookie(const QString &key, const QString &vaule, const QString &domain = QString());
    void setCookieString(const QString &cookieString, const QString &domain = QString());
    void deleteCookie(const QString &name, const QString &domain = QString());
    void clearCookie(const QString &domain = QString());

    // Capture and printing
    QString screenshot(int x = 0, int y = 0, int width = 0, int height = 0);
    QString elementshot(const QString &selectorQuery, int x = 0, int y = 0, int width = 0, int height = 0);
    QString elementgrab(int x, int y);
    virtual void printPreview();
    bool printToPdf(const QString &path);
    void setLoadingVisible(bool visible, const QString &path = QString(), int width = 0, int height = 0);

    // Tray (the main window's only; relayed to its tray)
    void setTrayVisible(bool visible);
    void setTrayIcon(const QString &iconPath);
    void setTrayBase64Icon(const QString &base64Icon);
    void setTrayToolTip(const QString &tip);
    void showTrayMessage(const QString &title, const QString &msg, int msecs);
    // The tray menu's two entries; an empty text keeps the built-in one.
    void setTrayMenuTexts(const QString &showWindow, const QString &quit);
    void trayIconTrigger();
    void trayIconDoubleClick();
    void trayIconMenuShowWindow();
    void trayIconMenuQuit();

    // Downloads: "" (the default) leaves downloads of the page unhandled
    void setDownloadPath(const QString &folder);

signals:
    // The sender comes first in each of these, so one handler connected to several windows can
    // tell which window raised the event.
    void onLinkClicked(QObject *sender, const QUrl &url);
    void onStatusBarMessage(QObject *sender, const QString &text);
    void onTitleChanged(QObject *sender, const QString &title);
    void onUrlChanged(QObject *sender, const QUrl &url);
    void onLoadStarted(QObject *sender);
    void onLoadProgress(QObject *sender, int progress);
    void onLoadFinished(QObject *sender, bool ok);
    void onMessage(QObject *sender, const QVariant &cmd, const QVariant &message);
    void onCopyDataWinProc(QObject *sender, const QString &data);
    void onFinished(QObject *sender, const QString &url, int statusCode, const QString &errorString);
    void onAlert(QObject *sender, QObject *e, const QString &msg);
    void onConfirm(QObject *sender, QObject *e, const QString &msg);
    void onChooseFile(QObject *sender, QObject *e, const QString &oldFile);
    void onClose(QObject *sender, QObject *e);
    // These callback signals, like the tray ones below, carry no sender argument.
    void callbackCloseEvent(bool isQuit);
    void callbackInsertIntercept(const QString &trait);
    void callbackRemoveIntercept(const QString &trait);
    void callbackClearIntercept();
    void onTrayIconTrigger();
    void onTrayIconDoubleClick();
    void onTrayIconMenuShowWindow();
    void onTrayIconMenuQuit();
    void setTrayVisibleEvent(bool visible);
    void setTrayIconEvent(bool isFile, const QString &iconSource);
    void setTrayToolTipEvent(const QString &tip);
    void showTrayMessageEvent(const QString &title, const QString &msg, int msecs);
    void setTrayMenuTextsEvent(const QString &showWindow, const QString &quit);
    void onDownloadProgress(QObject *sender, const QString &url, qint64 received, qint64 total);
    void onDownloadFinished(
        QObject *sender, const QString &url, const QString &file, bool ok, const QString &error);

private slots:
    // These are private slots, so they are not part of the script surface; their parameters match
    // the reply and request that a QWebPage hands out for unsupported content and for download
    // requests.
    void slUnsupportedContent(QNetworkReply *reply);
    void slDownloadRequested(const QNetworkRequest &request);

private:
    QxWebPage *qxPage() const;
    QxPageCookies pageCookies() const;
    // Takes the flags to add and the flags to remove as separate masks, so both changes happen in
    // one call.
    void changeWindowFlags(Qt::WindowFlags set, Qt::WindowFlags clear);

    // Starts null; nothing in this header shows who assigns it.
    QxOption *m_option = nullptr;
    // Reads null once the manager is deleted elsewhere, so each use has to check it first; the
    // cookie jar below follows the same rule.
    QPointer<QNetworkAccessManager> m_networkManager;
    QPointer<QNetworkCookieJar> m_cookieJar;
    QString m_windowKey;
    // A QMap holds one value per key, so inserting a key that is already present replaces its old
    // value.
    QMap<QString, QString> m_valueMap;
    // Starts null, with m_closeConfirmed starting false.
    QxCallBackEvent *m_closeCallback = nullptr;
    bool m_closeConfirmed = false;
    // Guarded the same way, so loadingLabel can find no overlay and return null after it has been
    // deleted.
    QPointer<QxLoadingOverlay> m_overlay;
    QString m_downloadPath;
};

#endif // QXDIALOGBASE_H
