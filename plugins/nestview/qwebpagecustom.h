#ifndef QWEBPAGECUSTOM_H
#define QWEBPAGECUSTOM_H

#include <QMap>
#include <QWebPage>

class QxCallBackEvent;

// The nested view's page: its user agent, scripts run before every navigation, and hooks for
// alerts, confirmations and file choosers that the outer page answers.
class QWebPageCustom final : public QWebPage
{
    Q_OBJECT
public:
    explicit QWebPageCustom(QObject *parent = nullptr);

    void setUserAgent(const QString &userAgent) { m_userAgent = userAgent; }
    void setHookAlert(bool hook) { m_hookAlert = hook; }
    QString alertMsg() const { return m_alertMsg; }
    void setHookConfirm(bool hook) { m_hookConfirm = hook; }
    void setConfirmReturn(bool result, const QString &msg)
    {
        m_confirmReturn = result;
        m_confirmMatch = msg;
    }
    QString confirmMsg() const { return m_confirmMsg; }
    void setHookChooseFile(bool hook, const QString &filePath)
    {
        m_hookChooseFile = hook;
        m_chooseFilePath = filePath;
    }
    void insertScript(const QString &key, const QString &script) { m_scripts.insert(key, script); }
    void removeScript(const QString &key) { m_scripts.remove(key); }
    void clearScript() { m_scripts.clear(); }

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
    bool m_hookAlert = false;
    QString m_alertMsg;
    bool m_hookConfirm = false;
    bool m_confirmReturn = false;
    QString m_confirmMatch; // kept as given; a hooked confirm answers whatever its text
    QString m_confirmMsg;
    bool m_hookChooseFile = false;
    QString m_chooseFilePath;
    QMap<QString, QString> m_scripts;
    QxCallBackEvent *m_callback;
};

#endif // QWEBPAGECUSTOM_H
