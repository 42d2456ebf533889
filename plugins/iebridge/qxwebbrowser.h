#ifndef QXWEBBROWSER_H
#define QXWEBBROWSER_H

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWidget>

class QxBrowserControl;

// The widget of an "application/x-corvanix-ie" element and its script object: a browser control
// steered by the outer page (navigate, history, the document's URL, HTML and cookies, script),
// whose own dialogs and new windows are suppressed.
class QxWebBrowser final : public QWidget
{
    Q_OBJECT
public:
    QxWebBrowser();

    // Longest saved HTML returned, in bytes (10 MiB less one).
    static constexpr int htmlLimit = 10485759;
    // Widest and tallest the widget gets, in pixels, however large its element is laid out.
    static constexpr int maximumSide = 8192;

signals:
    void onLinkClicked(QObject *sender, const QUrl &url);
    void onStatusBarMessage(QObject *sender, const QString &text);
    void onTitleChanged(QObject *sender, const QString &title);
    void onUrlChanged(QObject *sender, const QUrl &url);
    void onLoadStarted(QObject *sender);
    void onLoadProgress(QObject *sender, int progress);
    void onLoadFinished(QObject *sender, bool ok);

public slots:
    void slLinkClicked(QString url, int flags, QString targetFrameName, QVariant &postData, QString headers,
        bool &processed);
    void slNewWindow(QString url, int flags, QString targetFrameName, QVariant &postData, QString headers,
        bool &processed);
    void slDownloadComplete();
    void slLoadFinished(QString s);
    QString getUserAgent();
    void setUserAgent(QString userAgent);
    QString getCookie(QString name = QString(), QString url = QString());
    QString getIeCookie(QString url = QString());
    QVariant eval(QVariant code);
    QString getURL();
    QString html(QVariant content = QVariant(), QVariant url = QVariant());
    void autoNav(QVariant strUrl);
    void nav(QVariant strUrl);
    QObject *getObject();
    void stop();
    void goBack();
    void goForward();

private:
    void reportNewWindow(const QString &url);

    QPointer<QxBrowserControl> m_control;
};

#endif // QXWEBBROWSER_H
