// The HTTP client as page scripts use it: Corvanix.http in a real window, requests to the Python
// test server on 127.0.0.1.
// pagefixture.h returns guarded pointers inline, so it needs the full types first.
#include "core/qxcoreapplication.h"
#include "windows/qxdialogbase.h"

#include "httppeers.h"
#include "pagefixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestHttpPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void synchronousRequest_data();
    void synchronousRequest();
    void pageStaysResponsiveDuringSynchronousRequest();
    void asynchronousRequest();
    void busyClientFromPage();
    void lookupHost();

private:
    QVariantMap evaluate(const QString &script);

    HttpPeers m_peers;
    QTemporaryDir m_dir;
    std::unique_ptr<PageFixture> m_page;
};

void TestHttpPage::initTestCase()
{
    // Test mode sends standard locations to test-only directories, so nothing the client writes
    // lands in the user's real ones.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // The server must be up before any init, because each page takes its address as the base URL.
    QVERIFY2(m_peers.startServer(), "the Python test server did not start");
}

void TestHttpPage::init()
{
    // Each test function gets a new page, so window globals such as done or busyDone never carry
    // over from an earlier test.
    m_page = std::make_unique<PageFixture>();
    // The page's base URL is the test server's root, so scripts run with the same origin they send
    // requests to.
    QVERIFY(m_page->loadHtml(QStringLiteral("<html><body>http client page</body></html>"),
        QUrl(m_peers.http(QStringLiteral("/")))));
    // Stops here if the bridge object is missing, so later failures point at requests rather than
    // at a page without Corvanix.http.
    QVERIFY(m_page->js(QStringLiteral("typeof Corvanix.http.createClient")).toString() == "function");
}

void TestHttpPage::cleanup()
{
    // Destroys the page at the end of each test function, before the next init builds a fresh one.
    m_page.reset();
}

// If the script returns something other than a JSON object, fromJson gives a null document and the
// map is empty, so each value() is a null QVariant and the checks fail instead of crashing.
QVariantMap TestHttpPage::evaluate(const QString &script)
{
    // Scripts answer with JSON text, so the comparison does not depend on the bridge's value mapping.
    return QJsonDocument::fromJson(m_page->js(script).toString().toUtf8()).object().toVariantMap();
}

// Every row runs inside the same wrapper in synchronousRequest, where base is the server root and
// target is the download path; both the request and the check are inserted as raw script.
void TestHttpPage::synchronousRequest_data()
{
    QTest::addColumn<QString>("request"); // script run with a fresh client "c"; its value is "ok"
    QTest::addColumn<QString>("check"); // script whose value is compared with expected
    QTest::addColumn<QString>("expected");

    // The check joins code and body, so one comparison covers both, including the body's trailing
    // newline.
    QTest::newRow("get") << QStringLiteral("c.get(base + 'small')")
                         << QStringLiteral("c.getResponseCode() + ' ' + c.getContent()")
                         << QStringLiteral("200 hello from the test server\n");
    QTest::newRow("get 404") << QStringLiteral("c.get(base + 'status/404')")
                             << QStringLiteral("String(c.getResponseCode())") << QStringLiteral("404");
    QTest::newRow("post") << QStringLiteral("c.post(base + 'echo', 'a=1&b=2')")
                          << QStringLiteral("JSON.parse(c.getContent()).body") << QStringLiteral("a=1&b=2");
    QTest::newRow("header") << QStringLiteral("c.addHeader('X-Page', 'yes'), c.get(base + 'echo')")
                            << QStringLiteral("JSON.parse(c.getContent()).headers['X-Page']")
                            << QStringLiteral("yes");
    // The value is true only when some text came back; the expected content holds non-ASCII
    // characters, so this row checks that the client decoded them to exactly those characters.
    QTest::newRow("downloadString") << QStringLiteral("c.downloadString(base + 'charset/gbk-header') !== ''")
                                    << QStringLiteral("c.getContent()")
                                    << QStringLiteral("<html><body>中文测试页面</body></html>");
    // An empty address must return "" and leave the error code reading as the text "3"; this row
    // is also the one exempt from the progress check.
    QTest::newRow("downloadString empty")
        << QStringLiteral("c.downloadString('') === ''") << QStringLiteral("String(c.getErrorCode())")
        << QStringLiteral("3");
    // Only this row writes to target, and synchronousRequest checks the file by the "download"
    // data tag.
    QTest::newRow("download") << QStringLiteral("c.download(base + 'small', target)")
                              << QStringLiteral("String(c.getResponseCode())") << QStringLiteral("200");
}

void TestHttpPage::synchronousRequest()
{
    QFETCH(QString, request);
    QFETCH(QString, check);
    QFETCH(QString, expected);

    // The file is removed first, so the existence check proves that this row's download wrote it.
    const QString target = m_dir.filePath(QStringLiteral("page-download.txt"));
    QFile::remove(target);
    // The wrapper counts each onProgress signal and returns ok, the check's value and the count as
    // one JSON object; the single-quoted literals for base and target are filled in by arg before
    // the script runs.
    const QVariantMap answer
        = evaluate(QStringLiteral("(function() { var base = '%1', target = '%2';"
                                  "  var c = Corvanix.http.createClient(); var progress = 0;"
                                  "  c.onProgress.connect(function(total, loaded) { ++progress; });"
                                  "  var ok = (%3);"
                                  "  return JSON.stringify({ok: ok, value: %4, progress: progress}); })()")
                       .arg(m_peers.http(QStringLiteral("/")), target, request, check));
    QCOMPARE(answer.value("ok").toBool(), true);
    QCOMPARE(answer.value("value").toString(), expected);
    if (QByteArray(QTest::currentDataTag()) == "download")
        QCOMPARE(QFile::exists(target), true);
    // Every row except "downloadString empty" must see at least one progress signal.
    if (!QByteArray(QTest::currentDataTag()).endsWith("empty"))
        QVERIFY(answer.value("progress").toInt() >= 1);
}

void TestHttpPage::pageStaysResponsiveDuringSynchronousRequest()
{
    // Timers of the page keep firing while the script sits in a synchronous request of about 1 s.
    const QVariantMap answer = evaluate(
        QStringLiteral("(function() { var c = Corvanix.http.createClient(), ticks = 0, seen = [];"
                       "  var timer = setInterval(function() { ++ticks; }, 20);"
                       "  c.onProgress.connect(function(total, loaded) { seen.push(loaded); });"
                       "  var ok = c.get('%1');"
                       "  clearInterval(timer);"
                       "  return JSON.stringify({ok: ok, ticks: ticks, size: c.getContent().length,"
                       "                         last: seen[seen.length - 1], count: seen.length}); })()")
            .arg(m_peers.http(QStringLiteral("/slow?size=100000&chunks=5&delay=200"))));
    QCOMPARE(answer.value("ok").toBool(), true);
    QCOMPARE(answer.value("size").toInt(), 100000);
    // ticks can rise only while get() is blocking the script, so five or more shows timers were
    // served during the request; the count is printed on failure.
    QVERIFY2(answer.value("ticks").toInt() >= 5, qPrintable(answer.value("ticks").toString()));
    // At least three progress signals must arrive, and the last loaded value must equal the full
    // 100000 bytes.
    QVERIFY(answer.value("count").toInt() >= 3);
    QCOMPARE(answer.value("last").toInt(), 100000);
}

void TestHttpPage::asynchronousRequest()
{
    // State lives on window so the callback can fill it after this evaluation returns; the result
    // is true only if asynGet was accepted and its callback had not already run before the call
    // returned.
    const QVariant started
        = m_page->js(QStringLiteral(
            "window.progress = []; window.done = null; window.client = Corvanix.http.createClient();"
            "client.onProgress.connect(function(total, loaded) { progress.push([total, loaded]); });"
            "client.onCallback.connect(function(obj) {"
            "  done = {code: obj.getResponseCode(), size: obj.getContent().length,"
            "          url: obj.getEffectiveUrl(), error: obj.getErrorCode()}; });"
            "client.asynGet('%1') && window.done === null")
                         .arg(m_peers.http(QStringLiteral("/slow?size=50000&chunks=5&delay=150"))));
    QCOMPARE(started.toBool(), true);
    // The callback sets done; waiting up to 15 s covers the 5 × 150 ms served by the slow path.
    QVERIFY(m_page->waitFor(QStringLiteral("window.done !== null"), 15000));
    const QVariantMap done = evaluate(QStringLiteral("JSON.stringify(done)"));
    QCOMPARE(done.value("code").toInt(), 200);
    QCOMPARE(done.value("size").toInt(), 50000);
    QCOMPARE(done.value("error").toInt(), 0);
    // The effective URL must match the requested one character for character, query included.
    QCOMPARE(
        done.value("url").toString(), m_peers.http(QStringLiteral("/slow?size=50000&chunks=5&delay=150")));
    // Each progress entry is [total, loaded], so index 1 of the last entry must equal the
    // 50000-byte size.
    QVERIFY(m_page->js(QStringLiteral("progress.length >= 3")).toBool());
    QCOMPARE(m_page->js(QStringLiteral("progress[progress.length - 1][1]")).toInt(), 50000);

    // The client is kept and reused by the page.
    QVERIFY(m_page
                ->js(QStringLiteral("done = null; client.asynPost('%1', 'again=1')")
                         .arg(m_peers.http(QStringLiteral("/echo"))))
                .toBool());
    // done is set back to null in the same call that starts the post, so this wait can be met only
    // by the second callback.
    QVERIFY(m_page->waitFor(QStringLiteral("window.done !== null"), 15000));
    QCOMPARE(m_page->js(QStringLiteral("JSON.parse(client.getContent()).body")).toString(),
        QStringLiteral("again=1"));
}

void TestHttpPage::busyClientFromPage()
{
    // asynGet starts a slow request, and c.get on the same client is then tried while the first
    // one is still in flight.
    const QVariantMap answer = evaluate(
        QStringLiteral("(function() { window.busyDone = false; var c = Corvanix.http.createClient();"
                       "  c.onCallback.connect(function() { busyDone = true; });"
                       "  var first = c.asynGet('%1');"
                       "  var second = c.get('%2');"
                       "  return JSON.stringify({first: first, second: second, error: c.getError()}); })()")
            .arg(m_peers.http(QStringLiteral("/slow?size=100&chunks=2&delay=300")),
                m_peers.http(QStringLiteral("/small"))));
    QCOMPARE(answer.value("first").toBool(), true);
    QCOMPARE(answer.value("second").toBool(), false);
    QCOMPARE(answer.value("error").toString(), QStringLiteral("The client is busy with another request"));
    // Waiting for the first request's callback lets it finish before cleanup destroys the page.
    QVERIFY(m_page->waitFor(QStringLiteral("window.busyDone"), 15000));
}

void TestHttpPage::lookupHost()
{
    // lookupHost answers with JSON array text, which is parsed into a list here; a literal address
    // resolves to itself.
    const QVariantList addresses = QJsonDocument::fromJson(
        m_page->js(QStringLiteral("Corvanix.http.lookupHost('127.0.0.1')")).toByteArray())
                                       .toVariant()
                                       .toList();
    QCOMPARE(addresses, QVariantList {QStringLiteral("127.0.0.1")});
    // A name under the reserved .invalid top-level domain does not resolve, and the result is the
    // empty array text rather than an error.
    QCOMPARE(m_page->js(QStringLiteral("Corvanix.http.lookupHost('no-such-host.invalid')")).toString(),
        QStringLiteral("[]"));
}

QTEST_MAIN(TestHttpPage)
#include "tst_httppage.moc"
