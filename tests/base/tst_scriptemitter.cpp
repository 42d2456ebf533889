// Every script signal of every script object, enumerated from the meta-objects, with a handler
// that throws: each signal is made to fire the way the program fires it (a load, a reply, a click,
// a message from another process), and the program must live on and the next handler still run.
// A signal the table has no way to fire fails the test, so a new signal cannot go untested.

#include "pagefixture.h"
#include "peerprocess.h"
#include "websocketclients.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>
#include <QWebSettings>
#include <QWebView>
#include <functional>

namespace {

// The script objects, each named by the expression a page reaches it with.
struct ScriptObject
{
    QString name;
    QString expression;
};

// Classes of Qt itself raise their own signals (QObject::destroyed, QWebView::loadFinished, ...):
// the table covers the signals this program declares.
bool isOurs(const QMetaObject *meta)
{
    const QByteArray name(meta->className());
    return name.startsWith("Qx") || !(name.size() > 1 && name.at(0) == 'Q' && QChar(name.at(1)).isUpper());
}

// Calls a method of object by name with the given values, as a page script would, from C++:
// no script is running when the signal goes out.
bool invoke(QObject *object, const char *name, QVariantList values = {})
{
    if (!object)
        return false;
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != name || method.parameterCount() != values.size())
            continue;
        const QList<QByteArray> types = method.parameterTypes();
        QGenericArgument arguments[4];
        for (int k = 0; k < values.size(); ++k) {
            if (method.parameterType(k) != QMetaType::QVariant)
                values[k].convert(method.parameterType(k));
            arguments[k] = QGenericArgument(types.at(k).constData(),
                method.parameterType(k) == QMetaType::QVariant ? static_cast<const void *>(&values[k])
                                                               : values[k].constData());
        }
        return method.invoke(
            object, Qt::DirectConnection, arguments[0], arguments[1], arguments[2], arguments[3]);
    }
    return false;
}

} // namespace

class ScriptEmitterTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void throwingHandler_data();
    void throwingHandler();

private:
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
    }
    QObject *resolve(const QString &expression) const;
    // A fresh second window on second.html, opened by the main page.
    bool openSecond();
    QWebView *secondView() const;
    QWebView *nestedView() const;
    // A press and release in the middle of the element, as the user's mouse gives it.
    bool click(QWebView *view, const QString &selector);
    // Runs code in a view's document from the event loop, not from the caller's stack.
    void later(QWebView *view, const QString &code);
    using Trigger = std::function<void(QObject *object)>;
    QHash<QString, Trigger> triggers();

    QTemporaryDir m_root;
    PeerProcess m_server;
    quint16 m_port = 0;
    PageFixture *m_page = nullptr;
    bool m_withBrowser = false;
    QList<ScriptObject> m_objects;
    WebSocketClients m_sockets;
    quint16 m_socketPort = 0;
    int m_round = 0;
};

void ScriptEmitterTest::initTestCase()
{
    QWebSettings::globalSettings()->setAttribute(QWebSettings::PluginsEnabled, true);
    QCoreApplication::setLibraryPaths(
        QStringList {cvxtest::binDir() + QStringLiteral("/plugins")} + QCoreApplication::libraryPaths());
    const QMap<QString, QByteArray> files = {
        {"a.html", "<html><head><title>A</title></head><body><p>page a</p></body></html>"},
        {"second.html",
            "<html><head><title>Second</title></head><body style='margin:0'>"
            "<a id='link' href='/a.html' style='display:block;width:200px;height:60px'>link</a>"
            "<input id='file' type='file' style='display:block;width:200px;height:60px'>"
            "</body></html>"},
        {"blank.html", "<html><body><a id='blank' href='/a.html' target='_blank'>blank</a></body></html>"},
    };
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(m_root.filePath(it.key()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }
    QVERIFY(
        m_server.start("python3", {cvxtest::supportDir() + "/web_server.py", m_root.path()}, "listening"));
    m_port = m_server.readyLine().section(' ', 1).toUShort();
    QVERIFY(m_port > 0);
    QVERIFY(m_sockets.start());
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        m_socketPort = probe.serverPort();
    }

    m_withBrowser = QFileInfo::exists(cvxtest::binDir() + QStringLiteral("/plugins/libqiebridge.so"));
    m_page = new PageFixture;
    m_page->view()->show();
    QString html
        = QStringLiteral("<html><body style='margin:0'>"
                         "<embed id='v' type='application/x-corvanix-webkit2' width='400' height='300'>"
                         "<script>var hits = 0;</script></body></html>");
    QVERIFY(m_page->loadHtml(html, QUrl(url(QString()))));
    QVERIFY(m_page->waitFor("typeof document.getElementById('v').nav === 'function'"));
    if (m_withBrowser) {
        m_page->js(
            "var e = document.createElement('embed'); e.id = 'ie'; e.type = 'application/x-corvanix-ie';"
            "e.width = 320; e.height = 240; document.body.appendChild(e);");
        QVERIFY(m_page->waitFor("typeof document.getElementById('ie').nav === 'function'", 30000));
    }
    QVERIFY(openSecond());
    // A built-in box that a failing row leaves up must not stop the rows after it.
    auto *boxCloser = new QTimer(this);
    connect(boxCloser, &QTimer::timeout, []() {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    boxCloser->start(1000);

    // The root object and every object its properties lead to, the objects the factories hand
    // out, a second window's objects and both plug-ins' widgets.
    // (The main window's own dialog object is of the second window's class; its load events would
    // replace the page that holds the handlers.)
    m_objects << ScriptObject {"Corvanix", "Corvanix"};
    const QMetaObject *root = m_page->root()->metaObject();
    for (int i = root->propertyOffset(); i < root->propertyCount(); ++i) {
        const QString property = QString::fromLatin1(root->property(i).name());
        m_objects << ScriptObject {"Corvanix." + property, "Corvanix." + property};
    }
    m_objects << ScriptObject {"HTTP client",
        "window.client || (window.client = Corvanix.http.createClient())"}
              << ScriptObject {"WebSocket server",
                     QStringLiteral("window.hub || (window.hub = Corvanix.appliction.websocket(%1))")
                         .arg(m_socketPort)}
              << ScriptObject {"workbook", "window.book || (window.book = Corvanix.excel.createBook())"}
              << ScriptObject {"second window's dialog", "Corvanix.dialogs.get('second')"}
              << ScriptObject {"second window", "Corvanix.dialogs.get('second').getObject()"}
              << ScriptObject {"nested view", "document.getElementById('v')"}
              << ScriptObject {"nested bridge", "document.getElementById('v').getInvokeMe()"};
    if (m_withBrowser)
        m_objects << ScriptObject {"browser widget", "document.getElementById('ie')"}
                  << ScriptObject {"browser control", "document.getElementById('ie').getObject()"};
}

void ScriptEmitterTest::cleanupTestCase()
{
    delete m_page;
}

QObject *ScriptEmitterTest::resolve(const QString &expression) const
{
    const QVariant value = m_page->js(expression);
    if (QObject *object = value.value<QObject *>())
        return object;
    // A page plug-in's element answers as an element, not as its widget: the widget is the one
    // child of the view of its class (the page embeds one of each), and what its methods return
    // are its children.
    if (!expression.startsWith(QLatin1String("document.getElementById(")))
        return nullptr;
    auto find = [this](QObject *in, const char *name) -> QObject * {
        for (QObject *child : in->findChildren<QObject *>()) {
            if (qstrcmp(child->metaObject()->className(), name) == 0)
                return child;
        }
        return nullptr;
    };
    const bool browser = expression.contains("'ie'");
    QObject *widget = find(m_page->view(), browser ? "QxWebBrowser" : "QxWebView");
    if (!widget || !expression.contains(QLatin1String(").")))
        return widget;
    return find(widget, browser ? "QxBrowserControl" : "InvokeMe");
}

bool ScriptEmitterTest::openSecond()
{
    if (QObject *old = resolve("Corvanix.dialogs.get('second')")) {
        invoke(old, "slCallbackClose");
        invoke(old, "close");
        if (!QTest::qWaitFor([this]() { return !resolve("Corvanix.dialogs.get('second')"); }, 5000))
            return false;
    }
    m_page->js(QStringLiteral("var second = Corvanix.dialogs.add('second', '%1'); second.show();")
                   .arg(url("second.html")));
    QWebView *view = secondView();
    if (!view)
        return false;
    return QTest::qWaitFor(
        [view]() { return !view->page()->mainFrame()->findFirstElement("#file").isNull(); }, 15000);
}

QWebView *ScriptEmitterTest::secondView() const
{
    return qobject_cast<QWebView *>(
        resolve("Corvanix.dialogs.get('second') && Corvanix.dialogs.get('second').getObject()"));
}

QWebView *ScriptEmitterTest::nestedView() const
{
    return qobject_cast<QWebView *>(resolve("document.getElementById('v')"));
}

bool ScriptEmitterTest::click(QWebView *view, const QString &selector)
{
    if (!view)
        return false;
    const QWebElement element = view->page()->mainFrame()->findFirstElement(selector);
    if (element.isNull())
        return false;
    const QPoint at = element.geometry().center();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

void ScriptEmitterTest::later(QWebView *view, const QString &code)
{
    view->page()->mainFrame()->evaluateJavaScript(
        QStringLiteral("setTimeout(function () { %1 }, 0)").arg(code));
}

QHash<QString, ScriptEmitterTest::Trigger> ScriptEmitterTest::triggers()
{
    const QString next = QString::number(++m_round);
    auto call = [](const char *method, const QVariantList &values = {}) {
        return [=](QObject *object) { QVERIFY(invoke(object, method, values)); };
    };
    // A window's load, title and URL events: navigation of its page.
    const Trigger navigateSecond
        = [this, next](QObject *dialog) { QVERIFY(invoke(dialog, "setUrl", {url("a.html?" + next)})); };
    const Trigger navigateNested = [this, next](QObject *view) {
        QVERIFY(invoke(view, "html", {QVariant("<title>T" + next + "</title>"), url("x")}));
    };
    const Trigger navNested
        = [this, next](QObject *view) { QVERIFY(invoke(view, "nav", {url("a.html?" + next)})); };
    // Another process's copy-data message to the second window, the way the X server delivers it.
    const Trigger copyData = [this](QObject *) {
        QWebView *view = secondView();
        QVERIFY(view);
        QVERIFY(invoke(resolve("Corvanix.appliction"), "sendCopyData", {int(view->winId()), "data"}));
    };
    const Trigger closeWindow = [this](QObject *) {
        QWebView *view = secondView();
        QVERIFY(view);
        view->close();
    };
    const Trigger download = [this](QObject *dialog) {
        QVERIFY(invoke(dialog, "setDownloadPath", {m_root.path()}));
        QVERIFY(invoke(dialog, "setUrl", {url("file?size=300000&name=x.bin&ms=300")}));
    };
    const Trigger fetch
        = [this](QObject *client) { QVERIFY(invoke(client, "asynGet", {url("file?size=300000&ms=300")})); };
    const Trigger browse = [this, next](QObject *) {
        QVERIFY(invoke(resolve("document.getElementById('ie')"), "nav", {QVariant(url("a.html?" + next))}));
    };
    // A target=_blank link clicked inside the browser widget's document.
    const Trigger openFromBrowser = [this](QObject *) {
        QObject *browser = resolve("document.getElementById('ie')");
        QVERIFY(invoke(browser, "nav", {QVariant(url("blank.html"))}));
        // Clicked once the document holds the link, not merely once its address is known.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_page->js("document.getElementById('ie').html()").toString().contains("id=\"blank\""), 30000);
        QVERIFY(invoke(browser, "eval", {QVariant("document.getElementById('blank').click()")}));
    };

    return {
        // A window's dialog object (the second window's, whose page the main page watches).
        {"QxDialogBase::onLinkClicked", [this](QObject *) { QVERIFY(click(secondView(), "#link")); }},
        {"QxDialogBase::onStatusBarMessage",
            [this](QObject *) { later(secondView(), "window.status = 'busy';"); }},
        {"QxDialogBase::onTitleChanged", navigateSecond},
        {"QxDialogBase::onUrlChanged", navigateSecond},
        {"QxDialogBase::onLoadStarted", navigateSecond},
        {"QxDialogBase::onLoadProgress", navigateSecond},
        {"QxDialogBase::onLoadFinished", navigateSecond},
        {"QxDialogBase::onMessage", call("postMessage", {"cmd", "m"})},
        {"QxDialogBase::onCopyDataWinProc", copyData},
        {"QxDialogBase::onFinished",
            [this](QObject *) {
                later(secondView(), "var x = new XMLHttpRequest(); x.open('GET', '/a.html'); x.send();");
            }},
        {"QxDialogBase::onAlert", [this](QObject *) { later(secondView(), "alert('a');"); }},
        {"QxDialogBase::onConfirm", [this](QObject *) { later(secondView(), "confirm('c');"); }},
        {"QxDialogBase::onChooseFile", [this](QObject *) { QVERIFY(click(secondView(), "#file")); }},
        {"QxDialogBase::onClose", closeWindow},
        {"QxDialogBase::callbackCloseEvent", closeWindow},
        {"QxDialogBase::callbackInsertIntercept", call("insertIntercept", {"/ads/"})},
        {"QxDialogBase::callbackRemoveIntercept", call("removeIntercept", {"/ads/"})},
        {"QxDialogBase::callbackClearIntercept", call("clearIntercept")},
        {"QxDialogBase::onTrayIconTrigger", call("trayIconTrigger")},
        {"QxDialogBase::onTrayIconDoubleClick", call("trayIconDoubleClick")},
        {"QxDialogBase::onTrayIconMenuShowWindow", call("trayIconMenuShowWindow")},
        {"QxDialogBase::onTrayIconMenuQuit", call("trayIconMenuQuit")},
        {"QxDialogBase::setTrayVisibleEvent", call("setTrayVisible", {false})},
        {"QxDialogBase::setTrayIconEvent", call("setTrayIcon", {"/no/icon.png"})},
        {"QxDialogBase::setTrayToolTipEvent", call("setTrayToolTip", {"tip"})},
        {"QxDialogBase::showTrayMessageEvent", call("showTrayMessage", {"t", "m", 10})},
        {"QxDialogBase::setTrayMenuTextsEvent", call("setTrayMenuTexts", {"Show", "Quit"})},
        {"QxDialogBase::onDownloadProgress", download},
        {"QxDialogBase::onDownloadFinished", download},
        // The window itself, which a dialog object's getObject() hands out.
        {"QxWebWindow::onCopyDataWinProc", copyData},
        {"QxWebWindow::onCloseEvent", closeWindow},
        // Factory objects.
        {"CurlClient::onProgress", fetch},
        {"CurlClient::onCallback", fetch},
        {"QxWebSocket::onRecv",
            [this](QObject *) {
                m_sockets.command(QStringLiteral("open c%1 %2").arg(m_round).arg(m_socketPort));
                QVERIFY(!m_sockets.waitFor("open", QStringLiteral("c%1").arg(m_round)).isEmpty());
                m_sockets.command(QStringLiteral("send c%1 hello").arg(m_round));
            }},
        // The nested view.
        {"QxWebView::onLinkClicked",
            [this](QObject *view) {
                QVERIFY(invoke(view, "nav", {url("second.html")}));
                QTRY_VERIFY_WITH_TIMEOUT(
                    !nestedView()->page()->mainFrame()->findFirstElement("#link").isNull(), 15000);
                QVERIFY(click(nestedView(), "#link"));
            }},
        {"QxWebView::onStatusBarMessage",
            [this](QObject *) { later(nestedView(), "window.status = 'busy';"); }},
        {"QxWebView::onTitleChanged", navigateNested},
        {"QxWebView::onUrlChanged", navNested},
        {"QxWebView::onLoadStarted", navigateNested},
        {"QxWebView::onLoadProgress", navigateNested},
        {"QxWebView::onLoadFinished", navigateNested},
        // The icon comes from the engine's icon database, which tests do not keep: its handler
        // runs as the engine would run it.
        {"QxWebView::onIconChanged", call("slIconChanged")},
        {"QxWebView::onFinished", navNested},
        {"QxWebView::onMessage", call("postMessage", {"cmd", "m"})},
        {"QxWebView::onAlert", [this](QObject *) { later(nestedView(), "alert('a');"); }},
        {"QxWebView::onConfirm", [this](QObject *) { later(nestedView(), "confirm('c');"); }},
        {"QxWebView::onChooseFile",
            [this](QObject *view) {
                QVERIFY(invoke(view, "nav", {url("second.html")}));
                QTRY_VERIFY_WITH_TIMEOUT(
                    !nestedView()->page()->mainFrame()->findFirstElement("#file").isNull(), 15000);
                QVERIFY(click(nestedView(), "#file"));
            }},
        // The browser widget and its control.
        {"QxWebBrowser::onLoadFinished", browse},
        {"QxWebBrowser::onLinkClicked", openFromBrowser},
        {"QxBrowserControl::navigateComplete", browse},
        {"QxBrowserControl::newWindow", openFromBrowser},
    };
}

void ScriptEmitterTest::throwingHandler_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("key");

    for (const ScriptObject &object : qAsConst(m_objects)) {
        QObject *instance = resolve(object.expression);
        QVERIFY2(instance, qPrintable(object.name + " is not reachable"));
        for (const QMetaObject *meta = instance->metaObject(); meta && isOurs(meta);
             meta = meta->superClass()) {
            for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
                const QMetaMethod method = meta->method(i);
                if (method.methodType() != QMetaMethod::Signal)
                    continue;
                const QString signature = QString::fromLatin1(method.methodSignature());
                QTest::addRow("%s.%s", qPrintable(object.name), method.name().constData())
                    << object.expression << signature
                    << QString::fromLatin1(meta->className()) + "::" + QString::fromLatin1(method.name());
            }
        }
    }
}

void ScriptEmitterTest::throwingHandler()
{
    QFETCH(QString, expression);
    QFETCH(QString, signature);
    QFETCH(QString, key);

    static const QSet<QString> neverRaised
        = {"QxWebBrowser::onStatusBarMessage", "QxWebBrowser::onTitleChanged", "QxWebBrowser::onUrlChanged",
            "QxWebBrowser::onLoadStarted", "QxWebBrowser::onLoadProgress"};
    if (neverRaised.contains(key))
        QSKIP("the browser widget declares this signal for the page's sake but never raises it");

    const QHash<QString, Trigger> table = triggers();
    QVERIFY2(table.contains(key), qPrintable("no way to fire " + key + ": add one to the table"));
    if (expression.contains("dialogs.get('second')"))
        QVERIFY(openSecond());
    QObject *object = resolve(expression);
    QVERIFY(object);

    // The first handler answers dialogs without a box, the second throws, the third counts.
    m_page->js(QStringLiteral(
        "hits = 0; var target = %1; var signal = target['%2'];"
        "var quiet = function (s, e) { if (e && typeof e.system === 'function') e.system(false); };"
        "var thrower = function () { throw new Error('a handler that throws'); };"
        "var counter = function () { ++hits; };"
        "signal.connect(quiet); signal.connect(thrower); signal.connect(counter);")
                   .arg(expression, signature));
    table.value(key)(object);
    // Generous: the browser engine's own processes answer slowly on a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(m_page->js("hits > 0").toBool(), 30000);
    QCOMPARE(m_page->js("1 + 1").toInt(), 2);
    m_page->js("try { signal.disconnect(quiet); signal.disconnect(thrower); signal.disconnect(counter); }"
               "catch (e) {}");
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ScriptEmitterTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scriptemitter.moc"
