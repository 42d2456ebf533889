// The program with CORVANIX_ENGINE=webengine, driven through pages as an application's author
// writes them: each page prints "RESULT <json>" on its console, which the program passes to
// standard error.

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// Each test runs the program named by CVX_BIN_DIR on a page written into a fresh temporary home,
// then compares the JSON text the page printed after "RESULT " with the expected text. A missing
// result makes the comparison fail instead of hanging the test.
class WebEngineTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before every test function and before every data row, so each run gets a
    // home folder of its own with no files or cookies from an earlier run.
    void init();
    void synchronousCalls_data();
    void synchronousCalls();
    void closeProtocolAndMessages();
    void cookiesAndHooks();
    void webPagesGetObjectsOnlyWhenTrusted_data();
    void webPagesGetObjectsOnlyWhenTrusted();
    void modernPageRendersAndCallsNatives();

private:
    // Runs a page (its body) in the program until it prints its result; answers the result's
    // JSON text ("" when it printed none in time).
    QString runPage(const QString &body, int timeoutMs = 60000);
    // Writes html under the given name into the current home folder; answers false when the file
    // cannot be opened or not every byte is written.
    bool writePage(const QString &name, const QByteArray &html);

    // Owned here: reset in init deletes the previous folder together with everything a page left
    // in it.
    QScopedPointer<QTemporaryDir> m_home;
};

void WebEngineTest::init()
{
    m_home.reset(new QTemporaryDir);
    QVERIFY(m_home->isValid());
}

bool WebEngineTest::writePage(const QString &name, const QByteArray &html)
{
    QFile page(m_home->filePath(name));
    // A short write counts as failure, so a truncated page is never run.
    return page.open(QIODevice::WriteOnly) && page.write(html) == html.size();
}

QString WebEngineTest::runPage(const QString &body, int timeoutMs)
{
    // Wraps the body in a minimal UTF-8 document; when writing fails, the null string answered
    // here makes the caller's QCOMPARE show the mismatch.
    if (!writePage("page.html",
            "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>" + body.toUtf8()
                + "</body></html>"))
        return QString();
    QProcess program;
    // Relative names used by pages, such as out.txt or vue.js, resolve against this folder.
    program.setWorkingDirectory(m_home->path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CORVANIX_ENGINE", "webengine");
    // Data and cache folders that follow the XDG variables land inside the home, so they are
    // removed with it and every run starts empty.
    environment.insert("XDG_DATA_HOME", m_home->filePath("data"));
    environment.insert("XDG_CACHE_HOME", m_home->filePath("cache"));
    program.setProcessEnvironment(environment);
    // The page is passed as an absolute path, so it does not depend on the working folder.
    program.start(qEnvironmentVariable("CVX_BIN_DIR") + "/Corvanix", {m_home->filePath("page.html")});
    if (!program.waitForStarted())
        return QString();
    QByteArray errors;
    QString result;
    // Defaults to 60 s; the loop below also stops as soon as the program exits or a result is
    // found.
    QDeadlineTimer deadline(timeoutMs);
    while (result.isNull() && !deadline.hasExpired() && program.state() == QProcess::Running) {
        // Events keep running meanwhile: a test's own server answers the program.
        QTest::qWait(100);
        // Both channels go into one growing buffer, so a RESULT line cut across two reads is still
        // found once its newline arrives.
        errors += program.readAllStandardError() + program.readAllStandardOutput();
        // Example: a buffer of "x\nRESULT [1]\n" gives at = 2 and end = 12, so mid(9, 3) yields
        // "[1]".
        const int at = errors.indexOf("RESULT ");
        const int end = at < 0 ? -1 : errors.indexOf('\n', at);
        // With no newline after the marker yet, end is -1 and the loop waits for more output; end
        // > at holds only when both the marker and its newline were found.
        if (end > at)
            result = QString::fromUtf8(errors.mid(at + 7, end - at - 7));
    }
    if (program.state() == QProcess::Running) {
        // The page ends the program itself once done; a page that does not is ended here.
        if (!program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished();
        }
    }
    // Everything the program printed is shown only when no result came, to explain the failure.
    if (result.isNull())
        qWarning("program output:\n%s", errors.constData());
    return result;
}

// Each row is a script expression and the JSON text its value must stringify to.
void WebEngineTest::synchronousCalls_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cipher, overload by count") << "Corvanix.cry.md5('abc')"
                                               << "\"900150983cd24fb0d6963f7d28e17f72\"";
    // Writes with one call and reads back with another in the same statement; the expected
    // read-back ends in a newline.
    QTest::newRow("file round trip")
        << "[Corvanix.file.write('out.txt', 'ä ü'), Corvanix.file.readString('out.txt')]"
        << "[true,\"ä ü\\n\"]";
    // Reading the same property twice must answer the identical object, not a fresh wrapper each
    // time.
    QTest::newRow("same object each read") << "Corvanix.file === Corvanix.file"
                                           << "true";
    // Exactly one dialog is registered, and the main window's key is the empty text.
    QTest::newRow("window registry") << "[Corvanix.dialogs.count(), CorvanixMe.getWindowKey()]"
                                     << "[1,\"\"]";
    QTest::newRow("unknown member") << "typeof Corvanix.file.noSuchMember"
                                    << "\"undefined\"";
    // Only members of the application's own interface are visible to scripts: the client keeps
    // get, while start, terminate and deleteLater read as undefined.
    QTest::newRow("Qt's own members hidden")
        << "(function () { var c = Corvanix.http.createClient(); return [typeof c.get, typeof c.start,"
           " typeof c.terminate, typeof c.deleteLater, typeof Corvanix.file.deleteLater]; })()"
        << "[\"function\",\"undefined\",\"undefined\",\"undefined\",\"undefined\"]";
    QTest::newRow("workbook") << "(function () { var book = Corvanix.excel.createBook();"
                                 " return [book !== null, typeof book.saveAs]; })()"
                              << "[true,\"function\"]";
}

// The expression is wrapped in try, so a throw is printed as "threw …" and the test fails on the
// comparison instead of waiting for the timeout.
void WebEngineTest::synchronousCalls()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    // Relative file names are the working folder's: the program runs in the test's home.
    const QString result = runPage("<script>var value; try { value = " + expression
        + "; } catch (e) { value = 'threw ' + e; }\n"
          "console.log('RESULT ' + JSON.stringify(value)); CorvanixMe.slCallbackClose();</script>");
    // slCallbackClose in the page ends the program right after it prints, so runPage does not have
    // to kill it.
    QCOMPARE(result, expected);
}

// The onMessage handler calls close, which starts the close sequence; the result is printed only
// from the second onClose call, after the first was refused with e.exit(false).
void WebEngineTest::closeProtocolAndMessages()
{
    // A first close is refused by the page's handler, the second goes through; messages arrive
    // asynchronously with the sender's dialog object first.
    const QString result = runPage(R"(<script>
var log = [];
CorvanixMe.onMessage.connect(function (sender, cmd, message) {
    log.push(cmd + ':' + message + ':' + (sender.getWindowKey() === ''));
    CorvanixMe.close();
});
var asked = 0;
CorvanixMe.onClose.connect(function (sender, e) {
    asked++;
    if (asked === 1) { e.exit(false); setTimeout(function () { CorvanixMe.close(); }, 50); }
    else { console.log('RESULT ' + JSON.stringify(log.concat(['closes after ' + asked]))); }
});
CorvanixMe.postMessage('hello', 'world');
</script>)");
    // One message with the sender's empty window key, then the window closes on the second
    // request.
    QCOMPARE(result, QString("[\"hello:world:true\",\"closes after 2\"]"));
}

void WebEngineTest::cookiesAndHooks()
{
    // Cookies go to the profile's store, which reports them back asynchronously; a hooked
    // confirm() is answered without a box, a hooked alert() is swallowed with its text kept.
    const QString result = runPage(R"(<script>
CorvanixMe.setCookie('token', 'v1', 'app.test');
CorvanixMe.setHookConfirm(true);
CorvanixMe.setConfirmReturn(true);
CorvanixMe.setHookAlert(true);
var answer = confirm('sure?');
alert('quiet');
setTimeout(function () {
    var found = CorvanixMe.getCookie('token', 'app.test');
    CorvanixMe.deleteCookie('token', 'app.test');
    setTimeout(function () {
        console.log('RESULT ' + JSON.stringify([found, CorvanixMe.getCookie('token', 'app.test'), answer,
            CorvanixMe.getConfirmMsg(), CorvanixMe.getAlertMsg()]));
        CorvanixMe.slCallbackClose();
    }, 500);
}, 500);
</script>)");
    // Cookie found before deletion and empty after it, confirm answered true, and both hooked
    // texts kept.
    QCOMPARE(result, QString("[\"v1\",\"\",true,\"sure?\",\"quiet\"]"));
}

// Each row gives a navigation script with %1 standing for the page's address, and the result
// expected after it.
void WebEngineTest::webPagesGetObjectsOnlyWhenTrusted_data()
{
    QTest::addColumn<QString>("navigation");
    QTest::addColumn<QString>("expected");
    // Followed by the page itself: not trusted, no objects.
    QTest::newRow("page follows a link") << "location.href = '%1';"
                                         << "[\"undefined\",\"undefined\",\"undefined\",\"refused\"]";
    // Opened by the application: trusted, as on the default engine.
    QTest::newRow("application opens it") << "CorvanixMe.setUrl('%1');"
                                          << "[\"object\",\"object\",\"function\",\"refused\"]";
}

void WebEngineTest::webPagesGetObjectsOnlyWhenTrusted()
{
    QFETCH(QString, navigation);
    QFETCH(QString, expected);
    // A web page on loopback: whatever it gets, its own request to the bridge with a secret of
    // its making is refused.
    QTcpServer server;
    // Listens on a loopback port the system chooses; the page below is served from it.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The served page records the types of the three globals, then sends a synchronous request to
    // the bridge scheme with a made-up secret; an exception pushes "refused".
    const QByteArray hostile = R"(<!doctype html><script>
var found = [typeof Corvanix, typeof CorvanixMe, typeof window.__cvxDispatch];
var request = new XMLHttpRequest();
try { request.open('GET', 'cvx-bridge:0123456789abcdef0123456789abcdef?o=1&m=width&a=[]', false); request.send();
      found.push('answered ' + request.status + ' ' + request.responseText); }
catch (e) { found.push('refused'); }
console.log('RESULT ' + JSON.stringify(found));
if (window.CorvanixMe) CorvanixMe.slCallbackClose();
</script>)";
    // Each accepted socket answers once: when a chunk read from it contains the blank line that
    // ends the headers, it writes the page and closes the connection.
    connect(&server, &QTcpServer::newConnection, this, [&server, hostile]() {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [socket, hostile]() {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                    + QByteArray::number(hostile.size()) + "\r\n\r\n" + hostile);
                socket->disconnectFromHost();
            });
        }
    });
    // The start page navigates by itself through location.href, the route a page takes when it
    // follows a link.
    const QString result = runPage(
        QString("<script>location.href = 'http://127.0.0.1:%1/';</script>").arg(server.serverPort()));
    // None of the three globals is defined, and the bridge request throws.
    QCOMPARE(result, QString("[\"undefined\",\"undefined\",\"undefined\",\"refused\"]"));
}

void WebEngineTest::modernPageRendersAndCallsNatives()
{
    // Vue 3 and Chart.js 4 from the npm registry, kept in a cache folder between runs.
    QDir cache(qEnvironmentVariable("CVX_NPM_CACHE", QDir::temp().filePath("corvanix-npm-cache")));
    QVERIFY(cache.mkpath("."));
    const QString vue = cache.filePath("vue.global.prod.js");
    const QString chart = cache.filePath("chart.umd.js");
    // Downloads only when either file is missing, so later runs work offline.
    if (!QFile::exists(vue) || !QFile::exists(chart)) {
        const QString npm = QStandardPaths::findExecutable("npm");
        if (npm.isEmpty())
            QSKIP("npm is not installed (scripts/install-deps all installs it)");
        QProcess pack;
        pack.setWorkingDirectory(cache.path());
        // npm pack writes one tarball per package into the working folder and prints their file
        // names on standard output, one per line.
        pack.start(npm, {"pack", "--silent", "vue@3", "chart.js@4"});
        // A timeout of 2 minutes or a non-zero exit skips the test instead of failing it, since
        // the registry may be unreachable.
        if (!pack.waitForFinished(120000) || pack.exitCode() != 0)
            QSKIP(qPrintable("the npm registry cannot be reached: " + pack.readAllStandardError().trimmed()));
        const QStringList archives
            = QString::fromUtf8(pack.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        for (const QString &archive : archives) {
            // The archive name's prefix decides which built file is taken out of it and where that
            // file is stored.
            const bool isVue = archive.startsWith("vue-");
            QProcess tar;
            tar.setWorkingDirectory(cache.path());
            // -O makes tar write the member to standard output instead of extracting it to disk.
            tar.start("tar",
                {"xzf", archive, "-O",
                    isVue ? "package/dist/vue.global.prod.js" : "package/dist/chart.umd.js"});
            QVERIFY(tar.waitForFinished(60000));
            QFile out(isVue ? vue : chart);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(tar.readAllStandardOutput());
        }
    }
    // Copied into the home folder, so the page's relative script sources load from its own folder.
    QVERIFY(QFile::copy(vue, m_home->filePath("vue.js")));
    QVERIFY(QFile::copy(chart, m_home->filePath("chart.js")));
    // The computed hash calls a native method synchronously; the chart draws without animation, so
    // its pixels exist at once. The loop counts pixels whose alpha byte (every fourth byte from
    // index 3) is non-zero, and more than 1000 means the bars were painted.
    const QString result = runPage(R"(
<div id="app"><input v-model="name"><p id="hash">{{ hash }}</p><canvas id="chart" width="400" height="200"></canvas></div>
<script src="vue.js"></script><script src="chart.js"></script>
<script>
const app = Vue.createApp({
    data() { return { name: 'abc' }; },
    // A native call inside a computed property: answered within the same statement.
    computed: { hash() { return Corvanix.cry.md5(this.name); } },
    mounted() {
        const chart = new Chart(document.getElementById('chart'), {
            type: 'bar', options: { animation: false, responsive: false },
            data: { labels: ['a', 'b', 'c'], datasets: [{ label: 'n', data: [3, 1, 2], backgroundColor: '#3366cc' }] }
        });
        const pixels = chart.ctx.getImageData(0, 0, 400, 200).data;
        let painted = 0;
        for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0) painted++;
        this.$nextTick(() => {
            console.log('RESULT ' + JSON.stringify({ text: document.getElementById('hash').textContent,
                painted: painted > 1000, proxy: typeof Proxy }));
            CorvanixMe.slCallbackClose();
        });
    }
});
CorvanixMe.show();
app.mount('#app');
</script>)");
    // The text must be the digest of "abc" as rendered by Vue, the canvas painted, and Proxy
    // available.
    QCOMPARE(result,
        QString("{\"text\":\"900150983cd24fb0d6963f7d28e17f72\",\"painted\":true,\"proxy\":\"function\"}"));
}

// The test process needs no GUI of its own; the windows belong to the launched program.
QTEST_GUILESS_MAIN(WebEngineTest)
#include "tst_webengine.moc"
