// The nested view as pages use it: an embed element in a real window, driven from the outer
// page's script through the element's script object, against a loopback web server.

#include "pagefixture.h"
#include "peerprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebFrame>
#include <QWebSettings>
#include <QWebView>

// Each test builds its own outer page through PageFixture. All tests share one web server that
// serves the files written in initTestCase.
class NestViewTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void embedCreatesView_data();
    void embedCreatesView();
    void navHtmlEval();
    void badInputIsHarmless();
    void linkClickThenAutoNav_data();
    void linkClickThenAutoNav();
    void injectedScriptsRunInEveryDocument();
    void alertAndConfirmHooks();
    void fileChooserHook();
    void callbackObjectsOfBothLibraries();
    void finishedForSubResources();
    void httpProxyThroughTinyproxy();
    void cookiesSurviveANewView();
    void damagedCookieFileGivesEmptyJar();
    void messagesBothWays();
    void agentEventsAndSwitches();
    void saveAsCacheWritesTheBody();
    void storesPerView();
    void storeEdgeCases();
    void nestedInsideNested();
    void captureFromNestedView();
    void removedViewIsDestroyed();

private:
    // An outer page with one nested view "v" whose first about:blank load has finished.
    bool openOuter(PageFixture &page, const QString &extraBody = QString());
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
    }
    // Navigates the nested view and waits until its load finished.
    bool navNested(PageFixture &page, const QString &target, const QString &view = QStringLiteral("v"));
    QWebView *nestedWidget(PageFixture &page) const;

    // The folder the server serves. It is removed together with the test object.
    QTemporaryDir m_root;
    PeerProcess m_server;
    // Stays 0 until the server reports its port.
    quint16 m_port = 0;
};

void NestViewTest::initTestCase()
{
    // As the program's start-up does: pages consult their plug-in factories.
    QWebSettings::globalSettings()->setAttribute(QWebSettings::PluginsEnabled, true);
    // The plug-in folder of the build comes first, as the compiled-in qt.conf puts it for the program.
    QCoreApplication::setLibraryPaths(
        QStringList {cvxtest::binDir() + QStringLiteral("/plugins")} + QCoreApplication::libraryPaths());
    // img.png is listed with no content so that it gets its own branch in the loop below, which
    // writes a real PNG.
    const QMap<QString, QByteArray> files = {
        {"a.html", "<html><head><title>A</title></head><body><p id='p'>page a</p></body></html>"},
        {"b.html", "<html><body><p>page b</p></body></html>"},
        {"links.html",
            "<html><body style='margin:0'>"
            "<a id='framed' href='/b.html' target='inner' style='display:block;height:40px'>framed</a>"
            "<a id='blank' href='/b.html' target='_blank' style='display:block;height:40px'>blank</a>"
            "<a id='nowhere' href='/b.html' target='nosuchframe' "
            "style='display:block;height:40px'>nowhere</a>"
            "<iframe name='inner' src='/a.html' style='width:200px;height:80px'></iframe></body></html>"},
        {"images.html", "<html><body><img src='/img.png'><img src='/missing.png'></body></html>"},
        {"img.png", QByteArray()},
        {"talk.html",
            "<html><body><script>InvokeMe.postMessage('hello', {n: 2});"
            "InvokeMe.map().string().insert('seen', location.pathname);</script></body></html>"},
        {"file.html", "<html><body><input id='f' type='file'></body></html>"},
    };
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(m_root.filePath(it.key()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (it.key() == "img.png") {
            // A 4×4 solid red PNG, generated so the server has a valid image to return with status
            // 200.
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::red);
            image.save(&file, "PNG");
        } else {
            file.write(it.value());
        }
    }
    // The start is only considered successful once the server's output shows the "listening"
    // marker.
    QVERIFY(
        m_server.start("python3", {cvxtest::supportDir() + "/web_server.py", m_root.path()}, "listening"));
    // The port is the word after the first space of the ready line. For example, "listening 41234"
    // gives 41234.
    m_port = m_server.readyLine().section(' ', 1).toUShort();
    QVERIFY(m_port > 0);
}

// extraBody lands right after the first embed, which lets tests add a second view. The script
// keeps a per-id counter of finished loads that navNested relies on.
bool NestViewTest::openOuter(PageFixture &page, const QString &extraBody)
{
    page.view()->show();
    const QString html = QStringLiteral(
        "<html><body style='margin:0'>"
        "<embed id='v' type='application/x-corvanix-webkit2' width='400' height='300'>%1"
        "<script>var log = []; var loaded = {};"
        "function watch(id) { var e = document.getElementById(id);"
        "  e.onLoadFinished.connect(function (s, ok) { loaded[id] = (loaded[id] || 0) + 1; }); }"
        "</script></body></html>")
                             .arg(extraBody);
    // The base URL is the server root, so the outer page has the server's origin.
    if (!page.loadHtml(html, QUrl(url(QString()))))
        return false;
    // The view starts on about:blank; its methods exist once the element has its widget.
    return page.waitFor("typeof document.getElementById('v').nav === 'function'")
        && page.js("watch('v'); document.getElementById('v').eval('1+1')").toInt() == 2;
}

bool NestViewTest::navNested(PageFixture &page, const QString &target, const QString &view)
{
    // Reading the counter first lets a repeat navigation be detected. If before is 2, the wait
    // ends only when the count reaches 3. The view must already be watched: openOuter watches only
    // "v".
    const int before = page.js(QStringLiteral("loaded['%1'] || 0").arg(view)).toInt();
    // The target is placed inside single quotes in script, so it must not contain a quote.
    page.js(QStringLiteral("document.getElementById('%1').nav('%2')").arg(view, target));
    return page.waitFor(QStringLiteral("(loaded['%1'] || 0) > %2").arg(view).arg(before));
}

// Returns the first widget found with that object name, or nullptr. With several embeds this may
// not be the view "v".
QWebView *NestViewTest::nestedWidget(PageFixture &page) const
{
    return page.view()->findChild<QWebView *>(QStringLiteral("corvanix-webkit"));
}

// The second row expects the type to be matched without regard to case.
void NestViewTest::embedCreatesView_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::newRow("as registered") << "application/x-corvanix-webkit2";
    QTest::newRow("upper case") << "APPLICATION/X-CORVANIX-WEBKIT2";
}

void NestViewTest::embedCreatesView()
{
    QFETCH(QString, mimeType);
    PageFixture page;
    page.view()->show();
    QVERIFY(page.loadHtml(
        QStringLiteral("<html><body><embed id='v' type='%1' width='300' height='200'></body></html>")
            .arg(mimeType),
        QUrl(url(QString()))));
    // The methods appear asynchronously, once the plug-in has built the widget, hence the wait.
    QVERIFY(page.waitFor("typeof document.getElementById('v').getInvokeMe === 'function'"));
    QCOMPARE(page.js("document.getElementById('v').getInvokeMe().ver()").toString(), QString("4.0.4"));
    QWebView *nested = nestedWidget(page);
    QVERIFY(nested);
    QCOMPARE(nested->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(nested->url().toString(), QString("about:blank"));
}

void NestViewTest::navHtmlEval()
{
    PageFixture page;
    QVERIFY(openOuter(page));
    QVERIFY(navNested(page, url("a.html")));
    QVERIFY(page.js("document.getElementById('v').html()").toString().contains("page a"));
    QCOMPARE(page.js("document.getElementById('v').eval('document.title')").toString(), QString("A"));
    // html() replaces the content with the given base and returns an empty string. The new content
    // loads afterwards, so the check below polls.
    QCOMPARE(
        page.js("document.getElementById('v').html('<p id=q>replaced</p>', 'http://127.0.0.1/')").toString(),
        QString(""));
    QVERIFY(page.waitFor("document.getElementById('v').eval('document.getElementById(\"q\") ? 1 : 0') == 1"));
    // The outer document is left alone.
    QVERIFY(page.js("document.getElementById('v') !== null").toBool());
}

void NestViewTest::badInputIsHarmless()
{
    PageFixture page;
    QVERIFY(openOuter(page));
    QVERIFY(navNested(page, url("a.html")));
    // Nothing pressed yet: autoNav loads the address in the whole view.
    page.js(QStringLiteral("document.getElementById('v').autoNav('%1')").arg(url("b.html")));
    QVERIFY(page.waitFor("document.getElementById('v').html().indexOf('page b') >= 0"));
    // The program folder, and a file that does not exist there: each load ends, well or not.
    QVERIFY(navNested(page, QString()));
    QVERIFY(navNested(page, QStringLiteral("not a url")));
    // A view that never stored cookies answers with an empty string, and eval still works
    // afterwards.
    QCOMPARE(page.js("document.getElementById('v').getCookie()").toString(), QString(""));
    QCOMPARE(page.js("document.getElementById('v').eval('6*7')").toInt(), 42);
}

void NestViewTest::linkClickThenAutoNav_data()
{
    QTest::addColumn<QString>("link");
    // "b-whole" means autoNav should load the page into the whole view, and "a-stays" means the
    // outer document must stay on links.html.
    QTest::addColumn<QString>("outerExpect"); // page b in the whole view?
    QTest::addColumn<bool>("frameLoadsB");
    QTest::newRow("named iframe") << "framed"
                                  << "a-stays" << true;
    QTest::newRow("_blank target") << "blank"
                                   << "b-whole" << false;
    QTest::newRow("unknown frame name") << "nowhere"
                                        << "a-stays" << false;
}

void NestViewTest::linkClickThenAutoNav()
{
    QFETCH(QString, link);
    QFETCH(QString, outerExpect);
    QFETCH(bool, frameLoadsB);
    PageFixture page;
    QVERIFY(openOuter(page));
    QVERIFY(navNested(page, url("links.html")));
    // Waits for the iframe, because the click coordinates below are taken from the laid-out
    // document.
    QVERIFY(page.waitFor("document.getElementById('v').eval("
                         "'frames[0] && frames[0].document.readyState') === 'complete'"));
    page.js("var clicked = []; var v = document.getElementById('v');"
            "v.onLinkClicked.connect(function (s, u) { clicked.push(String(u)); });");
    // The rectangle comes from inside the nested document. Because the body has no margin, adding
    // 10 lands well inside each 40-pixel-high link block in widget coordinates.
    const QVariantList r
        = page.js(QStringLiteral("document.getElementById('v').eval("
                                 "'var r = document.getElementById(\"%1\").getBoundingClientRect();"
                                 "[r.left, r.top]')")
                      .arg(link))
              .toList();
    QCOMPARE(r.size(), 2);
    QWebView *nested = nestedWidget(page);
    QVERIFY(nested);
    QTest::mouseClick(nested, Qt::LeftButton, {}, QPoint(r.at(0).toInt() + 10, r.at(1).toInt() + 10));
    // The click must be reported through onLinkClicked exactly once, with the absolute address.
    QVERIFY(page.waitFor("clicked.length === 1"));
    QCOMPARE(page.js("clicked[0]").toString(), url("b.html"));
    // The click itself navigated nothing.
    QTest::qWait(200);
    QVERIFY(page.js("document.getElementById('v').eval('location.pathname')").toString() == "/links.html");

    // autoNav sends the clicked address to the target the link named. A named frame loads it
    // there, _blank loads it into the whole view, and an unknown frame name leaves both documents
    // as they were.
    page.js("v.autoNav(clicked[0])");
    if (outerExpect == "b-whole") {
        QVERIFY(page.waitFor("v.eval('location.pathname') === '/b.html'"));
    } else if (frameLoadsB) {
        QVERIFY(page.waitFor("v.eval('frames[0].location.pathname') === '/b.html'"));
        QCOMPARE(page.js("v.eval('location.pathname')").toString(), QString("/links.html"));
    } else {
        QTest::qWait(300);
        QCOMPARE(page.js("v.eval('location.pathname')").toString(), QString("/links.html"));
        QCOMPARE(page.js("v.eval('frames[0].location.pathname')").toString(), QString("/a.html"));
    }
}

void NestViewTest::injectedScriptsRunInEveryDocument()
{
    PageFixture page;
    QVERIFY(openOuter(page));
    // The scripts are inserted with "b" before "a". The check below expects "ab", so scripts run
    // ordered by name and not by insertion order. The empty script must not stop the others.
    page.js("var v = document.getElementById('v');"
            "v.insertScript('b', 'window.order = (window.order || \"\") + \"b\";');"
            "v.insertScript('a', 'window.order = (window.order || \"\") + \"a\";');"
            "v.insertScript('empty', '');");
    // Each new document must run the scripts again and get the bridge object again.
    for (const QString name : {"a.html", "b.html"}) {
        QVERIFY(navNested(page, url(name)));
        QCOMPARE(page.js("v.eval('window.order')").toString().left(2), QString("ab"));
        QCOMPARE(page.js("v.eval('typeof InvokeMe')").toString(), QString("object"));
    }
    page.js("v.removeScript('a')");
    QVERIFY(navNested(page, url("a.html")));
    QCOMPARE(page.js("v.eval('window.order')").toString().left(1), QString("b"));
    page.js("v.clearScript()");
    QVERIFY(navNested(page, url("b.html")));
    // After clearScript no injected script runs, so the marker variable is undefined.
    QCOMPARE(page.js("v.eval('typeof window.order')").toString(), QString("undefined"));
}

void NestViewTest::alertAndConfirmHooks()
{
    PageFixture page;
    QVERIFY(openOuter(page));
    QVERIFY(navNested(page, url("a.html")));
    page.js("var v = document.getElementById('v'); var alerts = [];"
            "v.onAlert.connect(function (s, e, msg) { alerts.push(msg); e.system(false); });"
            "v.onConfirm.connect(function (s, e, msg) { e.system(false); e.retBool(msg === 'yes?'); });");
    // Hooked: no signal, the text is still kept.
    page.js("v.setHookAlert(true); v.eval('alert(\"quiet\")')");
    QCOMPARE(page.js("alerts.length").toInt(), 0);
    QCOMPARE(page.js("v.getAlertMsg()").toString(), QString("quiet"));
    // Not hooked: the handler hears it and switches the built-in box off for later alerts too.
    page.js("v.setHookAlert(false); v.eval('alert(\"one\")')");
    QCOMPARE(page.js("alerts.join(',')").toString(), QString("one"));
    // The handler had called system(false). The test expects that setting to persist, so the next
    // alert neither shows a box nor blocks the test.
    page.js("v.onAlert.disconnect(v.onAlert); alerts = []");
    page.js("v.eval('alert(\"two\")')"); // no handler: system(false) persists, no box blocks here
    QCOMPARE(page.js("v.getAlertMsg()").toString(), QString("two"));

    // Without the hook, the handler's retBool decides the result: true only for "yes?".
    // getConfirmMsg keeps the last text.
    QCOMPARE(page.js("v.eval('confirm(\"yes?\")')").toBool(), true);
    QCOMPARE(page.js("v.eval('confirm(\"no?\")')").toBool(), false);
    QCOMPARE(page.js("v.getConfirmMsg()").toString(), QString("no?"));
    // With the hook on, setConfirmReturn with a text answers for that text. Called without a text,
    // the test expects its value for any message.
    page.js("v.setHookConfirm(true); v.setConfirmReturn(false, 'yes?')");
    QCOMPARE(page.js("v.eval('confirm(\"yes?\")')").toBool(), false);
    page.js("v.setConfirmReturn(true)");
    QCOMPARE(page.js("v.eval('confirm(\"anything\")')").toBool(), true);
}

void NestViewTest::fileChooserHook()
{
    PageFixture page;
    QVERIFY(openOuter(page));
    QVERIFY(navNested(page, url("file.html")));
    QTemporaryDir dir;
    const QString hooked = dir.filePath("hooked.txt");
    const QString chosen = dir.filePath("chosen.txt");
    // Both files are written so that the paths handed to the page exist.
    for (const QString &path : {hooked, chosen}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    QWebView *nested = nestedWidget(page);
    QVERIFY(nested);
    const QVariantList r = page.js("var v = document.getElementById('v');"
                                   "v.eval('var r = document.getElementById(\"f\").getBoundingClientRect();"
                                   "[r.left, r.top]')")
                               .toList();
    QCOMPARE(r.size(), 2);
    // A point 5 pixels inside the input's corner, so the click opens the chooser.
    const QPoint input(r.at(0).toInt() + 5, r.at(1).toInt() + 5);
    auto chosenName = [&] {
        return page
            .js("v.eval('var f = document.getElementById(\"f\").files;"
                "f.length ? f[0].name : \"\"')")
            .toString();
    };

    // The hooked path is expected to be applied without any dialog. QTRY_COMPARE polls because the
    // input updates asynchronously.
    page.js(QStringLiteral("v.setHookChooseFile(true, '%1')").arg(hooked));
    QTest::mouseClick(nested, Qt::LeftButton, {}, input);
    QTRY_COMPARE(chosenName(), QString("hooked.txt"));

    // Not hooked, built-in chooser off: the handler's message is the chosen file.
    page.js(QStringLiteral("var offered = null; v.setHookChooseFile(false, '');"
                           "v.onChooseFile.connect(function (s, e, old) { offered = old; e.system(false);"
                           "  e.message('%1'); });")
                .arg(chosen));
    QTest::mouseClick(nested, Qt::LeftButton, {}, input);
    QTRY_COMPARE(chosenName(), QString("chosen.txt"));
    // The handler must have been given the previous value as its third argument.
    QVERIFY(page.js("offered !== null").toBool());
}

void NestViewTest::callbackObjectsOfBothLibraries()
{
    // The runtime and the plug-in each have a callback class of this name; each library's page
    // must get its own, with its own flags.
    PageFixture page;
    QVERIFY(openOuter(page));
    QVERIFY(navNested(page, url("a.html")));
    page.js("var heard = [];"
            "CorvanixMe.onConfirm.connect(function (s, e, msg) { heard.push('outer ' + msg);"
            "  e.system(false); e.retBool(true); });"
            "var v = document.getElementById('v');"
            "v.onConfirm.connect(function (s, e, msg) { heard.push('inner ' + msg);"
            "  e.system(false); e.retBool(false); });");
    // Alternating outer and inner prompts shows that each handler answers only its own page, and
    // that the outer one still works after the inner one ran.
    QCOMPARE(page.js("confirm('o')").toBool(), true);
    QCOMPARE(page.js("v.eval('confirm(\"i\")')").toBool(), false);
    QCOMPARE(page.js("confirm('o2')").toBool(), true);
    QCOMPARE(page.js("heard.join(',')").toString(), QString("outer o,inner i,outer o2"));
}

void NestViewTest::finishedForSubResources()
{
    PageFixture page;
    QVERIFY(openOuter(page));
    page.js("var v = document.getElementById('v'); var replies = {};"
            "v.onFinished.connect(function (s, u, code, err) { replies[u.replace(/^.*\\//, '')] = code; });");
    // Caches are cleared and the disk cache switched off so each resource is fetched from the
    // network and reported.
    QWebSettings::clearMemoryCaches();
    page.js("v.disableDiskCache(true)");
    QVERIFY(navNested(page, url("images.html")));
    QVERIFY(page.waitFor("replies['missing.png'] !== undefined && replies['img.png'] !== undefined"));
    QCOMPARE(page.js("replies['images.html']").toInt(), 200);
    QCOMPARE(page.js("replies['img.png']").toInt(), 200);
    QCOMPARE(page.js("replies['missing.png']").toInt(), 404);
    // A second set-up makes every reply heard twice.
    page.js("v.initializeNetwork(); v.disableDiskCache(true); var count = 0;"
            "v.onFinished.connect(function (s, u) { if (u.indexOf('b.html') >= 0) ++count; });");
    QVERIFY(navNested(page, url("b.html")));
    QCOMPARE(page.js("count").toInt(), 2);
    QCOMPARE(page.js("v.getStatusCode()").toInt(), 200);
}

void NestViewTest::httpProxyThroughTinyproxy()
{
    QTemporaryDir dir;
    const quint16 proxyPort = PeerProcess::freePort();
    QFile config(dir.filePath("tinyproxy.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("Port %1\nListen 127.0.0.1\nBind 127.0.0.3\nTimeout 30\nMaxClients 20\n"
                                "Allow 127.0.0.1\nLogLevel Error\n")
                     .arg(proxyPort)
                     .toUtf8());
    config.close();
    PeerProcess proxy;
    // -d keeps the proxy in the foreground, so the process stays under PeerProcess.
    QVERIFY(proxy.start("tinyproxy", {"-d", "-c", config.fileName()}));
    // The proxy's port is polled until it accepts, so the first proxied request does not race the
    // start-up.
    QVERIFY(PeerProcess::waitForPort(proxyPort));

    PageFixture page;
    QVERIFY(openOuter(page, "<embed id='w' type='application/x-corvanix-webkit2' width='10' height='10'>"));
    // The second view is only counted by navNested once it is watched.
    page.js("watch('w')");
    // The proxy of one view: its port from the host text, not from the argument.
    page.js(QStringLiteral("document.getElementById('v').httpProxy('127.0.0.1:%1', 1)").arg(proxyPort));
    QVERIFY(navNested(page, url("echo?nested-proxied")));
    // View "w" has no proxy, so it shows that the proxy setting belongs to one view only. The log
    // is then read through w as well.
    QVERIFY(navNested(page, url("echo?nested-direct"), "w"));
    QVERIFY(navNested(page, url("log"), "w"));
    const QString log = page.js("document.getElementById('w').eval('document.body.textContent')").toString();
    // Each request's line is found by its query text. value(0) gives an empty string if no line
    // matches, which makes the check fail and print the whole log.
    const QString proxied = log.split('\n').filter("nested-proxied").value(0);
    const QString direct = log.split('\n').filter("nested-direct").value(0);
    QVERIFY2(proxied.contains("from=127.0.0.3") && proxied.contains("tinyproxy"), qPrintable(log));
    QVERIFY2(direct.contains("from=127.0.0.1") && !direct.contains("tinyproxy"), qPrintable(log));
}

void NestViewTest::cookiesSurviveANewView()
{
    QTemporaryDir dir;
    const QString jar = dir.filePath("nested-cookies.dat");
    {
        PageFixture page;
        QVERIFY(openOuter(page));
        QCOMPARE(page.js("document.getElementById('v').getCookie()").toString(), QString(""));
        page.js(QStringLiteral("var v = document.getElementById('v'); v.setCookiePath('%1')").arg(jar));
        QVERIFY(navNested(page, url("cookie?served=1")));
        // A value may itself contain "=". Reading ' b' with a leading space is expected to find b,
        // and a partial domain is expected to match.
        page.js("v.setCookieString('a=1; b=x=y', '127.0.0.1')");
        QCOMPARE(page.js("v.getCookie('served')").toString(), QString("1"));
        QCOMPARE(page.js("v.getCookie(' b')").toString(), QString("x=y"));
        QCOMPARE(page.js("v.getCookie('a', '127.0.0')").toString(), QString("1"));
        page.js("v.deleteCookie('a')");
        QCOMPARE(page.js("v.getCookie('a')").toString(), QString(""));
    }
    PageFixture again;
    QVERIFY(openOuter(again));
    again.js(QStringLiteral("var v = document.getElementById('v'); v.setCookiePath('%1')").arg(jar));
    QVERIFY(navNested(again, url("echo")));
    QCOMPARE(again.js("v.getCookie('served')").toString(), QString("1"));
    // The jar's cookies go out with the view's requests.
    QVERIFY(again.js("v.eval('document.body.textContent')").toString().contains("served=1"));
    again.js("v.clearCookie()");
    QCOMPARE(again.js("v.getCookie()").toString(), QString(""));
}

void NestViewTest::damagedCookieFileGivesEmptyJar()
{
    QTemporaryDir dir;
    const QString jar = dir.filePath("damaged.dat");
    // The explicit length of 30 keeps the embedded NUL bytes, which a C-string constructor would
    // stop at.
    const QByteArray damaged("\x00\x00\x55\x88 this is not a cookie file", 30);
    {
        QFile file(jar);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    PageFixture page;
    QVERIFY(openOuter(page));
    page.js(QStringLiteral("var v = document.getElementById('v'); v.setCookiePath('%1')").arg(jar));
    QVERIFY(navNested(page, url("a.html")));
    QCOMPARE(page.js("v.getCookie()").toString(), QString(""));
    QFile file(jar);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The unreadable file is expected to stay byte for byte as written, not overwritten.
    QCOMPARE(file.readAll(), damaged);
}

void NestViewTest::messagesBothWays()
{
    PageFixture page;
    QVERIFY(openOuter(page));
    page.js(
        "var v = document.getElementById('v'); var messages = [];"
        "v.onMessage.connect(function (s, cmd, msg) { messages.push(cmd + ':' + JSON.stringify(msg)); });");
    // talk.html posts one message from its own script while loading.
    QVERIFY(navNested(page, url("talk.html")));
    QVERIFY(page.waitFor("messages.length === 1"));
    QCOMPARE(page.js("messages[0]").toString(), QString("hello:{\"n\":2}"));
    page.js("v.postMessage('direct')");
    // postMessage without a payload is expected to arrive as an empty string.
    QCOMPARE(page.js("messages[1]").toString(), QString("direct:\"\""));
}

void NestViewTest::agentEventsAndSwitches()
{
    PageFixture page;
    QVERIFY(openOuter(page));
    page.js(
        "var v = document.getElementById('v'); var events = [];"
        "v.onTitleChanged.connect(function (s, t) { events.push('title ' + t); });"
        "v.onUrlChanged.connect(function (s, u) { events.push('url ' + String(u).replace(/^.*\\//, '')); });"
        "v.onLoadStarted.connect(function (s) { events.push('started'); });"
        "v.setUserAgent('NestAgent/1')");
    QVERIFY(navNested(page, url("a.html")));
    QCOMPARE(page.js("v.eval('navigator.userAgent')").toString(), QString("NestAgent/1"));
    QVERIFY(page.js("events.indexOf('started') >= 0 && events.indexOf('title A') >= 0"
                    " && events.indexOf('url a.html') >= 0")
                .toBool());
    // echo shows that the custom agent is also sent in the request.
    QVERIFY(navNested(page, url("echo")));
    QVERIFY(page.js("v.eval('document.body.textContent')").toString().contains("NestAgent/1"));
    // The default agent again, and script switched off and on.
    page.js("v.setUserAgent('')");
    QVERIFY(navNested(page, url("a.html")));
    QVERIFY(page.js("v.eval('navigator.userAgent')").toString().contains("AppleWebKit"));
    // With script switched off, a document's own scripts do not run.
    for (const bool disabled : {true, false}) {
        page.js(QStringLiteral("v.disableJavascript(%1)").arg(disabled ? "true" : "false"));
        const int before = page.js("loaded.v").toInt();
        // The title reads "static" unless the inline script ran and changed it to "ran".
        page.js("v.html(\"<title>static</title><script>document.title = 'ran';</script>\")");
        QVERIFY(page.waitFor(QStringLiteral("loaded.v > %1").arg(before)));
        QCOMPARE(nestedWidget(page)->title(), QString(disabled ? "static" : "ran"));
    }
}

void NestViewTest::saveAsCacheWritesTheBody()
{
    QTemporaryDir dir;
    PageFixture page;
    QVERIFY(openOuter(page));
    page.js("var v = document.getElementById('v')");
    QVERIFY(navNested(page, url("b.html")));
    const QString copy = dir.filePath("copy.html");
    // The saved copy must equal the bytes served for b.html.
    QVERIFY(page.js(QStringLiteral("v.saveAsCache('%1', '%2')").arg(url("b.html"), copy)).toBool());
    QFile file(copy);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("<html><body><p>page b</p></body></html>"));
    QCOMPARE(
        page.js(QStringLiteral("v.saveAsCache('%1', '%2')").arg(url("never.html"), copy)).toBool(), false);
    page.js("v.disableDiskCache(true)");
    QCOMPARE(page.js(QStringLiteral("v.saveAsCache('%1', '%2')").arg(url("b.html"), copy)).toBool(), false);
}

void NestViewTest::storesPerView()
{
    PageFixture page;
    QVERIFY(openOuter(page, "<embed id='w' type='application/x-corvanix-webkit2' width='10' height='10'>"));
    page.js("watch('w')");
    QVERIFY(navNested(page, url("talk.html")));
    // talk.html stored its path, and that value must still be there after the view moved on to
    // a.html.
    QVERIFY(navNested(page, url("a.html")));
    // The second document of the view sees what the first stored; the outer page sees it too.
    QCOMPARE(page.js("document.getElementById('v').eval('InvokeMe.map().string().get(\"seen\")')").toString(),
        QString("/talk.html"));
    QCOMPARE(page.js("document.getElementById('v').getInvokeMe().map().string().get('seen')").toString(),
        QString("/talk.html"));
    QCOMPARE(
        page.js("document.getElementById('w').getInvokeMe().map().string().has('seen')").toBool(), false);
    // A new bridge object starts with empty stores.
    page.js("var v = document.getElementById('v'); v.uninstJsAPIObject()");
    QCOMPARE(page.js("v.getInvokeMe() === null").toBool(), true);
    QCOMPARE(page.js("v.eval('typeof InvokeMe')").toString(), QString("undefined"));
    page.js("v.setupJsAPIObject()");
    // A freshly set-up bridge starts with empty stores.
    QCOMPARE(page.js("v.eval('InvokeMe.map().string().keys().length')").toInt(), 0);
}

void NestViewTest::storeEdgeCases()
{
    PageFixture page;
    QVERIFY(openOuter(page));
    page.js("var l = document.getElementById('v').getInvokeMe().map().list();"
            "var s = document.getElementById('v').getInvokeMe().map().string();");
    // With nothing stored, get() and get of a missing key both read as 0 after toInt.
    QCOMPARE(page.js("l.get()").toInt(), 0);
    QCOMPARE(page.js("l.get('missing')").toInt(), 0);
    QCOMPARE(page.js("s.get('missing')").toString(), QString(""));
    // A value already under a key is skipped: 'x' twice, then y, x and z, gives x,y,z. Duplicates
    // inside one new array are kept: q,q. A number or an object adds an empty key.
    page.js("l.insert('k', 'x'); l.insert('k', 'x'); l.insert('k', ['y', 'x', 'z']); l.insert('n', 5);"
            "l.insert('o', {}); l.insert('d', ['q', 'q'])");
    QCOMPARE(page.js("l.get('k').join(',')").toString(), QString("x,y,z"));
    QCOMPARE(page.js("l.count('n')").toInt(), 0);
    QCOMPARE(page.js("l.get('o').length").toInt(), 0);
    QCOMPARE(page.js("l.get('d').join(',')").toString(), QString("q,q"));
    // Without a key, get() returns the whole store as JSON text.
    QCOMPARE(page.js("JSON.parse(l.get()).k.join(',')").toString(), QString("x,y,z"));
    // clear('d') empties d but keeps it, since the keys stay d,k,n,o in sorted order.
    page.js("l.remove('k', 'y'); l.clear('d')");
    QCOMPARE(page.js("l.get('k').join(',')").toString(), QString("x,z"));
    QCOMPARE(page.js("l.keys().join(',')").toString(), QString("d,k,n,o"));
    page.js("l.remove('k'); l.clear()");
    QCOMPARE(page.js("l.count()").toInt(), 0);
    // In the string store a later insert replaces the earlier value, so a ends as 3 and there are
    // two keys.
    page.js("s.insert('b', '2'); s.insert('a', '1'); s.insert('a', '3')");
    QCOMPARE(page.js("s.keys().join(',') + '|' + s.get('a') + '|' + s.count() + '|' + s.has('b')").toString(),
        QString("a,b|3|2|true"));
}

void NestViewTest::nestedInsideNested()
{
    // The nested document is the application's own (its origin is trusted): it may nest further.
    PageFixture page;
    QVERIFY(openOuter(page));
    // The inner document gets the server root as its base, so its embed is built like the outer
    // one.
    page.js("var v = document.getElementById('v');"
            "v.html(\"<embed id='inner' type='application/x-corvanix-webkit2' width='200' height='100'>\", '"
        + url(QString()) + "')");
    QVERIFY(page.waitFor("v.eval('var i = document.getElementById(\"inner\"); i && typeof i.eval === "
                         "\"function\"') === true"));
    QCOMPARE(page.js("v.eval('document.getElementById(\"inner\").eval(\"3*3\")')").toInt(), 9);
    QCOMPARE(page.js("v.eval('document.getElementById(\"inner\").getInvokeMe().ver()')").toString(),
        QString("4.0.4"));
}

void NestViewTest::captureFromNestedView()
{
    PageFixture page;
    QVERIFY(openOuter(page));
    page.js("var v = document.getElementById('v');"
            "v.html(\"<body style='margin:0;background:#00ff00'><div id='box' style='width:30px;height:20px;"
            "background:#0000ff'></div></body>\")");
    QVERIFY(page.waitFor("v.eval('document.getElementById(\"box\") !== null') === true"));
    // The screenshot comes back as base64 image data. (100, 100) lies in the green body and (5, 5)
    // inside the 30×20 blue box.
    const QImage whole
        = QImage::fromData(QByteArray::fromBase64(page.js("v.screenshot()").toString().toLatin1()));
    QVERIFY(!whole.isNull());
    QCOMPARE(whole.pixelColor(100, 100), QColor(Qt::green));
    QCOMPARE(whole.pixelColor(5, 5), QColor(Qt::blue));
    const QImage box
        = QImage::fromData(QByteArray::fromBase64(page.js("v.elementshot('#box')").toString().toLatin1()));
    QCOMPARE(box.size(), QSize(30, 20));
    QCOMPARE(box.pixelColor(10, 10), QColor(Qt::blue));
    // The point (3, 3) lies inside the box, so the grab is expected to have the box's size.
    const QImage grabbed
        = QImage::fromData(QByteArray::fromBase64(page.js("v.elementgrab(3, 3)").toString().toLatin1()));
    QCOMPARE(grabbed.size(), QSize(30, 20));
    // A selector that matches nothing gives an empty string.
    QCOMPARE(page.js("v.elementshot('#none')").toString(), QString(""));
}

void NestViewTest::removedViewIsDestroyed()
{
    PageFixture page;
    QVERIFY(openOuter(page));
    QPointer<QWebView> nested = nestedWidget(page);
    QVERIFY(nested);
    QObject *bridgeObject = nullptr;
    // The bridge is fetched through the meta-object system. QPointer clears itself once its object
    // is deleted.
    QVERIFY(QMetaObject::invokeMethod(nested, "getInvokeMe", Q_RETURN_ARG(QObject *, bridgeObject)));
    QPointer<QObject> bridge = bridgeObject;
    QPointer<QObject> nestedPage = nested->page();
    QVERIFY(bridge && nestedPage);
    // v is set to null so no script reference keeps the element alive. QTRY_VERIFY then polls
    // until the widget is gone, and the bridge and the page must be gone with it.
    page.js("var v = document.getElementById('v'); v.parentNode.removeChild(v); v = null;");
    QTRY_VERIFY(nested.isNull());
    QVERIFY(bridge.isNull());
    QVERIFY(nestedPage.isNull());
}

// Generates main, which creates the application object and runs every private slot in order.
QTEST_MAIN(NestViewTest)
#include "tst_nestview.moc"
