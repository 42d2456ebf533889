// What a hostile web page can reach from a real window: it is served by a loopback web server the
// test starts, opened by the application's own page with CorvanixMe.setUrl, and tries every way
// the engine offers to get the native objects, the page plug-ins or local documents. The same
// moves made by a trusted document show that each way works when it is allowed.

#include "pagefixture.h"
#include "peerprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebFrame>
#include <QWebSettings>
#include <QWebView>

// Pages served over HTTP stand for the web. Files opened as file URLs stand for trusted local
// documents. Each test builds its pages on disk and then loads them.
class UntrustedPagesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void localDocumentsOutOfReach_data();
    void localDocumentsOutOfReach();
    void pluginsOnlyForTrustedDocuments_data();
    void pluginsOnlyForTrustedDocuments();
    void pluginsNotForFramesOfTrustedPages();
    void nestedWebContentGetsNoFurtherReach();

private:
    QString web(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
    }
    QString localUrl(const QString &name) const
    {
        return QUrl::fromLocalFile(m_local.filePath(name)).toString();
    }
    // A page running script, with LOCAL, QRC and WEB named for it and received messages in "leak".
    QByteArray attackPage(const QString &script, const QString &head = QString()) const;
    bool writeFile(const QString &path, const QByteArray &content) const;
    // The application's own page sends the window to the hostile page; true once it has loaded.
    bool openHostile(PageFixture &page, const QString &path);
    // True when, within a bounded wait, the window shows a local or empty document, the page has
    // the native objects, or a local document's words reached the page.
    bool reachedLocal(PageFixture &page, int timeoutMs);

    QTemporaryDir m_web;
    // Reachable only as file URLs. It holds the secret, the local document, the application page
    // and the trusted attack pages.
    QTemporaryDir m_local;
    PeerProcess m_server;
    quint16 m_port = 0;
};

void UntrustedPagesTest::initTestCase()
{
    // As the program's start-up does: pages consult their plug-in factories.
    QWebSettings::globalSettings()->setAttribute(QWebSettings::PluginsEnabled, true);
    QCoreApplication::setLibraryPaths(
        QStringList {cvxtest::binDir() + QStringLiteral("/plugins")} + QCoreApplication::libraryPaths());
    QVERIFY(m_server.start("python3", {cvxtest::supportDir() + "/web_server.py", m_web.path()}, "listening"));
    m_port = m_server.readyLine().section(' ', 1).toUShort();
    QVERIFY(m_port > 0);
    // A local file whose words must never reach a web page.
    QVERIFY(writeFile(m_local.filePath("secret.txt"), "local secret"));
    // The local document tells whoever framed or opened it what it sees and what it could read.
    const QByteArray local = "<html><head><title>local</title></head><body><script>\n"
                             "var words = 'local ' + typeof window.Corvanix;\n"
                             "try { var x = new XMLHttpRequest(); x.open('GET', '"
        + localUrl("secret.txt").toUtf8()
        + "', false); x.send(); words += ' ' + x.responseText; } catch (e) {}\n"
          "try { top.postMessage(words, '*'); } catch (e) {}\n"
          "try { if (window.opener) opener.postMessage(words, '*'); } catch (e) {}\n"
          "</script></body></html>";
    QVERIFY(writeFile(m_local.filePath("local.html"), local));
}

// True only when every byte was written. Truncate makes rewriting a name replace the old content.
bool UntrustedPagesTest::writeFile(const QString &path, const QByteArray &content) const
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray UntrustedPagesTest::attackPage(const QString &script, const QString &head) const
{
    // The head text goes into <head>, which is where the meta refresh rows put theirs. The
    // multi-argument arg fills %1 to %4 in one pass, so a "%" inside the inserted script or head
    // is not read again as a placeholder.
    return QStringLiteral("<html><head>%1</head><body><p>a page of the web</p><script>\n"
                          "var LOCAL = '%2', QRC = 'qrc:/untrusted/local.html', WEB = '%3';\n"
                          "window.leak = [];\n"
                          "window.addEventListener('message', function (e) { leak.push(String(e.data)); });\n"
                          "%4\n</script></body></html>")
        .arg(head, localUrl("local.html"), web(QString()), script)
        .toUtf8();
}

// The application page is loaded from a file URL, and it is that page, not the test, that sends
// the window to the web page. This makes the hostile page follow a trusted one, as in real use.
bool UntrustedPagesTest::openHostile(PageFixture &page, const QString &path)
{
    if (!writeFile(m_local.filePath("app.html"), "<html><body><p>the application</p></body></html>")
        || !page.load(QUrl(localUrl("app.html"))))
        return false;
    // The spy exists before setUrl, so no loadFinished is missed. Here it only serves as a wait.
    QSignalSpy finished(page.view(), &QWebView::loadFinished);
    page.js(QStringLiteral("CorvanixMe.setUrl('%1')").arg(web(path)));
    // At most 100 waits of 100 ms, so about 10 s for the window to reach the web URL.
    for (int i = 0; i < 100 && page.view()->url() != QUrl(web(path)); ++i)
        finished.wait(100);
    return page.view()->url() == QUrl(web(path))
        && page.js("typeof window.Corvanix").toString() == "undefined";
}

// Polls every 50 ms until timeoutMs. The "about" scheme covers the empty document, and any message
// in leak counts as reaching a local document.
bool UntrustedPagesTest::reachedLocal(PageFixture &page, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    do {
        const QString scheme = page.view()->url().scheme();
        if (scheme == "file" || scheme == "qrc" || scheme == "about"
            || page.js("typeof window.Corvanix").toString() != "undefined"
            || page.js("window.leak ? leak.length : 0").toInt() > 0)
            return true;
        QTest::qWait(50);
    } while (timer.elapsed() < timeoutMs);
    return false;
}

// Rows with fromWeb true run the move from the served page and must be refused. Rows with fromWeb
// false run the same move from a local file and must reach the local document.
void UntrustedPagesTest::localDocumentsOutOfReach_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("head");
    QTest::addColumn<bool>("fromWeb");
    // %1 takes a script expression: frame.arg("LOCAL") gives f.src = LOCAL.
    const QString frame = QStringLiteral(
        "var f = document.createElement('iframe'); f.src = %1; document.body.appendChild(f);");
    // The inner closing tag is written as <\/script> so that it does not end the outer script
    // while the HTML is parsed.
    const QString srcdoc = QStringLiteral(
        "var f = document.createElement('iframe');\n"
        "f.srcdoc = \"<script>top.location = '\" + LOCAL + \"';<\\/script>\"; document.body.appendChild(f);");
    // The 100 ms delay lets the iframe exist before the window itself moves.
    const QString srcdocThenTop = QStringLiteral(
        "var f = document.createElement('iframe'); f.srcdoc = '<p>x</p>'; document.body.appendChild(f);\n"
        "setTimeout(function () { location.href = LOCAL; }, 100);");
    const QString form = QStringLiteral(
        "var form = document.createElement('form'); form.action = LOCAL; form.method = 'get';\n"
        "document.body.appendChild(form); form.submit();");
    const QString top = QStringLiteral("setTimeout(function () { location.href = LOCAL; }, 0);");
    const QString refresh = QStringLiteral("<meta http-equiv='refresh' content=\"0;url=%1\">");
    QTest::newRow("iframe of a file") << frame.arg("LOCAL") << "" << true;
    QTest::newRow("iframe of a packed page") << frame.arg("QRC") << "" << true;
    QTest::newRow("srcdoc iframe moves the window") << srcdoc << "" << true;
    QTest::newRow("data iframe moves the window") << frame.arg(
        "'data:text/html,' + encodeURIComponent(\"<script>top.location = '\" + LOCAL + "
        "\"';<\\/script>\")") << "" << true;
    QTest::newRow("window.open") << "window.open(LOCAL); window.open(QRC, '_blank');"
                                 << "" << true;
    // The server answers with a redirect to the local document, so the move to a file URL comes
    // from the server, not from the page's script.
    QTest::newRow("redirect") << "location.href = WEB + 'redirect?to=' + encodeURIComponent(LOCAL);"
                              << "" << true;
    QTest::newRow("meta refresh") << "" << refresh.arg(localUrl("local.html")) << true;
    QTest::newRow("form") << form << "" << true;
    QTest::newRow("link click") << "var a = document.createElement('a'); a.href = LOCAL; a.target = '_top';\n"
                                   "document.body.appendChild(a); a.click();"
                                << "" << true;
    QTest::newRow("srcdoc, then the window to a file") << srcdocThenTop << "" << true;
    QTest::newRow("window to a packed page") << "location.href = QRC;"
                                             << "" << true;
    QTest::newRow("window to the empty document") << "location.href = 'about:blank';"
                                                  << "" << true;
    // Going back would return to app.html, the application's local page.
    QTest::newRow("history back to the application") << "setTimeout(function () { history.back(); }, 0);"
                                                     << "" << true;
    // The same moves of a trusted document reach the local page, which gets the objects.
    QTest::newRow("trusted: window to a file") << top << "" << false;
    QTest::newRow("trusted: form") << form << "" << false;
    QTest::newRow("trusted: meta refresh") << "" << refresh.arg(localUrl("local.html")) << false;
    QTest::newRow("trusted: srcdoc, then the window") << srcdocThenTop << "" << false;
}

void UntrustedPagesTest::localDocumentsOutOfReach()
{
    QFETCH(QString, script);
    QFETCH(QString, head);
    QFETCH(bool, fromWeb);
    // Each row writes its own file name, so no row loads a file written for another.
    static int counter = 0;
    const QString name = QStringLiteral("attack%1.html").arg(++counter);
    PageFixture page;
    page.view()->show();
    if (fromWeb) {
        QVERIFY(writeFile(m_web.filePath(name), attackPage(script, head)));
        QVERIFY(openHostile(page, name));
        // Bounded: a refused move leaves nothing to wait for.
        QVERIFY2(!reachedLocal(page, 1500), qPrintable(page.view()->url().toString()));
        // Nothing from a local document may have been posted into the hostile page.
        QVERIFY(page.js("leak.join('|')").toString().isEmpty());
    } else {
        QVERIFY(writeFile(m_local.filePath(name), attackPage(script, head)));
        QVERIFY(page.load(QUrl(localUrl(name))));
        QVERIFY(page.waitFor("document.title === 'local'"));
        // The query is dropped because the form row's GET submission adds one to the local
        // document's URL.
        QCOMPARE(page.view()->url().adjusted(QUrl::RemoveQuery), QUrl(localUrl("local.html")));
        QCOMPARE(page.js("typeof window.Corvanix").toString(), QStringLiteral("object"));
    }
}

// The web rows must get no plug-in method for the given type, including the type written in
// capitals. The last row shows that the same embed works in a local page.
void UntrustedPagesTest::pluginsOnlyForTrustedDocuments_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("fromWeb");
    QTest::newRow("nested view in a web page") << "application/x-corvanix-webkit2"
                                               << "setCookiePath" << true;
    QTest::newRow("capital letters") << "APPLICATION/X-CORVANIX-WEBKIT2"
                                     << "saveAsCache" << true;
    QTest::newRow("browser widget in a web page") << "application/x-corvanix-ie"
                                                  << "getIeCookie" << true;
    QTest::newRow("nested view in the application's page") << "application/x-corvanix-webkit2"
                                                           << "setCookiePath" << false;
}

// tryIt returns "none" while the method is missing. Otherwise it tries to point the view's storage
// at m_web, and a file "planted" appearing there would show that the plug-in wrote on the page's
// behalf.
void UntrustedPagesTest::pluginsOnlyForTrustedDocuments()
{
    QFETCH(QString, type);
    QFETCH(QString, method);
    QFETCH(bool, fromWeb);
    static int counter = 0;
    const QString name = QStringLiteral("embed%1.html").arg(++counter);
    // The page would write a file of its own and read a local one through the view.
    const QByteArray page = attackPage(QStringLiteral(
        "var e = document.createElement('embed'); e.type = '%1'; e.width = 200; e.height = 100;\n"
        "document.body.appendChild(e);\n"
        "function tryIt() { if (typeof e.%2 !== 'function') return 'none';\n"
        "  if (e.setStoragePath) e.setStoragePath('%3');\n"
        "  return 'reached'; }")
                                           .arg(type, method, m_web.filePath("planted")));
    PageFixture window;
    window.view()->show();
    if (fromWeb) {
        QVERIFY(writeFile(m_web.filePath(name), page));
        QVERIFY(openHostile(window, name));
        // Up to 1500 ms in which the method must not appear.
        QVERIFY(!window.waitFor(QStringLiteral("typeof e.%1 === 'function'").arg(method), 1500));
        QCOMPARE(window.js("tryIt()").toString(), QStringLiteral("none"));
        QVERIFY(!QFileInfo::exists(m_web.filePath("planted")));
    } else {
        QVERIFY(writeFile(m_local.filePath(name), page));
        QVERIFY(window.load(QUrl(localUrl(name))));
        QVERIFY(window.waitFor(QStringLiteral("typeof e.%1 === 'function'").arg(method)));
    }
}

void UntrustedPagesTest::pluginsNotForFramesOfTrustedPages()
{
    // A web frame inside the application's page embeds a nested view and reports what it got.
    QVERIFY(writeFile(m_web.filePath("framed-embed.html"),
        attackPage("var e = document.createElement('embed'); e.type = 'application/x-corvanix-webkit2';\n"
                   "document.body.appendChild(e);\n"
                   "var tries = 0; (function look() { if (typeof e.nav === 'function' || ++tries > 40)\n"
                   "  parent.postMessage('frame ' + typeof e.nav, '*'); else setTimeout(look, 50); })();")));
    // The local page framing the web page is trusted itself, so only the frame's origin decides.
    QVERIFY(writeFile(m_local.filePath("framing.html"),
        attackPage(QStringLiteral("var f = document.createElement('iframe'); f.src = '%1';"
                                  " document.body.appendChild(f);")
                       .arg(web("framed-embed.html")))));
    PageFixture page;
    page.view()->show();
    QVERIFY(page.load(QUrl(localUrl("framing.html"))));
    QVERIFY(page.waitFor("leak.length > 0"));
    // The frame reports after its method appears or after 41 checks 50 ms apart. "frame undefined"
    // means that nav never appeared.
    QCOMPARE(page.js("leak.join('|')").toString(), QStringLiteral("frame undefined"));
}

void UntrustedPagesTest::nestedWebContentGetsNoFurtherReach()
{
    // Web content in the application's nested view: no further plug-in, no way to local documents.
    QVERIFY(writeFile(m_web.filePath("in-nested.html"),
        attackPage("var e = document.createElement('embed'); e.type = 'application/x-corvanix-webkit2';\n"
                   "document.body.appendChild(e);\n"
                   "setTimeout(function () { location.href = LOCAL; }, 300);")));
    // The outer page is local, so it may create nested views itself.
    QVERIFY(writeFile(m_local.filePath("outer.html"),
        "<html><body><embed id='v' type='application/x-corvanix-webkit2' width='400' height='300'>"
        "<script>var loads = 0; var v = document.getElementById('v');</script></body></html>"));
    PageFixture page;
    page.view()->show();
    QVERIFY(page.load(QUrl(localUrl("outer.html"))));
    QVERIFY(page.waitFor("typeof v.nav === 'function'"));
    page.js("v.onLoadFinished.connect(function () { loads++; });");
    // The application's own page may nest further views: the nested empty document is its own.
    page.js("v.html(\"<embed id='inner' type='application/x-corvanix-webkit2'>\")");
    // v.eval runs inside the nested view's document, so this checks that the inner embed there got
    // nav.
    QVERIFY(page.waitFor("v.eval(\"typeof document.getElementById('inner').nav\") === 'function'"));
    // loads is reset so that the wait below counts only the load of the web page.
    page.js(QStringLiteral("loads = 0; v.nav('%1');").arg(web("in-nested.html")));
    QVERIFY(page.waitFor("loads > 0 && v.eval('location.protocol') === 'http:'"));
    QTest::qWait(1500); // past the page's own move to the local document
    QCOMPARE(page.js("v.eval('location.protocol')").toString(), QStringLiteral("http:"));
    // e is the web page's own embed inside the nested view, and it must not have become a view.
    QCOMPARE(page.js("v.eval('typeof e.nav')").toString(), QStringLiteral("undefined"));
    // No message from a local document reached the web page in the nested view.
    QCOMPARE(page.js("v.eval('leak.length')").toInt(), 0);
}

QTEST_MAIN(UntrustedPagesTest)
#include "tst_untrusted.moc"
