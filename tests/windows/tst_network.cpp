// Network access of a window: intercept traits, the missing-file refusal, onFinished, and proxies
// proven by real proxies on loopback carrying the page's requests.

#include "pagefixture.h"
#include "peerprocess.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSettings>
#include <QWebView>

class NetworkTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void interceptTraits_data();
    void interceptTraits();
    void missingLocalFileRefused();
    void httpProxyCarriesRequests_data();
    void httpProxyCarriesRequests();
    void socks5ProxyWithLogin();

private:
    QString serverLog();
    QStringList finishedAfterLoading(PageFixture &page, const QString &path);

    QTemporaryDir m_root;
    PeerProcess m_server;
    quint16 m_port = 0;
};

// Runs once before every test: builds the served document root and starts one loopback web server
// that all tests share, keeping its port in m_port.
void NetworkTest::initTestCase()
{
    // The subdirectories must exist before the files inside them can be opened for writing.
    QDir(m_root.path()).mkpath("ad");
    QDir(m_root.path()).mkpath("img");
    // The page's onload sets the global done only after both images have settled, loaded or
    // refused, and finishedAfterLoading waits for that.
    const QByteArray page
        = "<html><body><img src='/ad/banner.png'><img src='/img/Ad.png'>"
          "<script>window.done = false; window.onload = function () { done = true; };</script>"
          "</body></html>";
    // Only index.html gets the markup. The images get bytes that are not a PNG, because the tests
    // count network outcomes, not pictures.
    for (const QString name : {"index.html", "ad/banner.png", "img/Ad.png"}) {
        QFile file(m_root.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name.endsWith(".html") ? page : QByteArray("not really a png"));
    }
    QVERIFY(
        m_server.start("python3", {cvxtest::supportDir() + "/web_server.py", m_root.path()}, "listening"));
    // The second blank-separated word of the server's ready line is read as the port, so a line
    // such as "listening 40123" gives 40123. A non-numeric word gives 0, which fails the next
    // check.
    m_port = m_server.readyLine().section(' ', 1).toUShort();
    QVERIFY(m_port > 0);
}

// Fetches the server's request log through a fresh page. escProxy runs first so that this fetch
// goes over a direct connection. Returns an empty string when the log page fails to load.
QString NetworkTest::serverLog()
{
    PageFixture reader;
    reader.js("CorvanixMe.escProxy()");
    if (!reader.load(QUrl(QStringLiteral("http://127.0.0.1:%1/log").arg(m_port))))
        return QString();
    return reader.js("document.body.textContent").toString();
}

// Loads path and returns one "url status" entry for each onFinished emission, in order of arrival.
// Both caches are emptied first so that a repeated load, such as the second one in
// interceptTraits, again sends all three requests and gets three emissions.
QStringList NetworkTest::finishedAfterLoading(PageFixture &page, const QString &path)
{
    // Every resource must come from the network: no engine memory cache, no disk cache.
    QWebSettings::clearMemoryCaches();
    page.dialog()->disableDiskCache(true);
    QStringList finished;
    // The lambda captures the local list by reference. The connection must therefore be removed
    // before returning, or a later emission from the dialog would write into a list that no longer
    // exists.
    const QMetaObject::Connection connection = QObject::connect(page.dialog(), &QxDialogBase::onFinished,
        page.dialog(), [&finished](QObject *, const QString &url, int status, const QString &) {
            finished << QStringLiteral("%1 %2").arg(url).arg(status);
        });
    page.load(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)));
    // The result is not checked, because onload fires even when images are refused; the count of
    // finished requests below is the real check.
    page.waitFor("window.done === true", 5000);
    // The page and its two images each finish once, refused or not.
    if (!QTest::qWaitFor([&finished]() { return finished.size() >= 3; }, 5000))
        qWarning("not every request finished in time");
    QObject::disconnect(connection);
    return finished;
}

// Each row gives the traits to insert, the traits to remove afterwards, and how many of the three
// requests are refused. Traits match as case-sensitive substrings of the whole URL: "/AD/" misses
// "/ad/banner.png", while "Ad.png" and "banner" each hit one image. In the last row, one removal
// undoes two insertions of the same trait.
void NetworkTest::interceptTraits_data()
{
    QTest::addColumn<QStringList>("insert");
    QTest::addColumn<QStringList>("remove");
    QTest::addColumn<int>("refused");
    QTest::newRow("no trait") << QStringList() << QStringList() << 0;
    QTest::newRow("path trait") << QStringList {"/ad/"} << QStringList() << 1;
    QTest::newRow("case-sensitive") << QStringList {"/AD/"} << QStringList() << 0;
    QTest::newRow("anywhere in the url") << QStringList {"Ad.png", "banner"} << QStringList() << 2;
    QTest::newRow("inserted twice, removed once")
        << QStringList {"banner", "banner"} << QStringList {"banner"} << 0;
}

void NetworkTest::interceptTraits()
{
    QFETCH(QStringList, insert);
    QFETCH(QStringList, remove);
    QFETCH(int, refused);
    PageFixture page;
    for (const QString &trait : insert)
        page.dialog()->insertIntercept(trait);
    for (const QString &trait : remove)
        page.dialog()->removeIntercept(trait);
    const QStringList finished = finishedAfterLoading(page, "/index.html");
    // A refused request reports an empty URL with status 0, so its entry is exactly " 0". For
    // example, the "path trait" row gives one such entry and two entries ending in " 200".
    QCOMPARE(finished.filter(QRegularExpression("^ 0$")).size(), refused);
    QCOMPARE(finished.filter(QRegularExpression(" 200$")).size(), 3 - refused);
    // None of the traits occurs in index.html, so the page itself always finishes with 200.
    QVERIFY(finished.contains(QStringLiteral("http://127.0.0.1:%1/index.html 200").arg(m_port)));

    // clearIntercept drops every trait. A second load on the same page must then fetch all three
    // resources with 200.
    page.dialog()->clearIntercept();
    QCOMPARE(finishedAfterLoading(page, "/index.html").filter(" 200").size(), 3);
}

// For file URLs, a missing file and a file whose path holds a trait both finish with an empty URL.
// The page and the present image keep their URLs, which makes four emissions in all.
void NetworkTest::missingLocalFileRefused()
{
    QTemporaryDir dir;
    QFile present(dir.filePath("present.png"));
    QVERIFY(present.open(QIODevice::WriteOnly));
    present.close();
    QFile index(dir.filePath("index.html"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("<img src='present.png'><img src='missing.png'><img src='blocked-present.png'>");
    index.close();
    // The copy of the empty file makes blocked-present.png exist, so it can only be refused
    // because of its trait.
    QFile::copy(present.fileName(), dir.filePath("blocked-present.png"));

    PageFixture page;
    QStringList finished;
    connect(page.dialog(), &QxDialogBase::onFinished, this,
        [&finished](QObject *, const QString &url, int, const QString &) { finished << url; });
    page.dialog()->insertIntercept("blocked-");
    QVERIFY(page.load(QUrl::fromLocalFile(index.fileName())));
    // Four emissions: index.html, present.png, missing.png and blocked-present.png.
    QTRY_COMPARE(finished.size(), 4);
    QVERIFY(finished.contains(QUrl::fromLocalFile(dir.filePath("present.png")).toString()));
    QVERIFY(!finished.contains(QUrl::fromLocalFile(dir.filePath("missing.png")).toString()));
    QCOMPARE(finished.count(QString()), 2); // the missing file and the one whose path holds a trait
}

// The proxy address is given either as one "host:port" string, whose %1 is filled with the port
// later, or as a bare host with the port as httpProxy's second argument.
void NetworkTest::httpProxyCarriesRequests_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("useArgument");
    QTest::newRow("host:port") << "127.0.0.1:%1" << false;
    QTest::newRow("host and port argument") << "127.0.0.1" << true;
}

void NetworkTest::httpProxyCarriesRequests()
{
    QFETCH(QString, address);
    QFETCH(bool, useArgument);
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
    QVERIFY(proxy.start("tinyproxy", {"-d", "-c", config.fileName()}));
    QVERIFY(PeerProcess::waitForPort(proxyPort));

    PageFixture page;
    // Each row gets a unique marker with the data tag's blanks turned into dashes. For example,
    // "host and port argument" gives "/echo?http-proxy-host-and-port-argument".
    const QString marker
        = QStringLiteral("/echo?http-proxy-%1").arg(QTest::currentDataTag()).replace(' ', '-');
    if (useArgument)
        page.js(QStringLiteral("CorvanixMe.httpProxy('%1', %2)").arg(address).arg(proxyPort));
    else
        page.js(QStringLiteral("CorvanixMe.httpProxy('%1')").arg(address.arg(proxyPort)));
    QVERIFY(page.load(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(marker))));
    // Takes the first log line that holds the marker. value(0) gives an empty string when no line
    // does, and that fails the check below with the line printed.
    const QString line = serverLog().split('\n').filter(marker).value(0);
    QVERIFY2(line.contains("from=127.0.0.3") && line.contains("tinyproxy"), qPrintable(line));

    // Back to direct connections.
    page.js("CorvanixMe.escProxy()");
    // The "-direct" suffix gives this request its own marker, so the filter below picks this line
    // and not the proxied one.
    QVERIFY(page.load(QUrl(QStringLiteral("http://127.0.0.1:%1%2-direct").arg(m_port).arg(marker))));
    QVERIFY(serverLog().split('\n').filter(marker + "-direct").value(0).contains("from=127.0.0.1"));
}

// The SOCKS5 proxy requires a user name and password and opens its outgoing connections from
// 127.0.0.4. A wrong password must keep the request from the server, and the right one must reach
// the server from that address.
void NetworkTest::socks5ProxyWithLogin()
{
    const quint16 proxyPort = PeerProcess::freePort();
    PeerProcess proxy;
    QVERIFY(proxy.start("microsocks",
        {"-i", "127.0.0.1", "-p", QString::number(proxyPort), "-u", "cvxuser", "-P", "s3cret", "-b",
            "127.0.0.4"}));
    QVERIFY(PeerProcess::waitForPort(proxyPort));

    PageFixture page;
    page.dialog()->socks5Proxy("127.0.0.1", proxyPort, "cvxuser", "wrong");
    // Uses a longer wait of 8000; the load with the wrong password must not succeed within it.
    QVERIFY(!page.load(QUrl(QStringLiteral("http://127.0.0.1:%1/echo?socks-wrong").arg(m_port)), 8000));
    page.dialog()->socks5Proxy("127.0.0.1", proxyPort, "cvxuser", "s3cret");
    QVERIFY(page.load(QUrl(QStringLiteral("http://127.0.0.1:%1/echo?socks-right").arg(m_port))));
    const QString log = serverLog();
    // The wrong-password request must not appear in the log at all, which shows the proxy stopped
    // it instead of passing it on.
    QVERIFY(!log.contains("socks-wrong"));
    QVERIFY2(log.split('\n').filter("socks-right").value(0).contains("from=127.0.0.4"), qPrintable(log));
}

QTEST_MAIN(NetworkTest)
#include "tst_network.moc"
