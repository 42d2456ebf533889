// The HTTP client driven from C++ against real peers on 127.0.0.1: the Python HTTP/HTTPS server,
// tinyproxy and microsocks.
#include "http/clibcurl.h"
#include "http/curlclient.h"
#include "http/qxhttp.h"
#include "httppeers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <curl/curl.h>
#include <memory>

namespace {

// The text every charset row expects to find in the decoded content, whatever encoding the server
// sent it in.
const QString gbkText = QStringLiteral("中文测试页面");

// Content that is not a JSON object parses to an empty object, so later value() lookups give empty
// strings and the comparisons fail with a visible difference instead of crashing.
QJsonObject echoOf(CurlClient &client)
{
    return QJsonDocument::fromJson(client.getContent().toUtf8()).object();
}

// A file that cannot be opened reads as "<missing>" rather than "", so a missing target never
// compares equal to an empty one and shows up plainly in failure messages.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

// True only when the file opened and every byte was written; a short or failed write gives false.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Each private slot is a test; a slot ending in _data fills the rows its twin of the same name
// fetches with QFETCH.
class TestCurlClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void requestOutcome_data();
    void requestOutcome();
    void responseHeaders();
    void content_data();
    void content();
    void postBody();
    void requestLinesServeOneRequest();
    void malformedResolve();
    void cookieString();
    void cookieHarvest_data();
    void cookieHarvest();
    void defaultCookieFileIsPerUser();
    void cookieJarReceivesCookies();
    void tlsVerification_data();
    void tlsVerification();
    void downloadReplacesTargetOnlyOnSuccess_data();
    void downloadReplacesTargetOnlyOnSuccess();
    void asynchronousRequest();
    void busyClientRefusesSecondRequest();
    void quitOfTheThreadStrandsNothing();
    void destroyedDuringItsOwnRequest();
    void timeout_data();
    void timeout();
    void bodyKeptInMemoryIsCapped_data();
    void bodyKeptInMemoryIsCapped();
    void parallelClients();
    void synchronousRequestsOnThreadsThatEnd();
    void settingsStayWithTheirClient_data();
    void settingsStayWithTheirClient();
    void droppedConnectionCostsARetry_data();
    void droppedConnectionCostsARetry();
    void proxies_data();
    void proxies();
    void portAppliesWithProxySettings();
    void socksWithWrongPassword();
    void lookupHost_data();
    void lookupHost();

private:
    // Started once in initTestCase and shared by every test, so the peer ports and logs stay the
    // same across the run.
    HttpPeers m_peers;
    // Holds the files the tests write: downloaded targets, cookie jars and cookie files.
    QTemporaryDir m_dir;
};

void TestCurlClient::initTestCase()
{
    // Keeps the per-user default cookie file of the client out of the real data folder.
    QStandardPaths::setTestModeEnabled(true);
    // Library-wide setup has to come before any client is made.
    QVERIFY(CLibcurl::globalInit());
    QVERIFY(m_dir.isValid());
    // A failing QVERIFY here ends initTestCase, and Qt Test then runs no test at all, so every
    // later test can assume all four peers are up.
    QVERIFY2(m_peers.startServer(), "the Python test server did not start");
    QVERIFY2(m_peers.startTinyproxy(), "tinyproxy did not start");
    QVERIFY2(m_peers.startMicrosocks(QStringLiteral("cvxuser"), QStringLiteral("s3cret")),
        "microsocks did not start");
    QVERIFY2(m_peers.startSocks4(), "the SOCKS4 test proxy did not start");
}

void TestCurlClient::cleanupTestCase()
{
    // Removes the cookie file the clients may have written at the default, test-mode location,
    // then ends the library state after every client of the tests has gone.
    QFile::remove(CLibcurl::defaultCookieFile());
    CLibcurl::globalCleanup();
}

void TestCurlClient::requestOutcome_data()
{
    // result is what the request call returns; responseCode and errorCode are what the client
    // reports afterwards.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("responseCode");
    QTest::addColumn<int>("errorCode");

    // An HTTP error status is still a finished transfer.
    QTest::newRow("200") << m_peers.http("/small") << true << 200 << int(CURLE_OK);
    QTest::newRow("404") << m_peers.http("/status/404") << true << 404 << int(CURLE_OK);
    QTest::newRow("500") << m_peers.http("/status/500") << true << 500 << int(CURLE_OK);
    QTest::newRow("gzip") << m_peers.http("/gzip") << true << 200 << int(CURLE_OK);
    // An empty URL and one with no host fail alike, as malformed, before any connection is tried.
    QTest::newRow("empty url") << QString() << false << 0 << int(CURLE_URL_MALFORMAT);
    QTest::newRow("malformed url") << QStringLiteral("http://") << false << 0 << int(CURLE_URL_MALFORMAT);
    QTest::newRow("unknown scheme") << QStringLiteral("gopherx://127.0.0.1/") << false << 0
                                    << int(CURLE_UNSUPPORTED_PROTOCOL);
    // A free port with nothing started on it refuses the connection, which is reported as
    // CURLE_COULDNT_CONNECT.
    QTest::newRow("unreachable port") << QStringLiteral("http://127.0.0.1:%1/").arg(PeerProcess::freePort())
                                      << false << 0 << int(CURLE_COULDNT_CONNECT);
}

void TestCurlClient::requestOutcome()
{
    QFETCH(QString, url);
    QFETCH(bool, result);
    QFETCH(int, responseCode);
    QFETCH(int, errorCode);

    CurlClient client;
    QCOMPARE(client.get(url), result);
    QCOMPARE(client.getErrorCode(), errorCode);
    // The error text has to be libcurl's own text for the code, including the text for CURLE_OK on
    // success rows.
    QCOMPARE(client.getError(), QString::fromUtf8(curl_easy_strerror(CURLcode(errorCode))));
    QCOMPARE(client.getResponseCode(), responseCode);
    if (result) {
        // The success rows all target the HTTP server without redirects, so the effective URL,
        // peer address and port are fixed and can be compared exactly.
        QCOMPARE(client.getEffectiveUrl(), url);
        QCOMPARE(client.getPrimaryip(), QStringLiteral("127.0.0.1"));
        QCOMPARE(client.getPrimaryPort(), int(m_peers.httpPort()));
        QCOMPARE(client.getLocalip(), QStringLiteral("127.0.0.1"));
        QVERIFY(client.getLocalPort() > 0);
        QVERIFY(client.getTotalTime() > 0);
        QVERIFY(!client.getContent().isEmpty());
    }
}

void TestCurlClient::responseHeaders()
{
    CurlClient client;
    // Header lookups match names exactly: "Content-Type" is found, while the lower-case spelling
    // below gives an empty string.
    QVERIFY(client.get(m_peers.http("/small")));
    QCOMPARE(client.getResponseHeader(QStringLiteral("Content-Type")), QStringLiteral("text/plain"));
    QCOMPARE(client.getContentType(), QStringLiteral("text/plain"));
    QCOMPARE(client.getResponseHeader(QStringLiteral("content-type")), QString()); // names keep their case

    // Every response of a followed chain is in the header text; the last one wins in the map.
    QVERIFY(client.get(m_peers.http("/redirect/3")));
    QCOMPARE(client.getResponseCode(), 200);
    QCOMPARE(client.getEffectiveUrl(), m_peers.http("/redirect/0"));
    QCOMPARE(client.getResponseHeader(QStringLiteral("X-Hop")), QStringLiteral("0"));
    QCOMPARE(client.getResponseHeader(QStringLiteral("Content-Type")), QStringLiteral("text/html"));
    QCOMPARE(client.getContent(), QStringLiteral("arrived\n"));

    // The setting persists for the rest of this client's requests.
    client.setAutoRedirect(false);
    QVERIFY(client.get(m_peers.http("/redirect/3")));
    QCOMPARE(client.getResponseCode(), 302);
    // The redirect URL comes back absolute even though the Location header holds only the path, so
    // the client resolves it against the request URL.
    QCOMPARE(client.getRedirectUrl(), m_peers.http("/redirect/2"));
    QCOMPARE(client.getResponseHeader(QStringLiteral("Location")), QStringLiteral("/redirect/2"));
}

void TestCurlClient::content_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("codec");
    // An empty expected text marks the row whose decoding must fail.
    QTest::addColumn<QString>("expected"); // a text the decoded content contains; "" = exactly ""

    QTest::newRow("header charset GBK") << "/charset/gbk-header"
                                        << "" << gbkText;
    QTest::newRow("meta gb2312, body not UTF-8") << "/charset/gb2312-meta"
                                                 << "" << gbkText;
    // The body is UTF-8 but declares gb2312, and the decoded text must still contain the Chinese
    // text, so the declared charset is not applied blindly.
    QTest::newRow("UTF-8 body wrongly declaring gb2312") << "/charset/utf8-wrong-meta"
                                                         << "" << gbkText;
    QTest::newRow("forced gbk") << "/charset/gbk-header"
                                << "gbk" << gbkText;
    QTest::newRow("gzip decoded") << "/gzip"
                                  << ""
                                  << "compressed body compressed body";
    // A codec name that is not known gives no text and leaves an error whose text names the codec.
    QTest::newRow("no such codec") << "/charset/gbk-header"
                                   << "no-such-codec"
                                   << "";
}

void TestCurlClient::content()
{
    QFETCH(QString, path);
    QFETCH(QString, codec);
    QFETCH(QString, expected);

    CurlClient client;
    QVERIFY(client.get(m_peers.http(path)));
    // An empty codec column calls the overload without a codec, which picks the encoding itself.
    const QString text = codec.isEmpty() ? client.getContent() : client.getContent(codec);
    if (expected.isEmpty()) {
        QCOMPARE(text, QString());
        QVERIFY(client.getError().contains(codec));
        QVERIFY(client.getErrorCode() != 0);
    } else {
        QVERIFY2(text.contains(expected), qPrintable(text));
    }
}

void TestCurlClient::postBody()
{
    CurlClient client;
    // The body mixes percent-escapes and raw Chinese characters; the echo must return it
    // unchanged, so the client sends it as given without further encoding.
    const QString data = QStringLiteral("name=%E4%B8%AD&value=1&text=中文");
    QVERIFY(client.post(m_peers.http("/echo"), data));
    const QJsonObject echo = echoOf(client);
    QCOMPARE(echo.value("method").toString(), QStringLiteral("POST"));
    QCOMPARE(echo.value("body").toString(), data);
    // A POST without an explicit content type goes out as a form.
    QCOMPARE(echo.value("headers").toObject().value("Content-Type").toString(),
        QStringLiteral("application/x-www-form-urlencoded"));
}

void TestCurlClient::requestLinesServeOneRequest()
{
    CurlClient client;
    // The user agent is a setting and persists; a header added with addHeader serves only the next
    // request.
    client.setUserAgent(QStringLiteral("CorvanixTest/1"));
    client.addHeader(QStringLiteral("X-Once"), QStringLiteral("first"));
    QVERIFY(client.get(m_peers.http("/echo")));
    QJsonObject headers = echoOf(client).value("headers").toObject();
    QCOMPARE(headers.value("X-Once").toString(), QStringLiteral("first"));
    QCOMPARE(headers.value("User-Agent").toString(), QStringLiteral("CorvanixTest/1"));

    QVERIFY(client.get(m_peers.http("/echo")));
    headers = echoOf(client).value("headers").toObject();
    QVERIFY(!headers.contains("X-Once"));
    QCOMPARE(headers.value("User-Agent").toString(), QStringLiteral("CorvanixTest/1")); // settings persist

    // clearHeader drops pending lines and the resolve override before they are used.
    client.addHeader(QStringLiteral("X-Dropped"), QStringLiteral("1"));
    // Calling clearHeader before the request removes the pending X-Dropped line, so the echo must
    // not show it.
    client.clearHeader();
    QVERIFY(client.get(m_peers.http("/echo")));
    QVERIFY(!echoOf(client).value("headers").toObject().contains("X-Dropped"));

    // The resolve override serves one request; the next one resolves normally and fails.
    const QString host = QStringLiteral("cvx-test.invalid");
    const QString url = QStringLiteral("http://%1:%2/small").arg(host).arg(m_peers.httpPort());
    // The override uses libcurl's host:port:address form, here mapping the name at the server's
    // port to 127.0.0.1.
    client.setResolve(QStringLiteral("%1:%2:127.0.0.1").arg(host).arg(m_peers.httpPort()));
    QVERIFY2(client.get(url), qPrintable(client.getError()));
    QCOMPARE(client.getResponseCode(), 200);
    CurlClient other; // the override must not reach other clients through the shared DNS cache
    // A fresh client asking for the same name right after must fail to resolve, which proves the
    // override did not reach it.
    QVERIFY(!other.get(url));
    QCOMPARE(other.getErrorCode(), int(CURLE_COULDNT_RESOLVE_HOST));
    // The owning client's second request has no override left and fails the same way.
    QVERIFY(!client.get(url));
    QCOMPARE(client.getErrorCode(), int(CURLE_COULDNT_RESOLVE_HOST));
}

void TestCurlClient::malformedResolve()
{
    CurlClient client;
    // A string not in host:port:address form must still end in a failed request with a code and a
    // text.
    client.setResolve(QStringLiteral("not a resolve entry"));
    QVERIFY(!client.get(QStringLiteral("http://cvx-test.invalid/")));
    QVERIFY(client.getErrorCode() != 0);
    QVERIFY(!client.getError().isEmpty());
}

void TestCurlClient::cookieString()
{
    CurlClient client;
    // Adding the same name and value twice keeps a single entry: "a=1;".
    client.addCookie(QStringLiteral("a"), QStringLiteral("1"));
    client.addCookie(QStringLiteral("a"), QStringLiteral("1"));
    QCOMPARE(client.getCookie(), QStringLiteral("a=1;"));
    // setCookie appends the raw text after the cookies added one by one, and the Cookie header
    // carries the combined string exactly.
    client.setCookie(QStringLiteral("b=2;"));
    QCOMPARE(client.getCookie(), QStringLiteral("a=1;b=2;"));
    QVERIFY(client.get(m_peers.http("/echo")));
    QCOMPARE(
        echoOf(client).value("headers").toObject().value("Cookie").toString(), QStringLiteral("a=1;b=2;"));
    // After clearCookie the request carries no Cookie header at all.
    client.clearCookie();
    QVERIFY(client.get(m_peers.http("/echo")));
    QVERIFY(!echoOf(client).value("headers").toObject().contains("Cookie"));
}

void TestCurlClient::cookieHarvest_data()
{
    QTest::addColumn<bool>("ignore");
    // A null cookieFile keeps the default file, while an empty one is set and turns the cookie
    // engine off; the test tells them apart with isNull.
    QTest::addColumn<QString>("cookieFile");
    QTest::addColumn<QString>("expected");

    // The second request sets the same cookie again, yet getCookie lists it once.
    QTest::newRow("harvested once") << false << QString() << QStringLiteral("sid=abc;");
    QTest::newRow("ignored") << true << QString() << QString();
    QTest::newRow("cookie engine off") << false << QStringLiteral("") << QString();
}

void TestCurlClient::cookieHarvest()
{
    QFETCH(bool, ignore);
    QFETCH(QString, cookieFile);
    QFETCH(QString, expected);

    CurlClient client;
    client.setIgnoreCookie(ignore);
    if (!cookieFile.isNull())
        client.setCookieFile(cookieFile);
    // Two identical requests check that a cookie the server sets on both is harvested without
    // duplication.
    QVERIFY(client.get(m_peers.http("/cookie?sid=abc")));
    QVERIFY(client.get(m_peers.http("/cookie?sid=abc")));
    QCOMPARE(client.getCookie(), expected);
}

void TestCurlClient::defaultCookieFileIsPerUser()
{
    // In test mode DataLocation points to a test folder, so this path stays out of the user's real
    // data.
    const QString path = CLibcurl::defaultCookieFile();
    QCOMPARE(path,
        QStandardPaths::writableLocation(QStandardPaths::DataLocation)
            + QStringLiteral("/cache/curl-cookie.txt"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(writeFile(path, "127.0.0.1\tFALSE\t/\tFALSE\t0\tstored\tfromfile\n"));

    // The cookie engine reads the default file: the stored cookie goes out and is harvested.
    CurlClient client;
    QVERIFY(client.get(m_peers.http("/echo")));
    QCOMPARE(echoOf(client).value("headers").toObject().value("Cookie").toString(),
        QStringLiteral("stored=fromfile"));
    // The cookie loaded from the file counts as harvested and is listed with the client's trailing
    // semicolon, though the header carried none.
    QCOMPARE(client.getCookie(), QStringLiteral("stored=fromfile;"));

    CurlClient other;
    // An empty cookie file switches the engine off, so the stored cookie is not sent.
    other.setCookieFile(QString());
    QVERIFY(other.get(m_peers.http("/echo")));
    QVERIFY(!echoOf(other).value("headers").toObject().contains("Cookie"));
    // The file is removed here so the default cookie file's content cannot leak into later tests.
    QVERIFY(QFile::remove(path));
}

void TestCurlClient::cookieJarReceivesCookies()
{
    const QString jar = m_dir.filePath(QStringLiteral("jar.txt"));
    {
        CurlClient client;
        client.setCookieJar(jar);
        QVERIFY(client.get(m_peers.http("/cookie?jarred=yes")));
    }
    // The cookie engine writes its jar when the request's handle goes, in Netscape form.
    QVERIFY2(readAll(jar).contains(QStringLiteral("\tjarred\tyes")), qPrintable(readAll(jar)));
}

void TestCurlClient::tlsVerification_data()
{
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("result");

    // Verification is on unless switched off, and the test server's certificate fails it for both
    // a get and a download.
    QTest::newRow("get verifies by default") << true << false << false;
    QTest::newRow("download verifies by default") << true << true << false;
    QTest::newRow("get without verification") << false << false << true;
    QTest::newRow("download without verification") << false << true << true;
}

void TestCurlClient::tlsVerification()
{
    QFETCH(bool, verify);
    QFETCH(bool, download);
    QFETCH(bool, result);

    CurlClient client;
    // Only setSslVerify(false) is ever called; the rows with verification rely on the default.
    if (!verify)
        client.setSslVerify(false);
    const QString url = m_peers.https("/small");
    const QString target = m_dir.filePath(QStringLiteral("tls.txt"));
    // The download row writes into m_dir, so a successful run leaves tls.txt there.
    QCOMPARE(download ? client.download(url, target) : client.get(url), result);
    if (result) {
        QCOMPARE(client.getResponseCode(), 200);
    } else {
        // A failed check must come back as a certificate verification error with some error text.
        QCOMPARE(client.getErrorCode(), int(CURLE_PEER_FAILED_VERIFICATION));
        QVERIFY(!client.getError().isEmpty());
    }
}

void TestCurlClient::downloadReplacesTargetOnlyOnSuccess_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("content");

    const QString unreachable = QStringLiteral("http://127.0.0.1:%1/").arg(PeerProcess::freePort());
    QTest::newRow("success replaces")
        << m_peers.http("/small") << true << QStringLiteral("hello from the test server\n");
    // An HTTP error status still completes the transfer, so its body replaces the target.
    QTest::newRow("404 is a finished transfer")
        << m_peers.http("/status/404") << true << QStringLiteral("status 404\n");
    // A failed connection leaves the file that was there before untouched.
    QTest::newRow("failure keeps the old file") << unreachable << false << QStringLiteral("precious");
}

void TestCurlClient::downloadReplacesTargetOnlyOnSuccess()
{
    QFETCH(QString, url);
    QFETCH(bool, result);
    QFETCH(QString, content);

    const QString target = m_dir.filePath(QStringLiteral("target.txt"));
    // Every row starts with the same old content, so a target reading "precious" shows it was left
    // alone.
    QVERIFY(writeFile(target, "precious"));
    CurlClient client;
    QCOMPARE(client.download(url, target), result);
    QCOMPARE(readAll(target), content);
    // No temporary file is left beside the target.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("target*")}, QDir::Files),
        QStringList {QStringLiteral("target.txt")});

    // A target in a missing folder fails before any transfer.
    const QString missing = m_dir.filePath(QStringLiteral("no/such/folder/file.txt"));
    // The row's URL is reused; even for the unreachable row the code is CURLE_WRITE_ERROR rather
    // than CURLE_COULDNT_CONNECT, which shows the folder check runs before any connection is
    // tried.
    QVERIFY(!client.download(url, missing));
    QCOMPARE(client.getErrorCode(), int(CURLE_WRITE_ERROR));
    QVERIFY2(client.getError().contains(missing), qPrintable(client.getError()));
    // The failed attempt must not create the file or its folders.
    QVERIFY(!QFile::exists(missing));
}

void TestCurlClient::asynchronousRequest()
{
    CurlClient client;
    // The spies are attached before asynGet, so no signal the request emits is missed.
    QSignalSpy progress(&client, &CurlClient::onProgress);
    QSignalSpy done(&client, &CurlClient::onCallback);
    QElapsedTimer clock;
    clock.start();
    // 200 KB in 8 pieces, 150 ms apart: about 1.2 s on the wire.
    QVERIFY(client.asynGet(m_peers.http("/slow?size=204800&chunks=8&delay=150")));
    // The transfer takes about 1.2 s, so a return within 500 ms and no completion yet show that
    // asynGet does not wait for it.
    QVERIFY(clock.elapsed() < 500);
    QVERIFY(done.isEmpty());
    QVERIFY(done.wait(15000));
    QCOMPARE(done.size(), 1);
    // The completion signal carries the client as its first argument.
    QCOMPARE(done.first().first().value<QObject *>(), &client);
    QCOMPARE(client.getErrorCode(), 0);
    QCOMPARE(client.getContent().size(), 204800);

    // Eight chunks must give at least three progress reports; the second argument never decreases,
    // and both end at the full 204800 bytes.
    QVERIFY(progress.size() >= 3);
    double previous = -1;
    for (const QList<QVariant> &arguments : progress) {
        QVERIFY(arguments.at(1).toDouble() >= previous);
        previous = arguments.at(1).toDouble();
    }
    QCOMPARE(progress.last().at(0).toDouble(), 204800.0);
    QCOMPARE(progress.last().at(1).toDouble(), 204800.0);

    // Synchronous requests report progress too, but no completion callback.
    progress.clear();
    QVERIFY(client.get(m_peers.http("/slow?size=65536&chunks=4&delay=50")));
    QVERIFY(!progress.isEmpty());
    // The 100 ms wait processes events, so a queued completion from the synchronous request would
    // have arrived; the count staying 1 shows none was sent.
    QTest::qWait(100);
    QCOMPARE(done.size(), 1);
}

void TestCurlClient::busyClientRefusesSecondRequest()
{
    CurlClient client;
    QSignalSpy done(&client, &CurlClient::onCallback);
    // Two chunks 400 ms apart keep the client busy while every other kind of request is tried.
    const QString slow = m_peers.http("/slow?size=1000&chunks=2&delay=400");
    QVERIFY(client.asynGet(slow));

    QVERIFY(!client.get(m_peers.http("/small")));
    // A refused request reports the client's busy text.
    QCOMPARE(client.getError(), QString::fromLatin1(CurlClient::busyText));
    QVERIFY(!client.asynPost(m_peers.http("/echo"), QStringLiteral("x")));
    // A refused downloadString gives an empty string, and a refused download creates no file.
    QCOMPARE(client.downloadString(m_peers.http("/small")), QString());
    QVERIFY(!client.download(m_peers.http("/small"), m_dir.filePath(QStringLiteral("busy.txt"))));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("busy.txt"))));

    // The running request finishes with its own URL and outcome.
    QVERIFY(done.wait(15000));
    QCOMPARE(done.size(), 1);
    QCOMPARE(client.getErrorCode(), 0);
    // The refused calls leave the running request's URL and content in place, and once it has
    // finished the client accepts requests again.
    QCOMPARE(client.getEffectiveUrl(), slow);
    QCOMPARE(client.getContent().size(), 1000);
    QVERIFY(client.get(m_peers.http("/small")));
}

void TestCurlClient::quitOfTheThreadStrandsNothing()
{
    // Scripts can call the thread's inherited quit() and exit(); queued and later requests still run.
    CurlClient client;
    QSignalSpy done(&client, &CurlClient::onCallback);
    QVERIFY(client.asynGet(m_peers.http("/slow?size=1000&chunks=2&delay=200")));
    // quit() and exit(3) are called while the request runs; the request must still complete.
    client.quit();
    client.exit(3);
    QVERIFY(done.wait(15000));
    QCOMPARE(client.getContent().size(), 1000);
    client.quit();
    QVERIFY(client.get(m_peers.http("/small")));
    QCOMPARE(client.getResponseCode(), 200);

    // An idle client gives its thread up and starts it again with the next asynchronous request;
    // synchronous ones run on the caller's thread and need none.
    QTRY_VERIFY_WITH_TIMEOUT(!client.isRunning(), 15000);
    QVERIFY(client.get(m_peers.http("/small")));
    // A synchronous request leaves the thread stopped, while asynGet starts it at once.
    QVERIFY(!client.isRunning());
    QVERIFY(client.asynGet(m_peers.http("/small")));
    QVERIFY(client.isRunning());
    QVERIFY(done.wait(15000));
    QCOMPARE(client.getResponseCode(), 200);
}

void TestCurlClient::destroyedDuringItsOwnRequest()
{
    // A window closed by an event handled while its client waits takes the client with it: the
    // request stops at once and the call returns false without touching the client again.
    auto *client = new CurlClient;
    QPointer<CurlClient> guard(client);
    // The timer fires during the synchronous get, whose waiting processes events, and deletes the
    // client from inside its own request.
    QTimer::singleShot(300, [client]() { delete client; });
    QElapsedTimer clock;
    clock.start();
    // Five chunks a second apart would take over four seconds, so finishing under three shows the
    // request stopped when the client was deleted; the client pointer is not used after this call.
    QVERIFY(!client->get(m_peers.http("/slow?size=1000&chunks=5&delay=1000")));
    QVERIFY(guard.isNull());
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));

    // Other clients are unaffected, and so is the kept-alive connection pool.
    CurlClient other;
    QVERIFY(other.get(m_peers.http("/small")));
}

void TestCurlClient::timeout_data()
{
    // The bounds only tell a time-out that fired from one that waited for the body's end (or for
    // minutes of decompression); they are far above the one second set.
    QTest::addColumn<QString>("path");
    // withinMs is the largest elapsed time accepted for the request to fail.
    QTest::addColumn<int>("withinMs");
    QTest::newRow("pause in the body") << "/slow?size=1000&chunks=2&delay=2000" << 10000;
    // Data always waiting on the socket, each piece expanding a thousandfold: libcurl itself looks
    // at the clock only between socket reads, and would go on decompressing for a long time.
    QTest::newRow("body that keeps expanding") << "/gzipstream" << 15000;
}

void TestCurlClient::timeout()
{
    QFETCH(QString, path);
    QFETCH(int, withinMs);
    CurlClient client;
    // One second for the whole request, far below both bounds.
    client.setTimeout(1);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!client.get(m_peers.http(path)));
    // Both rows must end as timeouts, not as completed or otherwise failed transfers.
    QCOMPARE(client.getErrorCode(), int(CURLE_OPERATION_TIMEDOUT));
    QVERIFY2(clock.elapsed() < withinMs, qPrintable(QString::number(clock.elapsed())));
}

void TestCurlClient::bodyKeptInMemoryIsCapped_data()
{
    QTest::addColumn<QString>("path");
    // size is the expected file size of the download, or -1 when it is not known.
    QTest::addColumn<qint64>("size");
    // 3145728 bytes is 3 MiB, three times the 1 MiB cap the test sets.
    QTest::newRow("plain body") << "/bytes?size=3145728" << qint64(3145728);
    // Small on the wire, large once decompressed: the cap counts what is kept.
    // (Downloads keep the body as sent, compressed: its size is not known here.)
    QTest::newRow("compressed body") << "/gzipbomb?size=16777216" << qint64(-1);
}

void TestCurlClient::bodyKeptInMemoryIsCapped()
{
    QFETCH(QString, path);
    QFETCH(qint64, size);
    const qint64 limit = 1024 * 1024;
    // The engine is used directly here, since the cap is set through its option member.
    CLibcurl engine;
    engine.setOption(&CLibcurl::Options::maxBodySize, limit);
    // Keeping the body in memory must fail once it passes the cap, with a size-exceeded code, an
    // error text that mentions the limit and at most 1048576 bytes kept.
    QVERIFY(!engine.requestGet(m_peers.http(path).toUtf8()));
    const CLibcurl::Response response = engine.response();
    QCOMPARE(response.errorCode, int(CURLE_FILESIZE_EXCEEDED));
    QVERIFY2(response.errorText.contains("limit"), response.errorText.constData());
    QVERIFY(response.body.size() <= limit);
    // Downloads to a file have no cap.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("body.bin"));
    // The same engine, with the cap still set, downloads the whole body to a file; for the plain
    // row the file must hold all 3145728 bytes.
    QVERIFY(engine.requestDownload(m_peers.http(path).toUtf8(), file));
    if (size >= 0)
        QCOMPARE(QFileInfo(file).size(), size);
    QVERIFY(QFileInfo(file).size() > 0);
    // The default cap is 2^30 bytes, that is 1 GiB.
    QCOMPARE(CLibcurl::defaultMaxBodySize, qint64(1) << 30);
}

void TestCurlClient::parallelClients()
{
    // Several clients on their own threads at once, all resolving through the shared DNS cache.
    std::vector<std::unique_ptr<CurlClient>> clients;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // Six clients each start an asynchronous request to "localhost", so every one of them has to
    // resolve the name.
    for (int i = 0; i < 6; ++i) {
        clients.push_back(std::make_unique<CurlClient>());
        // Each spy is made before its request starts, so no completion is missed.
        spies.push_back(std::make_unique<QSignalSpy>(clients.back().get(), &CurlClient::onCallback));
        QVERIFY(clients.back()->asynGet(
            QStringLiteral("http://localhost:%1/slow?size=4096&chunks=4&delay=20").arg(m_peers.httpPort())));
    }
    for (int i = 0; i < 6; ++i) {
        // QTRY processes events while waiting, which lets each completion signal be delivered to
        // its spy.
        QTRY_COMPARE_WITH_TIMEOUT(spies[i]->size(), 1, 15000);
        QCOMPARE(clients[i]->getErrorCode(), 0);
        QCOMPARE(clients[i]->getContent().size(), 4096);
    }
}

void TestCurlClient::synchronousRequestsOnThreadsThatEnd()
{
    // Synchronous requests run on the calling thread's event loop, and the handle that served them
    // keeps that loop's socket notifiers for the thread's next request. Threads come and go (as
    // script threads do); their kept handles must serve only them, and go cleanly once pushed out
    // of the pool by other settings, long after their thread has ended.
    const QString url = m_peers.http("/small");
    for (int round = 0; round < 3; ++round) {
        QThread thread;
        thread.start();
        // Filled inside the worker thread; the blocking call below keeps these locals alive until
        // the lambda has returned.
        int localPorts[2] = {};
        bool ok[2] = {};
        auto *worker = new QObject;
        worker->moveToThread(&thread);
        // BlockingQueuedConnection runs the lambda on the worker's thread and makes the main
        // thread wait for it, so the client lives and dies on that thread.
        QMetaObject::invokeMethod(
            worker,
            [&] {
                CurlClient client;
                for (int i = 0; i < 2; ++i) {
                    ok[i] = client.get(url) && client.getResponseCode() == 200;
                    localPorts[i] = client.getLocalPort();
                }
            },
            Qt::BlockingQueuedConnection);
        // Both requests must succeed with status 200.
        QVERIFY(ok[0] && ok[1]);
        // The second request of the thread rode on the connection the first left open.
        QCOMPARE(localPorts[1], localPorts[0]);
        // The worker is deleted through the still-running event loop of its thread, before quit()
        // ends that loop.
        worker->deleteLater();
        thread.quit();
        QVERIFY(thread.wait(10000));
    }
    // The main thread has handles of its own; more settings than the pool keeps push out the ended
    // threads' handles, which are closed here, on another thread than the one that made them.
    for (int connections = 1; connections <= 12; ++connections) {
        CurlClient client;
        // A different setting in each round gives the pool twelve sets of settings, more than it
        // keeps, so older handles, including those of the ended threads, are pushed out and
        // closed.
        client.setMaxConnects(connections);
        QVERIFY(client.get(url));
        QCOMPARE(client.getResponseCode(), 200);
        QVERIFY(client.get(url));
    }
}

void TestCurlClient::settingsStayWithTheirClient_data()
{
    // Each client: "proxy" (forwarding tinyproxy), "noverify" (setSslVerify(false)), "cookies=<name>"
    // (a cookie file holding <name>=1 for the server).
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("scheme");
    // shared is checked only when true: all four requests must then show the same client port at
    // the server.
    QTest::addColumn<bool>("shared"); // whether both clients ride on one kept-alive connection

    QTest::newRow("equal settings share a connection") << ""
                                                       << ""
                                                       << "http" << true;
    QTest::newRow("equal TLS settings share a connection") << "noverify"
                                                           << "noverify"
                                                           << "https" << true;
    QTest::newRow("unverified first, then verified") << "noverify"
                                                     << ""
                                                     << "https" << false;
    QTest::newRow("verified first, then unverified") << ""
                                                     << "noverify"
                                                     << "https" << false;
    QTest::newRow("proxy first, then direct") << "proxy"
                                              << ""
                                              << "http" << false;
    QTest::newRow("direct first, then proxy") << ""
                                              << "proxy"
                                              << "http" << false;
    // Different cookie files still share a connection, while proxy and verification settings keep
    // connections apart.
    QTest::newRow("different cookie files") << "cookies=alpha"
                                            << "cookies=beta"
                                            << "http" << true;
    QTest::newRow("different cookie files over TLS") << "noverify,cookies=alpha"
                                                     << "noverify,cookies=beta"
                                                     << "https" << true;
}

void TestCurlClient::settingsStayWithTheirClient()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, scheme);
    QFETCH(bool, shared);

    const QStringList settings {first, second};
    std::vector<std::unique_ptr<CurlClient>> clients;
    for (const QString &setting : settings) {
        clients.push_back(std::make_unique<CurlClient>());
        // Each client gets a 15 s timeout so a stuck row fails instead of hanging.
        CurlClient &client = *clients.back();
        client.setTimeout(15);
        for (const QString &item : setting.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (item == QLatin1String("proxy")) {
                // Kind 0 makes tinyproxy a forwarding proxy, which adds a Via header the server
                // echoes back.
                client.proxy(0);
                client.setProxy(QStringLiteral("127.0.0.1:%1").arg(m_peers.tinyproxyPort()));
            } else if (item == QLatin1String("noverify")) {
                client.setSslVerify(false);
            } else if (item.startsWith(QLatin1String("cookies="))) {
                // item.mid(8) skips the 8 characters of "cookies="; "cookies=alpha" writes
                // cookies-alpha.txt holding the session cookie alpha=1 for 127.0.0.1.
                const QString file = m_dir.filePath(QStringLiteral("cookies-%1.txt").arg(item.mid(8)));
                QVERIFY(writeFile(file, "127.0.0.1\tFALSE\t/\tFALSE\t0\t" + item.mid(8).toUtf8() + "\t1\n"));
                client.setCookieFile(file);
            }
        }
    }
    const QString url = scheme == QLatin1String("https") ? m_peers.https(QStringLiteral("/echo"))
                                                         : m_peers.http(QStringLiteral("/echo"));
    QList<int> peerPorts;
    // Alternating requests: each one may find the connection the other client's request left open.
    for (int i = 0; i < 4; ++i) {
        // Requests alternate between the first and second client, four in all.
        const QString setting = settings.at(i % 2);
        CurlClient &client = *clients.at(size_t(i % 2));
        // Over HTTPS a client without noverify must fail verification; its request is skipped for
        // the header checks and adds no port.
        const bool fails = scheme == QLatin1String("https") && !setting.contains(QLatin1String("noverify"));
        QCOMPARE(client.get(url), !fails);
        if (fails) {
            QCOMPARE(client.getErrorCode(), int(CURLE_PEER_FAILED_VERIFICATION));
            continue;
        }
        QCOMPARE(client.getResponseCode(), 200);
        const QJsonObject echo = echoOf(client);
        const QJsonObject headers = echo.value("headers").toObject();
        // The Via header must name tinyproxy exactly when this client's setting uses the proxy.
        QCOMPARE(headers.value("Via").toString().contains(QLatin1String("tinyproxy")),
            setting.contains(QLatin1String("proxy")));
        const QString cookie = headers.value("Cookie").toString();
        // Each cookie name must be sent exactly when this client's own file holds it, so one
        // client's cookies never go out with the other's request.
        for (const QString &name : {QStringLiteral("alpha"), QStringLiteral("beta")})
            QVERIFY2(cookie.contains(name + QLatin1String("=1"))
                    == setting.contains(QLatin1String("cookies=") + name),
                qPrintable(setting + QLatin1String(" sent: ") + cookie));
        // The server echoes the client's port, which identifies the connection used.
        peerPorts.append(echo.value("peerPort").toInt());
    }
    if (shared) {
        // Four ports all equal means every request succeeded and all rode on one connection.
        QCOMPARE(peerPorts.size(), 4);
        QCOMPARE(peerPorts.count(peerPorts.first()), 4);
    }
}

void TestCurlClient::droppedConnectionCostsARetry_data()
{
    QTest::addColumn<bool>("post");
    // A pause of 0 sends the next request before the close may have been seen.
    QTest::addColumn<int>("pauseMs"); // time the server has to close before the next request

    QTest::newRow("get after the server has closed") << false << 300;
    QTest::newRow("get right after the answer") << false << 0;
    QTest::newRow("post after the server has closed") << true << 300;
    QTest::newRow("post right after the answer") << true << 0;
}

void TestCurlClient::droppedConnectionCostsARetry()
{
    QFETCH(bool, post);
    QFETCH(int, pauseMs);

    // The server answers as if the connection stayed open and then closes it.
    CurlClient client;
    client.setTimeout(15);
    for (int i = 0; i < 3; ++i) {
        // The /drop response looks like a kept-alive answer, but the server closes the connection
        // afterwards.
        QVERIFY(client.get(m_peers.http(QStringLiteral("/drop"))));
        const int dropped = echoOf(client).value("peerPort").toInt();
        if (pauseMs > 0)
            QTest::qWait(pauseMs);
        const QString url = m_peers.http(QStringLiteral("/echo"));
        // The request after the drop must succeed, retrying on a fresh connection if the dropped
        // one was tried first.
        QVERIFY2(post ? client.post(url, QStringLiteral("after the drop")) : client.get(url),
            qPrintable(client.getError()));
        QCOMPARE(client.getResponseCode(), 200);
        const QJsonObject echo = echoOf(client);
        // A different port at the server shows a new connection, and the echoed body shows a
        // retried POST still carried its data.
        QVERIFY(echo.value("peerPort").toInt() != dropped);
        QCOMPARE(echo.value("body").toString(), post ? QStringLiteral("after the drop") : QString());
    }
}

void TestCurlClient::proxies_data()
{
    QTest::addColumn<QString>("proxy"); // a peer name or a proxy address
    // The kinds are 0 forwarding HTTP, 1 HTTP tunnel, 2 HTTP/1.0 tunnel, 3 SOCKS4, 4 SOCKS4A and 5
    // SOCKS5, with -1 ignoring the address.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("credentials");
    QTest::addColumn<QString>("host"); // host name of the request URL
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("proof"); // what the carrying proxy logged ("%1" = server port); "" = no proxy

    QTest::newRow("kind 0: forwarding HTTP proxy") << "tinyproxy" << 0 << ""
                                                   << "127.0.0.1" << true << "Via: tinyproxy";
    QTest::newRow("kind 1: HTTP tunnel") << "tinyproxy" << 1 << ""
                                         << "127.0.0.1" << true << "CONNECT 127.0.0.1:%1";
    QTest::newRow("kind 2: HTTP/1.0 tunnel") << "tinyproxy" << 2 << ""
                                             << "127.0.0.1" << true << "CONNECT 127.0.0.1:%1";
    QTest::newRow("kind 3: SOCKS4") << "socks4" << 3 << ""
                                    << "localhost" << true << "socks4 127.0.0.1:%1";
    QTest::newRow("kind 4: SOCKS4A, name resolved by the proxy")
        << "socks4" << 4 << ""
        << "localhost" << true << "socks4a localhost:%1";
    QTest::newRow("kind 5: SOCKS5 with login") << "microsocks" << 5 << "cvxuser:s3cret"
                                               << "127.0.0.1" << true << "connected to 127.0.0.1:%1";
    // Kind -1 goes direct, so no proxy log may mention the server's port.
    QTest::newRow("kind -1: address ignored") << "tinyproxy" << -1 << ""
                                              << "127.0.0.1" << true << "";
    QTest::newRow("invalid proxy address") << "no-such-proxy.invalid:3128" << 1 << ""
                                           << "127.0.0.1" << false << "";
}

void TestCurlClient::proxies()
{
    QFETCH(QString, proxy);
    QFETCH(int, kind);
    QFETCH(QString, credentials);
    QFETCH(QString, host);
    QFETCH(bool, result);
    QFETCH(QString, proof);

    // Peer names map to their ports; any other text is used as the proxy address as it stands.
    const QMap<QString, quint16> ports {{"tinyproxy", m_peers.tinyproxyPort()},
        {"microsocks", m_peers.microsocksPort()}, {"socks4", m_peers.socks4Port()}};
    CurlClient client;
    client.proxy(kind);
    client.setProxy(ports.contains(proxy) ? QStringLiteral("127.0.0.1:%1").arg(ports.value(proxy)) : proxy);
    if (!credentials.isEmpty())
        client.setProxyUserPwd(credentials);
    // The connect timeout of 5 s keeps the unresolvable-proxy row quick.
    client.setConnectTimeout(5);
    client.setTimeout(15);

    const auto logs = [this]() {
        return QStringList {m_peers.tinyproxyLog(), m_peers.microsocksLog(), m_peers.socks4Log()};
    };
    const QStringList before = logs();
    const QString url = QStringLiteral("http://%1:%2/echo").arg(host).arg(m_peers.httpPort());
    QCOMPARE(client.get(url), result);
    if (!result) {
        QCOMPARE(client.getErrorCode(), int(CURLE_COULDNT_RESOLVE_PROXY));
        return;
    }
    QCOMPARE(client.getResponseCode(), 200);
    const QJsonObject headers = echoOf(client).value("headers").toObject();
    // The logs only grow; what this request added starts where the old text ended.
    QString added;
    const QStringList after = logs();
    for (int i = 0; i < after.size(); ++i)
        added += after.at(i).mid(before.at(i).size());
    if (proof.startsWith(QLatin1String("Via: "))) {
        // A forwarding proxy announces itself to the server.
        QVERIFY2(headers.value("Via").toString().contains(proof.mid(5)),
            qPrintable(headers.value("Via").toString()));
    } else if (!proof.isEmpty()) {
        // %1 in the proof becomes the server's port.
        QVERIFY2(added.contains(proof.arg(m_peers.httpPort())), qPrintable(added));
    } else {
        QVERIFY(!headers.contains("Via"));
        // No Via header and no new log line naming the server's port show that no proxy carried
        // the request.
        QVERIFY2(!added.contains(QString::number(m_peers.httpPort())), qPrintable(added));
    }
}

void TestCurlClient::portAppliesWithProxySettings()
{
    // The port applies once a proxy kind is set: a URL without port reaches the server's port.
    CurlClient client;
    // Only a proxy kind is set, with no proxy address.
    client.proxy(0);
    client.setPort(m_peers.httpPort());
    // A URL without a port would default to 80, so reaching the server's port shows setPort was
    // applied.
    QVERIFY2(client.get(QStringLiteral("http://127.0.0.1/echo")), qPrintable(client.getError()));
    QCOMPARE(client.getPrimaryPort(), int(m_peers.httpPort()));

    // Without an explicit port the URL's own port is used, even with proxy settings.
    CurlClient other;
    other.proxy(0);
    QVERIFY2(other.get(m_peers.http(QStringLiteral("/small"))), qPrintable(other.getError()));
    QCOMPARE(other.getPrimaryPort(), int(m_peers.httpPort()));
}

void TestCurlClient::socksWithWrongPassword()
{
    CurlClient client;
    client.proxy(5);
    client.setProxy(QStringLiteral("127.0.0.1:%1").arg(m_peers.microsocksPort()));
    client.setProxyUserPwd(QStringLiteral("cvxuser:wrong"));
    client.setTimeout(15);
    // The wrong password must fail with some code and text; which code is not checked.
    QVERIFY(!client.get(m_peers.http("/small")));
    QVERIFY(client.getErrorCode() != 0);
    QVERIFY(!client.getError().isEmpty());
}

void TestCurlClient::lookupHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("resolves");

    // The machine's own name is expected to resolve, and the empty string not to.
    QTest::newRow("own name") << QHostInfo::localHostName() << true;
    QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("nothing") << QStringLiteral("no-such-host.invalid") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestCurlClient::lookupHost()
{
    QFETCH(QString, host);
    QFETCH(bool, resolves);

    QxHttp http;
    // The answer is JSON array text of addresses.
    const QString answer = http.lookupHost(host);
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8());
    QVERIFY(document.isArray());
    // A space in the answer would mean the array was not written compactly.
    QCOMPARE(answer.contains(QLatin1Char(' ')), false); // compact
    QCOMPARE(!document.array().isEmpty(), resolves);
    // The first entry has to parse as a host address.
    if (resolves)
        QVERIFY(!QHostAddress(document.array().first().toString()).isNull());
}

// A main without a GUI application; the event loop it provides serves the timers, spies and QTRY
// waits.
QTEST_GUILESS_MAIN(TestCurlClient)
#include "tst_curlclient.moc"
