// Downloads of a page saved into its window's download folder, against the loopback web server.

#include "base/qxoption.h"
#include "pagefixture.h"
#include "peerprocess.h"
#include "windows/qxdialogbase.h"
#include "windows/qxdownloaditem.h"
#include "windows/qxdownloadmanager.h"
#include "windows/qxnetworkcookies.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// The bytes /file sends: a repeating 0..255 pattern.
bool hasServerPattern(const QByteArray &data)
{
    // An empty array passes. Otherwise byte i must equal i % 256, so byte 300 must be 44; a file
    // whose bytes are shifted, cut or doubled fails at the first difference.
    for (int i = 0; i < data.size(); ++i) {
        if (static_cast<unsigned char>(data.at(i)) != i % 256)
            return false;
    }
    return true;
}

// Script placed in each test page. It logs every download progress and finish signal of the
// window, in arrival order, into events. finishedCount() and last() let the tests wait for the
// n-th finish and read its fields through page.waitFor and page.js.
const char *const recorder
    = "<script>var events = [];"
      "CorvanixMe.onDownloadProgress.connect(function(s, url, got, total) {"
      "  events.push({kind: 'progress', url: url, got: got, total: total}); });"
      "CorvanixMe.onDownloadFinished.connect(function(s, url, file, ok, error) {"
      "  events.push({kind: 'finished', url: url, file: file, ok: ok, error: error}); });"
      "function finishedCount() { return events.filter(function(e) {"
      "  return e.kind == 'finished'; }).length; }"
      "function last() { return events[events.length - 1]; }"
      // A download navigates a frame of its own: the main document stays.
      "function fetchInFrame(url) { var f = document.createElement('iframe');"
      "  f.src = url; document.body.appendChild(f); }"
      "</script>";

} // namespace

// Each slot builds its own PageFixture and temporary download folder, so rows do not share files;
// only the server, its address and the default cookie file are shared across tests.
class DownloadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void savedUnderItsName_data();
    void savedUnderItsName();
    void progressThenFinish();
    void takenAndLongNames_data();
    void takenAndLongNames();
    void failuresLeaveNoFile_data();
    void failuresLeaveNoFile();
    void switchedOff();
    void managerSendsDefaultCookies();
    void startedByThePage_data();
    void startedByThePage();
    void fileNames_data();
    void fileNames();

private:
    QString m_base;
    PeerProcess m_server;
    // Handed to the server as its folder argument, and removed with the test object.
    QTemporaryDir m_served;
};

// Runs before any slot, so the cookie is on disk before managerSendsDefaultCookies downloads
// through the shared manager.
void DownloadTest::initTestCase()
{
    // The default cookie file holds a cookie before the download manager first reads it.
    QxNetWorkCookies jar(QxOption::global()->getConfig(QxOption::CookieFile));
    QNetworkCookie cookie("session", "from-default-file");
    cookie.setDomain("127.0.0.1");
    cookie.setPath("/");
    // An expiry a day ahead keeps it from being a session cookie, which has no expiration date.
    cookie.setExpirationDate(QDateTime::currentDateTime().addDays(1));
    QVERIFY(jar.insertCookie(cookie));
    QVERIFY(jar.save());

    QVERIFY(
        m_server.start("python3", {cvxtest::supportDir() + "/web_server.py", m_served.path()}, "listening"));
    m_base = "http://127.0.0.1:" + m_server.readyLine().section(' ', 1).trimmed();
}

void DownloadTest::savedUnderItsName_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("names"); // the files after one, two, ... downloads

    // The same URL is fetched once per expected name, so each repeat must pick the next free "
    // (n)" name before the suffix instead of overwriting.
    QTest::newRow("Content-Disposition name, then unique names")
        << "/file?size=5000&name=report.pdf"
        << QStringList {"report.pdf", "report (1).pdf", "report (2).pdf"};
    QTest::newRow("name from the URL") << "/file?size=10" << QStringList {"file", "file (1)"};
    // Only the last path component survives, so a single download lands directly in the folder.
    QTest::newRow("a path in the name stays inside the folder")
        << "/file?size=10&name=../../escape.txt" << QStringList {"escape.txt"};
    QTest::newRow("a name starting with a colon stays inside the folder")
        << "/file?size=10&name=:colon.txt" << QStringList {":colon.txt", ":colon (1).txt"};
}

void DownloadTest::savedUnderItsName()
{
    QFETCH(QString, query);
    QFETCH(QStringList, names);

    QTemporaryDir folder;
    PageFixture page;
    QVERIFY(page.loadHtml(recorder));
    page.js(QStringLiteral("CorvanixMe.setDownloadPath('%1')").arg(folder.path()));
    // Downloads run one at a time: each waits for finish number i + 1 before starting the next, so
    // name allocation order is fixed.
    for (int i = 0; i < names.size(); ++i) {
        page.js(QStringLiteral("fetchInFrame('%1%2')").arg(m_base, query));
        QVERIFY(page.waitFor(QStringLiteral("finishedCount() == %1").arg(i + 1)));
        QVERIFY2(page.js("last().ok").toBool(), qPrintable(page.js("last().error").toString()));
        // (QTemporaryDir::filePath would take ":colon.txt" for a resource path.)
        QCOMPARE(page.js("last().file").toString(), folder.path() + '/' + names.at(i));
    }
    // Comparing the whole sorted listing also proves that no extra file, such as a partial or
    // temporary one, is left beside the named ones.
    QStringList expected = names;
    expected.sort();
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files, QDir::Name), expected);
    // The last download is checked for content; the pattern check catches truncation or
    // corruption.
    QFile file(folder.path() + '/' + names.constLast());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(hasServerPattern(file.readAll()));
}

void DownloadTest::startedByThePage_data()
{
    QTest::addColumn<QString>("start"); // page script; %1 is the download's URL
    QTest::addColumn<QString>("path");
    // Windows hand link clicks to scripts; this page follows them.
    QTest::newRow("link") << "CorvanixMe.onLinkClicked.connect(function(s, url) { CorvanixMe.setUrl(url); });"
                             " var a = document.createElement('a'); a.href = '%1'; a.textContent = 'get';"
                             " document.body.appendChild(a); a.click();"
                          << "/file?size=70000&name=link.bin";
    QTest::newRow("location.href") << "location.href = '%1';"
                                   << "/file?size=70000&name=location.bin";
    QTest::newRow("form POST")
        << "var f = document.createElement('form'); f.method = 'post'; f.action = '%1';"
           " var i = document.createElement('input'); i.name = 'q'; i.value = 'v';"
           " f.appendChild(i); document.body.appendChild(f); f.submit();"
        << "/file?size=70000&name=posted.bin";
    QTest::newRow("iframe") << "fetchInFrame('%1');"
                            << "/file?size=70000&name=framed.bin";
    // %2 gets the current milliseconds in startedByThePage, so each run asks the server for a URL
    // it has not served before.
    QTest::newRow("one-time link") << "location.href = '%1';"
                                   << "/once?size=70000&name=once.bin&t=%2";
}

void DownloadTest::startedByThePage()
{
    // The page's own reply is saved: one request, the page stays where it was, and the finished
    // signal reaches it.
    QFETCH(QString, start);
    QFETCH(QString, path);
    QTemporaryDir folder;
    PageFixture page;
    // The page is given the server's root as its base URL, so it shares the download's origin; the
    // marker paragraph shows later whether the document was replaced.
    QVERIFY(page.loadHtml(QString(recorder) + "<p id='marker'>the app's page</p>", QUrl(m_base + "/")));
    page.js(QStringLiteral("CorvanixMe.setDownloadPath('%1')").arg(folder.path()));
    // Only the one-time row has a %2 to fill; the other paths contain no placeholder.
    const QString url = m_base + path.arg(QDateTime::currentMSecsSinceEpoch());
    page.js(start.arg(url));
    QVERIFY(page.waitFor("finishedCount() == 1"));
    QVERIFY2(page.js("last().ok").toBool(), qPrintable(page.js("last().error").toString()));
    const QString file = page.js("last().file").toString();
    QCOMPARE(QFileInfo(file).size(), 70000);
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(hasServerPattern(saved.readAll()));
    // The main document still holds the marker, so starting the download did not navigate the page
    // away.
    QCOMPARE(page.js("document.getElementById('marker') ? 'kept' : 'gone'").toString(), QString("kept"));
    // One request for the resource.
    QNetworkAccessManager manager;
    // The server's /log lists the requests it received; this is fetched with a separate manager,
    // so it does not go through the window.
    QNetworkReply *log = manager.get(QNetworkRequest(QUrl(m_base + "/log")));
    QSignalSpy done(log, &QNetworkReply::finished);
    QVERIFY(done.wait(5000));
    const QString requested = QUrl(url).path() + "?" + QUrl(url).query();
    // Exactly one occurrence of the path and query means the download reused the page's reply
    // instead of requesting the URL a second time.
    QCOMPARE(QString::fromUtf8(log->readAll()).count(requested), 1);
    delete log;
}

void DownloadTest::takenAndLongNames_data()
{
    QTest::addColumn<QString>("name"); // the name the server gives
    QTest::addColumn<QString>("planted"); // what lies in the folder under that name first
    QTest::addColumn<QStringList>("names"); // the files of two downloads
    // 251 a's plus ".pdf" is 255 characters, the longest first name expected.
    const QString a251(251, QLatin1Char('a'));
    QTest::newRow("a dangling link of this user")
        << "report.pdf"
        << "dangling" << QStringList {"report (1).pdf", "report (2).pdf"};
    QTest::newRow("another user's link") << "report.pdf"
                                         << "other" << QStringList {"report (1).pdf", "report (2).pdf"};
    // The 300 a's plus ".pdf" are 304 characters; the stem is cut to 251 to make 255. The second
    // name keeps 247 a's, because " (1).pdf" adds 8 characters: 247 + 8 = 255.
    QTest::newRow("a name over 255 bytes")
        << QString(300, QLatin1Char('a')) + ".pdf"
        << "" << QStringList {a251 + ".pdf", QString(247, QLatin1Char('a')) + " (1).pdf"};
    // The suffix is kept to 63 b's after the dot. The second name inserts " (1)" before the dot
    // rather than cutting the suffix again.
    QTest::newRow("a suffix over 64 bytes")
        << "x." + QString(300, QLatin1Char('b')) << ""
        << QStringList {"x." + QString(63, QLatin1Char('b')), "x (1)." + QString(63, QLatin1Char('b'))};
}

void DownloadTest::takenAndLongNames()
{
    QFETCH(QString, name);
    QFETCH(QString, planted);
    QFETCH(QStringList, names);
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    // The link target lives in a second folder, outside the download folder, so writing through
    // the link would show up there.
    const QString victim = elsewhere.filePath("victim.pdf");
    if (!planted.isEmpty()) {
        if (planted == "other") {
            // Changing a link's owner to another user needs root, so the row is skipped for other
            // users.
            if (geteuid() != 0)
                QSKIP("only root can give a link to another user");
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }
        // A symlink takes the server's name in the folder first. In the dangling row its target
        // does not exist yet, so opening the name for writing would create the target.
        QVERIFY(QFile::link(victim, folder.filePath(name)));
        if (planted == "other")
            QCOMPARE(::lchown(QFile::encodeName(folder.filePath(name)).constData(), 65534, 65534), 0);
    }
    PageFixture page;
    QVERIFY(page.loadHtml(recorder));
    page.js(QStringLiteral("CorvanixMe.setDownloadPath('%1')").arg(folder.path()));
    for (int i = 0; i < names.size(); ++i) {
        page.js(QStringLiteral("fetchInFrame('%1/file?size=10&name=%2')").arg(m_base, name));
        QVERIFY(page.waitFor(QStringLiteral("finishedCount() == %1").arg(i + 1)));
        QVERIFY2(page.js("last().ok").toBool(), qPrintable(page.js("last().error").toString()));
        QCOMPARE(page.js("last().file").toString(), folder.filePath(names.at(i)));
        // Each expected name stays within 255 bytes once encoded for the file system.
        QVERIFY(QFile::encodeName(names.at(i)).size() <= 255);
    }
    // The link's target was neither made nor written.
    if (planted == "dangling")
        QVERIFY(!QFileInfo::exists(victim));
    // The target's content is still the four bytes written before the downloads.
    if (planted == "other") {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("kept"));
    }
}

void DownloadTest::progressThenFinish()
{
    QTemporaryDir folder;
    PageFixture page;
    QVERIFY(page.loadHtml(recorder));
    page.js(QStringLiteral("CorvanixMe.setDownloadPath('%1')").arg(folder.path()));
    const QString url = m_base + "/file?size=600000&name=big.bin&ms=400";
    page.js(QStringLiteral("fetchInFrame('%1')").arg(url));
    QVERIFY(page.waitFor("finishedCount() == 1"));
    // At least one progress event must come before the finish.
    QVERIFY(page.js("events.length").toInt() >= 2);
    QCOMPARE(page.js("events[0].kind").toString(), QString("progress"));
    QCOMPARE(page.js("events[0].url").toString(), url);
    // The second-to-last event is the final progress report; it reaches got == total == 600000
    // before the finish arrives.
    QCOMPARE(page.js("events[events.length - 2].got").toLongLong(), 600000);
    QCOMPARE(page.js("events[events.length - 2].total").toLongLong(), 600000);
    QCOMPARE(page.js("last().kind").toString(), QString("finished"));
    QCOMPARE(page.js("last().ok").toBool(), true);
    QCOMPARE(page.js("last().error").toString(), QString());
    QCOMPARE(QFileInfo(folder.filePath("big.bin")).size(), 600000);
}

void DownloadTest::failuresLeaveNoFile_data()
{
    // "missing" names a nested path under the temporary root that is never created.
    QTest::addColumn<QString>("folder"); // "" = a fresh temporary folder; "file" = a regular file
    QTest::addColumn<QString>("query");

    QTest::newRow("interrupted transfer") << ""
                                          << "/cut?size=300000&name=cut.bin";
    QTest::newRow("not found") << ""
                               << "/missing.bin";
    QTest::newRow("folder missing") << "missing"
                                    << "/file?size=100&name=x.bin";
    QTest::newRow("folder is a file") << "file"
                                      << "/file?size=100&name=x.bin";
}

void DownloadTest::failuresLeaveNoFile()
{
    QFETCH(QString, folder);
    QFETCH(QString, query);

    QTemporaryDir root;
    // The default row downloads straight into the fresh temporary root.
    QString target = root.path();
    if (folder == "missing") {
        target = root.filePath("no/such/folder");
    } else if (folder == "file") {
        target = root.filePath("plain");
        // Opening for writing creates an empty regular file where the download folder should be.
        QFile plain(target);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    PageFixture page;
    QVERIFY(page.loadHtml(recorder));
    page.js(QStringLiteral("CorvanixMe.setDownloadPath('%1')").arg(target));
    // Through the manager directly, so that a not-found answer is a download as well.
    QxDownloadManager::shared(qApp)->download(QUrl(m_base + query), page.dialog());
    QVERIFY(page.waitFor("finishedCount() == 1"));
    QCOMPARE(page.js("last().ok").toBool(), false);
    QVERIFY(!page.js("last().error").toString().isEmpty());
    // A failed download reports no file path.
    QCOMPARE(page.js("last().file").toString(), QString());
    // Listing the root with all entries also catches partial files and any folder created along
    // "no/such/folder"; only the planted "plain" may remain.
    const QStringList left = QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(left, folder == "file" ? QStringList {"plain"} : QStringList());
}

void DownloadTest::switchedOff()
{
    QTemporaryDir folder;
    PageFixture page;
    QVERIFY(page.loadHtml(recorder));
    page.js(QStringLiteral("CorvanixMe.setDownloadPath('%1')").arg(folder.path()));
    // Setting an empty path after a real one switches saving off again for this page.
    page.js("CorvanixMe.setDownloadPath('')");
    page.js(QStringLiteral("fetchInFrame('%1/file?size=100&name=off.bin')").arg(m_base));
    // A fixed wait is used because nothing is expected to happen, so there is no condition to wait
    // for.
    QTest::qWait(500);
    QCOMPARE(page.js("events.length").toInt(), 0);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());

    // Without a folder an item saves nothing and says so.
    QxDownloadManager::shared(qApp)->download(QUrl(m_base + "/file?size=100"), page.dialog());
    QVERIFY(page.waitFor("finishedCount() == 1"));
    QCOMPARE(page.js("last().ok").toBool(), false);

    // An empty URL must not add an item to the manager's list.
    const int items = QxDownloadManager::shared(qApp)->items().size();
    QxDownloadManager::shared(qApp)->download(QUrl(), page.dialog());
    QCOMPARE(QxDownloadManager::shared(qApp)->items().size(), items);
}

void DownloadTest::managerSendsDefaultCookies()
{
    QTemporaryDir folder;
    PageFixture page; // its own cookie file, without the cookie
    QVERIFY(page.loadHtml(recorder));
    page.js(QStringLiteral("CorvanixMe.setDownloadPath('%1')").arg(folder.path()));
    page.js(QStringLiteral("CorvanixMe.insertIntercept('echo')")); // the page's own network only
    // The server's /echo answers with the request headers it received. The saved file therefore
    // shows which cookies the shared manager sent, which came from the default file written in
    // initTestCase and not from the page's own jar.
    QxDownloadManager::shared(qApp)->download(QUrl(m_base + "/echo"), page.dialog());
    QVERIFY(page.waitFor("finishedCount() == 1"));
    QVERIFY2(page.js("last().ok").toBool(), qPrintable(page.js("last().error").toString()));
    QFile file(page.js("last().file").toString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray headers = file.readAll();
    QVERIFY2(headers.contains("session=from-default-file"), headers.constData());
}

void DownloadTest::fileNames_data()
{
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");

    // Each row feeds suggestedFileName directly; no network is involved.
    QTest::newRow("quoted") << QByteArray("attachment; filename=\"a b.txt\"") << "http://h/x"
                            << "a b.txt";
    QTest::newRow("token") << QByteArray("attachment; filename=plain.txt") << "http://h/x"
                           << "plain.txt";
    // When both forms are present, the RFC 5987 filename* value, percent-decoded as UTF-8, is
    // chosen over the plain filename.
    QTest::newRow("extended wins") << QByteArray(
        "attachment; filename=\"fallback.txt\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A.pdf")
                                   << "http://h/x" << QStringLiteral("报告.pdf");
    // The header carries doubled backslashes inside quotes; the directory parts are dropped and
    // only the last component, evil.exe, is kept.
    QTest::newRow("path stripped") << QByteArray("attachment; filename=\"..\\\\..\\\\evil.exe\"")
                                   << "http://h/x"
                                   << "evil.exe";
    // When the header name is only "..", the URL's path ends in "/" and offers no name either, so
    // the result is "download".
    QTest::newRow("dot dot only") << QByteArray("attachment; filename=\"..\"") << "http://h/dir/"
                                  << "download";
    // With no header, the last path segment of the URL is used, and the query string is ignored.
    QTest::newRow("from the URL") << QByteArray() << "http://h/files/data.csv?x=1"
                                  << "data.csv";
}

void DownloadTest::fileNames()
{
    QFETCH(QByteArray, disposition);
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(QxDownloadItem::suggestedFileName(disposition, QUrl(url)), name);
}

int main(int argc, char **argv)
{
    // Its own data and cache folders: the default cookie file of this process is the test's.
    QTemporaryDir home;
    // These are set before the QApplication is created, so the process's data and cache folders,
    // and the default cookie file with them, lie inside home.
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toLocal8Bit());
    QApplication application(argc, argv);
    DownloadTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_downloads.moc"
