/*
 * A frameless QWebEngineView. Its constructor wires together a page that records and hooks script
 * boxes, a request interceptor, a bridge, a dialog object, the root objects with their injected
 * script, and the forwarding of page signals to the dialog's signals. Closing takes two steps:
 * requestClose asks the page's onClose handlers through the bridge, and closeNow sets m_closing so
 * that closeEvent lets the close through, tells the registry to forget the window, and, with
 * WA_DeleteOnClose, the window is deleted.
 */
#include "webengine/webenginewindow.h"

#include "webengine/webenginebridge.h"
#include "webengine/webenginecloseevent.h"
#include "webengine/webenginedialog.h"
#include "webengine/webenginedialogs.h"

#include <QCloseEvent>
#include <QJsonArray>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <cstdio>

namespace {

// The page: console lines to standard error, hooked alert and confirm boxes.
class Page final : public QWebEnginePage
{
public:
    Page(QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent)
    {
    }
    // Set by the window just after construction; once the dialog is gone, boxes behave as on a
    // plain page.
    QPointer<WebEngineDialog> dialog;

protected:
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel level, const QString &message, int line, const QString &source) override
    {
        // The level is clamped to 0..2, so an out-of-range value prints as info or error.
        static const char *const names[] = {"info", "warning", "error"};
        std::fprintf(stderr, "%s:%d: %s: %s\n", qPrintable(source), line, names[qBound(0, int(level), 2)],
            qPrintable(message));
    }
    void javaScriptAlert(const QUrl &origin, const QString &message) override
    {
        if (dialog)
            dialog->noteAlert(message);
        // The text is recorded either way, but the box is shown only when the alert is not hooked.
        if (!dialog || !dialog->hookAlert())
            QWebEnginePage::javaScriptAlert(origin, message);
    }
    bool javaScriptConfirm(const QUrl &origin, const QString &message) override
    {
        if (dialog)
            dialog->noteConfirm(message);
        // A hooked confirm returns the stored answer without showing a box.
        if (dialog && dialog->hookConfirm())
            return dialog->confirmReturn();
        return QWebEnginePage::javaScriptConfirm(origin, message);
    }
};

// Refuses the window's requests whose URL holds one of its intercept texts.
class Interceptor final : public QWebEngineUrlRequestInterceptor
{
public:
    Interceptor(WebEngineDialog *dialog)
        : QWebEngineUrlRequestInterceptor(dialog)
        , m_dialog(dialog)
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        // The full URL text, query included, is matched against the intercept list.
        if (m_dialog->intercepts(info.requestUrl().toString()))
            info.block(true);
    }

private:
    WebEngineDialog *m_dialog;
};

} // namespace

WebEngineWindow::WebEngineWindow(
    const WebEngineSetup &setup, WebEngineDialogs *registry, const QString &key, const QUrl &url)
    : m_key(key)
    , m_registry(registry)
{
    // A closed window deletes itself, and its bridge and dialog go with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    resize(1024, 720);
    auto *page = new Page(QWebEngineProfile::defaultProfile(), this);
    setPage(page);
    // As on the default engine, the application's local pages may reach the network and the bridge.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    // Pages cannot open new windows with window.open.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);

    // The dialog must exist before the page and interceptor are given it, and the roots before
    // installScript, which builds its code from m_roots.
    m_bridge = new WebEngineBridge(page, url, this);
    m_dialog = new WebEngineDialog(this);
    page->dialog = m_dialog;
    page->setUrlRequestInterceptor(new Interceptor(m_dialog));

    WebEngineRoots roots = setup.rootFactory(this);
    for (const auto &root : roots) {
        // When a registry property is set, that property of every root is made to answer the
        // registry object.
        if (!setup.registryProperty.isEmpty())
            m_bridge->overrideProperty(root.second, setup.registryProperty, registry);
    }
    // The dialog object is added last, under the name pages use for it.
    roots << qMakePair(setup.windowObjectName, static_cast<QObject *>(m_dialog));
    m_roots = roots;
    installScript();
    // The injected code is rebuilt from the bridge each time its trust changes.
    connect(m_bridge, &WebEngineBridge::trustChanged, this, &WebEngineWindow::installScript);

    connect(page, &QWebEnginePage::titleChanged, m_dialog,
        [this](const QString &title) { emit m_dialog->onTitleChanged(m_dialog, title); });
    connect(page, &QWebEnginePage::urlChanged, m_dialog,
        [this](const QUrl &address) { emit m_dialog->onUrlChanged(m_dialog, address); });
    connect(
        page, &QWebEnginePage::loadStarted, m_dialog, [this]() { emit m_dialog->onLoadStarted(m_dialog); });
    connect(page, &QWebEnginePage::loadProgress, m_dialog,
        [this](int progress) { emit m_dialog->onLoadProgress(m_dialog, progress); });
    connect(page, &QWebEnginePage::loadFinished, m_dialog,
        [this](bool ok) { emit m_dialog->onLoadFinished(m_dialog, ok); });
    // A window.close() from the page also goes through the onClose handlers.
    connect(page, &QWebEnginePage::windowCloseRequested, this, &WebEngineWindow::requestClose);
    // Loading starts last, after the script and the signal forwarding are in place, so the first
    // load already has both.
    if (!url.isEmpty())
        setUrl(url);
}

void WebEngineWindow::installScript()
{
    static const QString name = QStringLiteral("corvanix-bridge");
    QWebEngineScriptCollection &scripts = page()->scripts();
    // Earlier versions are removed by name, so each document gets only one copy.
    for (const QWebEngineScript &old : scripts.findScripts(name))
        scripts.remove(old);
    QWebEngineScript script;
    script.setName(name);
    // Runs at document creation in the main world and the top frame only, so the page's own
    // scripts see the roots from the start.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(m_bridge->injectedScript(m_roots));
    scripts.insert(script);
}

void WebEngineWindow::closeNow()
{
    // Never reset, so any later close also goes through.
    m_closing = true;
    close();
}

void WebEngineWindow::requestClose()
{
    // A second request is dropped while the handlers of the first are still pending.
    if (m_asking)
        return;
    m_asking = true;
    // The page's handlers run asynchronously here: the window closes once they have all returned,
    // unless one of them called e.exit(false).
    auto *event = new WebEngineCloseEvent(this);
    // The window may be deleted before the handlers finish; the callback checks this guard first.
    QPointer<WebEngineWindow> self(this);
    // The target is the dialog's object number as the page knows it, read from the "$obj" field
    // that toPage returns.
    m_bridge->dispatch(
        m_bridge->toPage(QVariant::fromValue<QObject *>(m_dialog)).toObject().value("$obj").toInt(),
        QStringLiteral("onClose"),
        QJsonArray {m_bridge->toPage(QVariant::fromValue<QObject *>(m_dialog)),
            m_bridge->toPage(QVariant::fromValue<QObject *>(event))},
        [self, event]() {
            if (!self)
                return;
            self->m_asking = false;
            // closes is false when a handler vetoed; the window then stays open and a new request
            // can be made.
            const bool closes = event->closes();
            event->deleteLater();
            if (closes)
                self->closeNow();
        });
}

void WebEngineWindow::closeEvent(QCloseEvent *event)
{
    // Any close that does not come from closeNow, such as the window manager's button or a plain
    // close(), is turned into a request to the page.
    if (!m_closing) {
        event->ignore();
        requestClose();
        return;
    }
    // The registry pointer is guarded and may already be null.
    if (m_registry)
        m_registry->forget(this);
    QWebEngineView::closeEvent(event);
}
