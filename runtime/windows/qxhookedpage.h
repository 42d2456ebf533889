#ifndef QXHOOKEDPAGE_H
#define QXHOOKEDPAGE_H

#include "base/cvxglobal.h"

#include <QPointer>
#include <QWebPage>

class QxCallBackEvent;

// A page whose alerts, confirmations and file choosers can be hooked (answered without a box) or
// offered to scripts first through the signals; a handler clears the callback's "system" flag to
// answer in place of the built-in box. Shared by the windows' pages and the nested view's, which
// also share the navigation rule: an untrusted document opens no local document.
class CVX_EXPORT QxHookedPage : public QWebPage
{
    Q_OBJECT
public:
    explicit QxHookedPage(QObject *parent = nullptr);

    // While one lives, the page's navigations are the application's own (setUrl, setHtml, a nested
    // view's nav): they may open local documents whatever document the page shows. The engine asks
    // about a load inside the call that starts it, so the scope spans exactly that call.
    class CVX_EXPORT ApplicationLoad
    {
    public:
        explicit ApplicationLoad(QWebPage *page);
        ~ApplicationLoad();
        ApplicationLoad(const ApplicationLoad &) = delete;
        ApplicationLoad &operator=(const ApplicationLoad &) = delete;

    private:
        QPointer<QxHookedPage> m_page;
        bool m_previous = false;
    };

    void setHookAlert(bool hook) { m_hookAlert = hook; }
    QString alertMsg() const { return m_alertMsg; }
    void setHookConfirm(bool hook) { m_hookConfirm = hook; }
    // The message is kept as given: a hooked confirmation answers whatever its text.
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

private:
    bool m_hookAlert = false;
    QString m_alertMsg;
    bool m_hookConfirm = false;
    bool m_confirmReturn = false;
    QString m_confirmReturnMsg;
    QString m_confirmMsg;
    bool m_hookChooseFile = false;
    QString m_chooseFilePath;
    QxCallBackEvent *m_callback;
    bool m_applicationLoad = false;
};

#endif // QXHOOKEDPAGE_H
