#include "qxbrowsercontrol.h"

#include "base/qxresponsivewait.h"
#include "base/qxscriptemitter.h"
#include "qxbrowsersession.h"
#include "qxnewwindowpage.h"

#include <QPointer>
#include <QTimer>
#include <QWebEngineSettings>
#include <memory>

class QxBrowserControl::Page final : public QWebEnginePage
{
public:
    Page(QWebEngineProfile *profile, QxBrowserControl *control)
        : QWebEnginePage(profile, control)
        , m_control(control)
    {
    }

protected:
    QWebEnginePage *createWindow(WebWindowType) override
    {
        auto *page = new QxNewWindowPage(profile(), this);
        QPointer<QxBrowserControl> control(m_control);
        connect(page, &QxNewWindowPage::requested, m_control, [control](const QString &url) {
            QxScriptEmitter::relay(control.data(), &QxBrowserControl::newWindow, url);
        });
        return page;
    }

    // Script errors and dialogs of the hosted document stay silent, as the control's silent mode.
    void javaScriptAlert(const QUrl &, const QString &) override { }
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override
    {
        return false;
    }
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override
    {
    }

private:
    QxBrowserControl *m_control;
};

QxBrowserControl::QxBrowserControl(QWidget *parent)
    : QWebEngineView(parent)
{
    setPage(new Page(QxBrowserSession::instance()->profile(), this));
    // The hosted documents are web content: they get no plug-ins of the engine (ours never reach
    // this engine at all).
    page()->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    // Both events are script signals too: scripts reach the control through the widget's getObject().
    connect(this, &QWebEngineView::loadFinished, this,
        [this]() { QxScriptEmitter::relay(this, &QxBrowserControl::navigateComplete, documentUrl()); });
}

void QxBrowserControl::navigate(const QString &url)
{
    m_navigated = true;
    load(QUrl(url, QUrl::TolerantMode));
}

bool QxBrowserControl::hasDocument() const
{
    return m_navigated && !url().isEmpty();
}

QString QxBrowserControl::documentUrl() const
{
    return hasDocument() ? url().toString() : QString();
}

template<typename Start>
QVariant QxBrowserControl::awaitAnswer(Start start)
{
    if (!hasDocument())
        return QVariant();
    // The answer may come after the wait gave up, or after this control is gone: it lands in
    // state the callback shares, never in this frame or this object.
    struct Answer
    {
        bool done = false;
        QVariant value;
        QAbstractEventDispatcher *dispatcher = nullptr;
    };
    auto answer = std::make_shared<Answer>();
    answer->dispatcher = QxResponsiveWait::currentDispatcher();
    start([answer](const QVariant &value) {
        answer->value = value;
        answer->done = true;
        QxResponsiveWait::wake(answer->dispatcher);
    });
    const QPointer<QxBrowserControl> self(this);
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, [&timedOut, answer]() {
        timedOut = true;
        QxResponsiveWait::wake(answer->dispatcher);
    });
    deadline.start(answerTimeoutMs);
    // Removing the element destroys the control: that ends the wait at once.
    const QMetaObject::Connection gone
        = connect(this, &QObject::destroyed, [answer]() { QxResponsiveWait::wake(answer->dispatcher); });
    QxResponsiveWait::processUntil([&]() { return answer->done || timedOut || !self; });
    if (!self)
        return QVariant();
    disconnect(gone);
    return answer->done ? answer->value : QVariant();
}

QVariant QxBrowserControl::runScript(const QString &code)
{
    QWebEnginePage *target = page();
    return awaitAnswer([target, code](auto reply) {
        target->runJavaScript(code, [reply](const QVariant &value) { reply(value); });
    });
}

QString QxBrowserControl::savedHtml()
{
    QWebEnginePage *target = page();
    return awaitAnswer([target](auto reply) {
        target->toHtml([reply](const QString &html) { reply(html); });
    }).toString();
}
