#ifndef QXWEBPAGE_H
#define QXWEBPAGE_H

#include "base/cvxglobal.h"

#include <QWebPage>

class QxCallBackEvent;

// The page of every window: alerts, confirmations and file choosers can be hooked or offered to
// scripts first; the user agent and a script run before each navigation are set by scripts.
class QxWebPage final : public QWebPage
{
    Q_OBJECT
public:
    explicit QxWebPage(QObject *parent = nullptr);

    void setUserAgent(const QString &userAgent) { m_userAgent = userAgent; }
    QString storedUserAgent() const { return m_userAgent; }
    QString effectiveUserAgent() const;
    Q_INVOKABLE void setInjectScript(const QString &script) { m_injectScript = script; }
    void setHookAlert(bool hook) { m_hookAlert = hook; }
    QString alertMsg() const { return m_alertMsg; }
    void setHookConfirm(bool hook) { m_hookConfirm = hook; }
    void setConfirmReturn(bool result, const QString &msg)
    {
        m_confirmReturn = result;
        m_confirmReturnMsg = msg;
    }
    QString confirmMsg() const { return m_confirmMsg; }
    void setHookChooseFile(bool hook, const QString &filePath)
    {
        m_hookChooseFile = hook;
        m_chooseFilePath = filePath;
    }
    QxCallBackEvent *callback() const { return m_callback; }
    // "log", "warning", "error", "debug" or "info", as console lines name them.
    static QString levelName(MessageLevel level);

signals:
    void onAlert(QWebFrame *frame, QxCallBackEvent *callback, const QString &msg);
    void onConfirm(QWebFrame *frame, QxCallBackEvent *callback, const QString &msg);
    void onChooseFile(QWebFrame *frame, QxCallBackEvent *callback, const QString &oldFile);

protected:
    bool acceptNavigationRequest(
        QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;
    QString chooseFile(QWebFrame *parentFrame, const QString &suggestedFile) override;
    void javaScriptAlert(QWebFrame *originatingFrame, const QString &msg) override;
    bool javaScriptConfirm(QWebFrame *originatingFrame, const QString &msg) override;
    QString userAgentForUrl(const QUrl &url) const override;

private:
    QString m_userAgent;
    QString m_injectScript;
    bool m_hookAlert = false;
    QString m_alertMsg;
    bool m_hookConfirm = false;
    bool m_confirmReturn = false;
    QString m_confirmReturnMsg;
    QString m_confirmMsg;
    bool m_hookChooseFile = false;
    QString m_chooseFilePath;
    QxCallBackEvent *m_callback;
};

#endif // QXWEBPAGE_H
