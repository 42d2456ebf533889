/*
 * Declares the nested view: signals that tell the outer page of page events and dialogs, the slots
 * its script can call, and the weak pointers through which the view reaches its page, main frame,
 * network manager, jar, overlay and bridge.
 */
#ifndef QXWEBVIEW_H
#define QXWEBVIEW_H

#include "windows/qxpagecookies.h"

#include <QMap>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWebElement>
#include <QWebView>

class InvokeMe;
class QCustomCookieJar;
class QNetworkAccessManager;
class QNetworkReply;
class QWebFrame;
class QWebPageCustom;
class QxLoadingOverlay;

// A complete web view inside an outer page, remote-controlled by the outer page's script: its own
// page, network manager, cookie jar, proxy and cache; injected scripts; hooks for the nested
// page's dialogs; pictures; and the bridge object "InvokeMe" in every document it loads. Link
// clicks are never followed by the view itself: it raises onLinkClicked and the outer page decides.
class QxWebView final : public QWebView
{
    Q_OBJECT
public:
    // Builds the page, turns on the listed web features, sets up the network and loads the start
    // page, in that order.
    explicit QxWebView(QWidget *parent = nullptr);
    ~QxWebView() override;

signals:
    void onLinkClicked(QObject *sender, const QUrl &url);
    void onStatusBarMessage(QObject *sender, const QString &text);
    void onTitleChanged(QObject *sender, const QString &title);
    void onUrlChanged(QObject *sender, const QUrl &url);
    void onLoadStarted(QObject *sender);
    void onLoadProgress(QObject *sender, int progress);
    void onLoadFinished(QObject *sender, bool ok);
    void onIconChanged(QObject *sender, const QString &base64);
    void onFinished(QObject *sender, const QString &url, int statusCode, const QString &errorString);
    // Raised by postMessage, whether it is called on the view or on the bridge object.
    void onMessage(QObject *sender, const QVariant &cmd, const QVariant &message);
    void onAlert(QObject *sender, QObject *e, const QString &msg);
    void onConfirm(QObject *sender, QObject *e, const QString &msg);
    void onChooseFile(QObject *sender, QObject *e, const QString &oldFile);

public slots:
    // The constructor calls it; the slots that use the network manager depend on it having run.
    void initializeNetwork();
    void clearMemory();
    QVariant eval(const QVariant &code);
    QString html(const QVariant &content, const QString &url);
    QString html(const QVariant &content);
    QString html();
    // Depends on the element and frame recorded by the last mouse press.
    void autoNav(const QString &strUrl);
    void nav(const QString &strUrl);
    void postMessage(const QVariant &cmd, const QVariant &message);
    void postMessage(const QVariant &cmd);
    void disableImage(bool disable);
    void disablePlugin(bool disable);
    void disableJavascript(bool disable);
    void disableDiskCache(bool disable);
    // False unless the URL's body was in the disk cache and the file was written completely.
    bool saveAsCache(const QString &url, const QString &fileName);
    void setCookiePath(const QString &cookiePath);
    void setStoragePath(const QString &storagePath);
    void setUserAgent(const QString &userAgent);
    void setHookAlert(bool isHook);
    QString getAlertMsg();
    void setHookConfirm(bool isHook);
    void setConfirmReturn(bool result, const QString &msg);
    void setConfirmReturn(bool result);
    QString getConfirmMsg();
    void setHookChooseFile(bool isHook, const QString &filePath);
    // The cookie slots act on the jar installed by setCookiePath and on the URL shown at the time
    // of the call.
    QString getCookie(const QString &name, const QString &domain);
    QString getCookie(const QString &name);
    QString getCookie();
    void setCookie(const QString &key, const QString &vaule, const QString &domain);
    void setCookie(const QString &key, const QString &vaule);
    void setCookieString(const QString &cookieString, const QString &domain);
    void setCookieString(const QString &cookieString);
    void deleteCookie(const QString &name, const QString &domain);
    void deleteCookie(const QString &name);
    void clearCookie(const QString &domain);
    void clearCookie();
    // The capture slots return the string that QxCapture produces; values left out are passed as
    // 0.
    QString screenshot(int x, int y, int width, int height);
    QString screenshot(int x, int y, int width);
    QString screenshot(int x, int y);
    QString screenshot(int x);
    QString screenshot();
    QString elementshot(const QString &selectorQuery, int x, int y, int width, int height);
    QString elementshot(const QString &selectorQuery, int x, int y, int width);
    QString elementshot(const QString &selectorQuery, int x, int y);
    QString elementshot(const QString &selectorQuery, int x);
    QString elementshot(const QString &selectorQuery);
    QString elementgrab(int x, int y);
    void noProxy();
    void httpProxy(const QString &proxyip, int port);
    void httpProxy(const QString &proxyip);
    void socks5Proxy(const QString &hostName, int port, const QString &username, const QString &password);
    void setLoadingVisible(bool visible, const QString &path, int width, int height);
    void setLoadingVisible(bool visible, const QString &path, int width);
    void setLoadingVisible(bool visible, const QString &path);
    void setLoadingVisible(bool visible);
    // setupJsAPIObject and uninstJsAPIObject pair up: the first only acts after the second has
    // removed the bridge.
    void setupJsAPIObject();
    void uninstJsAPIObject();
    // Scripts are keyed: inserting an existing key replaces its script in both copies.
    void insertScript(const QString &key, const QString &script);
    void removeScript(const QString &key);
    void clearScript();
    int getStatusCode();
    QString getErrorString();
    void printPreview();
    QObject *getInvokeMe();

protected:
    // Records the pressed frame and element before the base handling.
    void mousePressEvent(QMouseEvent *event) override;

private slots:
    void slIconChanged();
    void slReplyFinished(QNetworkReply *reply);
    void slWindowObjectCleared();

private:
    void runScriptsAndInstallBridge();
    // Never stored: each cookie slot takes a new one.
    QxPageCookies pageCookies() const;

    // Weak pointers, each of which becomes null when its object goes; many slots check them before
    // use.
    QPointer<QWebFrame> m_mainFrame;
    QPointer<QWebPageCustom> m_page;
    QPointer<QNetworkAccessManager> m_manager;
    QPointer<QCustomCookieJar> m_jar;
    QPointer<QxLoadingOverlay> m_overlay;
    // Null after uninstJsAPIObject until setupJsAPIObject makes a new bridge.
    QPointer<InvokeMe> m_invokeMe;
    // The view's copy of the scripts, run whenever the main frame's window object is cleared; the
    // page keeps the second copy.
    QMap<QString, QString> m_scripts;
    // Element and frame of the last mouse press, read by autoNav, which moves m_lastFrame outwards
    // while it searches.
    QWebElement m_lastElement;
    QPointer<QWebFrame> m_lastFrame;
    // Values from the last finished reply: 0 and empty until one finishes.
    int m_statusCode = 0;
    QString m_errorString;
};

#endif // QXWEBVIEW_H
