#ifndef QXBROWSERCONTROL_H
#define QXBROWSERCONTROL_H

#include <QVariant>
#include <QWebEngineView>

// The embeddable system browser control on Qt WebEngine: navigation, the document's URL, cookie
// string, saved HTML and script execution, a completed-navigation event and a new-window event.
// The engine answers document questions asynchronously; these calls wait for the answer (keeping
// the calling thread's events flowing) for a bounded time and give an invalid value when none
// came: nothing loaded, the control destroyed during the wait, or the time-out.
class QxBrowserControl final : public QWebEngineView
{
    Q_OBJECT
public:
    explicit QxBrowserControl(QWidget *parent = nullptr);

    void navigate(const QString &url);
    bool hasDocument() const;
    QString documentUrl() const;
    QVariant runScript(const QString &code);
    QString savedHtml();

    static constexpr int answerTimeoutMs = 30000;

signals:
    void navigateComplete(const QString &url);
    void newWindow(const QString &url);

private:
    class Page;
    template<typename Start>
    QVariant awaitAnswer(Start start);

    bool m_navigated = false;
};

#endif // QXBROWSERCONTROL_H
