// Cookie operations of the dialog object and the cookie file they keep.

#include "pagefixture.h"
#include "peerprocess.h"
#include "windows/qxcookierules.h"
#include "windows/qxnetworkcookies.h"

#include <QDataStream>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

namespace {

// Exercises the cookie side of the dialog object against a local web server that initTestCase
// starts once, and every test URL is built from that server's port. Each test opens a PageFixture
// and loads a page from the server or from HTML. It then drives cookies through page script or
// directly through dialog(). It checks both what getCookie returns and what is on disk, read back
// with QxCookieRules::readCookieFile through cookieNames or as raw bytes through readAll. Other
// cases write cookie files by hand to pin down the byte layout, file permissions, sharing of one
// file by several jars, reloading and the loading of damaged files.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened, including one that does not exist, reads as an empty array
    // instead of failing the test here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList cookieNames(const QString &path)
{
    QStringList names;
    for (const QNetworkCookie &cookie : QxCookieRules::readCookieFile(path))
        names << QString::fromLatin1(cookie.name());
    // The names are sorted so that comparisons do not depend on the order in which the file stores
    // the cookies.
    names.sort();
    return names;
}

} // namespace

class CookiesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void responseCookiesAndGetCookie();
    void setCookieWritesFileAtOnce();
    void cookieFilesAreTheOwnersAlone_data();
    void cookieFilesAreTheOwnersAlone();
    void setCookieString_data();
    void setCookieString();
    void deleteAndClear();
    void localPageHasNoDomain();
    void jarsOnOneFileShareCookies();
    void initCookiesReloads();
    void damagedFiles_data();
    void damagedFiles();

private:
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }

    // Passed to the web server as its folder argument, and also holds the cookie files of the
    // tests that name their own; it lives for the whole run.
    QTemporaryDir m_dir;
    PeerProcess m_server;
    quint16 m_port = 0;
};

void CookiesTest::initTestCase()
{
    QVERIFY(m_server.start("python3", {cvxtest::supportDir() + "/web_server.py", m_dir.path()}, "listening"));
    // The port is the second space-separated word of the server's ready line, so a line such as
    // "listening 8000" gives 8000; toUShort yields 0 if that word is not a number.
    m_port = m_server.readyLine().section(' ', 1).toUShort();
}

void CookiesTest::responseCookiesAndGetCookie()
{
    PageFixture page;
    QVERIFY(page.load(url("/cookie?alpha=1&beta=two")));
    // getCookie with no name joins all pairs with ';' and no blank, unlike the '; ' of
    // document.cookie below; an unknown name or a different domain gives an empty string.
    QCOMPARE(page.js("CorvanixMe.getCookie()").toString(), QStringLiteral("alpha=1;beta=two"));
    QCOMPARE(page.js("CorvanixMe.getCookie('beta')").toString(), QStringLiteral("two"));
    QCOMPARE(page.js("CorvanixMe.getCookie('gamma')").toString(), QString());
    QCOMPARE(page.js("CorvanixMe.getCookie('alpha', 'example.org')").toString(), QString());
    QCOMPARE(page.js("document.cookie").toString(), QStringLiteral("alpha=1; beta=two"));
    // The response cookies also reached the fixture's cookie file, not only memory.
    QCOMPARE(cookieNames(page.cookieFile()), (QStringList {"alpha", "beta"}));
}

void CookiesTest::setCookieWritesFileAtOnce()
{
    PageFixture page;
    QVERIFY(page.load(url("/echo")));
    page.js("CorvanixMe.setCookie('session', 'abc')");
    QCOMPARE(page.js("CorvanixMe.getCookie('session')").toString(), QStringLiteral("abc"));
    // Nothing flushes or closes the jar between setCookie and this read, so the bytes must already
    // be on disk.
    const QByteArray bytes = readAll(page.cookieFile());
    // Two markers, then a variant holding a string list (type 11, not null) with one string.
    QCOMPARE(bytes.left(17).toHex(),
        QByteArray("000055880518e808"
                   "0000000b"
                   "00"
                   "00000001"));
    // The 17 bytes skipped are the two 4-byte markers, the 4-byte type, the 1-byte null flag and
    // the 4-byte count checked above; the rest starts with the first string, read with the same Qt
    // 5.4 stream version.
    QDataStream in(bytes.mid(17));
    in.setVersion(QDataStream::Qt_5_4);
    QString raw;
    in >> raw;
    // The stored string is the cookie's full Set-Cookie form; the domain is the page's host
    // because setCookie was called without one.
    QVERIFY2(raw.startsWith("session=abc; domain=127.0.0.1; path=/"), qPrintable(raw));

    // A cookie without expiry is loaded again by the next jar of the file.
    QxNetWorkCookies other(page.cookieFile());
    QCOMPARE(other.cookies().size(), 1);
}

void CookiesTest::cookieFilesAreTheOwnersAlone_data()
{
    // The flag chooses between a cookie file that must be created along with two new folders and
    // one that already exists with group and other read bits set.
    QTest::addColumn<bool>("existing");
    QTest::newRow("new file in new folders") << false;
    QTest::newRow("existing world-readable file") << true;
}

void CookiesTest::cookieFilesAreTheOwnersAlone()
{
    QFETCH(bool, existing);
    QTemporaryDir dir;
    // The temporary folder is opened to others first, so the checks below can show that only what
    // the cookie code creates is narrowed, not the folder it was handed.
    QVERIFY(QFile::setPermissions(
        dir.path(), QFile::permissions(dir.path()) | QFile::ReadOther | QFile::ExeOther));
    const QString file = dir.filePath(existing ? "cookies.dat" : "profile/cache/cookies.dat");
    if (existing) {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Group and other read bits are added on purpose so the test can see that writing cookies
        // takes them away.
        QVERIFY(old.setPermissions(QFile::permissions(file) | QFile::ReadOther | QFile::ReadGroup));
    }
    {
        // The fixture is scoped so its window and jar are gone before the file is inspected.
        PageFixture page(file);
        QVERIFY(page.load(url("/echo")));
        page.js("CorvanixMe.setCookie('session', 'secret')");
    }
    QCOMPARE(cookieNames(file), QStringList {"session"});
    const int others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    // No group or other bit may remain, whatever the file had before, while the owner must still
    // be able to read it.
    QCOMPARE(int(QFile::permissions(file) & others), 0);
    QVERIFY(QFile::permissions(file) & QFile::ReadOwner);
    if (!existing) {
        // The folders made for the file are closed to others; the existing one above is left alone.
        for (const QString &folder : {dir.filePath("profile"), dir.filePath("profile/cache")})
            QCOMPARE(int(QFile::permissions(folder) & others), 0);
        QVERIFY(QFile::permissions(dir.path()) & QFile::ReadOther);
    }
}

void CookiesTest::setCookieString_data()
{
    QTest::addColumn<QString>("cookieString");
    QTest::addColumn<QString>("expected");
    // The rows show that pairs keep their separators as given, a value may itself contain '=', and
    // parts with no '=' or nothing at all are dropped.
    QTest::newRow("two pairs") << "a=1;b=2"
                               << "a=1;b=2";
    QTest::newRow("blank after semicolon") << "a=1; b=2"
                                           << "a=1; b=2";
    QTest::newRow("value with equals") << "token=x=y=z"
                                       << "token=x=y=z";
    QTest::newRow("part without equals") << "lonely;c=3"
                                         << "c=3";
    QTest::newRow("empty parts") << ";;d=4;"
                                 << "d=4";
}

void CookiesTest::setCookieString()
{
    QFETCH(QString, cookieString);
    QFETCH(QString, expected);
    PageFixture page;
    QVERIFY(page.load(url("/echo")));
    // Called on the dialog object directly rather than from script; the result is read back for
    // the page's own host.
    page.dialog()->setCookieString(cookieString);
    QCOMPARE(page.dialog()->getCookie(), expected);
}

void CookiesTest::deleteAndClear()
{
    PageFixture page;
    QVERIFY(page.load(url("/echo")));
    page.dialog()->setCookie("a", "1");
    page.dialog()->setCookie("b", "2");
    // Cookies for three other domains are added so the clear calls below can be seen to match by
    // domain text.
    page.dialog()->setCookie("s", "1", "sub.example.org");
    page.dialog()->setCookie("t", "1", "example.org");
    page.dialog()->setCookie("u", "1", "other.net");
    const QByteArray before = readAll(page.cookieFile());
    // The file is removed so that, if either deleteCookie call below wrote anything, the file
    // would reappear.
    QFile::remove(page.cookieFile());
    page.dialog()->deleteCookie(QString());
    page.dialog()->deleteCookie("nope");
    QVERIFY(!QFileInfo::exists(page.cookieFile())); // nothing deleted, nothing written
    // The saved bytes are written back so the later steps start again from all five cookies on
    // disk.
    QFile restore(page.cookieFile());
    QVERIFY(restore.open(QIODevice::WriteOnly));
    restore.write(before);
    restore.close();

    page.dialog()->deleteCookie("a");
    // getCookie reports only the page's host, so it shows b alone while the file still lists the
    // other domains' cookies.
    QCOMPARE(page.dialog()->getCookie(), QStringLiteral("b=2"));
    QCOMPARE(cookieNames(page.cookieFile()), (QStringList {"b", "s", "t", "u"}));
    page.dialog()->clearCookie("example.org"); // a substring: the sub-domain's cookie goes too
    QCOMPARE(cookieNames(page.cookieFile()), (QStringList {"b", "u"}));
    // With no argument b goes but u of other.net stays, so this is not a clear of everything.
    page.dialog()->clearCookie();
    QCOMPARE(cookieNames(page.cookieFile()), QStringList {"u"});
}

void CookiesTest::localPageHasNoDomain()
{
    PageFixture page;
    QVERIFY(page.load(url("/echo")));
    page.dialog()->setCookie("kept", "1");
    QVERIFY(page.loadHtml("<p>local</p>", QUrl("file:///tmp/local.html")));
    // A file: URL has no host, so getCookie for the page's own domain finds nothing.
    QCOMPARE(page.dialog()->getCookie(), QString());
    page.dialog()->clearCookie();
    page.dialog()->deleteCookie("kept");
    QCOMPARE(page.dialog()->getCookie("kept", "127.0.0.1"), QStringLiteral("1"));
}

void CookiesTest::jarsOnOneFileShareCookies()
{
    const QString file = m_dir.filePath("shared.dat");
    // Two fixtures opened on the same file stand for two windows sharing one cookie file.
    PageFixture first(file), second(file);
    QVERIFY(first.load(url("/echo")));
    QVERIFY(second.load(url("/echo")));
    first.dialog()->setCookie("fromFirst", "1");
    second.dialog()->setCookie("fromSecond", "2");
    // Saving the second window's cookies keeps the first window's.
    QCOMPARE(cookieNames(file), (QStringList {"fromFirst", "fromSecond"}));
    // The first jar also sees the second's cookie in memory, not only on disk.
    QCOMPARE(first.dialog()->getCookie(), QStringLiteral("fromFirst=1;fromSecond=2"));
}

void CookiesTest::initCookiesReloads()
{
    const QString file = m_dir.filePath("reload.dat");
    PageFixture page(file);
    QVERIFY(page.load(url("/echo")));
    page.dialog()->setCookie("old", "1");
    // The file is overwritten behind the jar, and the next check shows that the jar keeps its
    // in-memory cookies until it is told to reload.
    QVERIFY(QxCookieRules::writeCookieFile(file, QNetworkCookie::parseCookies("fresh=2; domain=127.0.0.1")));
    QCOMPARE(page.dialog()->getCookie(), QStringLiteral("old=1"));
    // initCookies rereads the file, so old, now only in memory, disappears and fresh takes its
    // place.
    page.js("CorvanixMe.initCookies()");
    QCOMPARE(page.dialog()->getCookie(), QStringLiteral("fresh=2"));
}

void CookiesTest::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");
    // Builds a file as two 32-bit integers followed by a QVariant, written with the Qt 5.4 stream
    // version.
    auto file = [](qint32 a, qint32 b, const QVariant &value) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_4);
        out << a << b << value;
        return bytes;
    };
    const QStringList two = {"a=1; domain=example.org; path=/", "b=2; domain=example.org; path=/"};
    const QByteArray good = file(QxCookieRules::fileMarkerA, QxCookieRules::fileMarkerB, two);
    QTest::newRow("good") << good << QStringList {"a", "b"};
    // Unknown markers do not stop loading: the list is still read.
    QTest::newRow("other markers") << file(1, 2, two) << QStringList {"a", "b"};
    // Cutting six bytes off the end leaves the second string incomplete, and the cookie read
    // before the break is kept.
    QTest::newRow("truncated in the second string") << good.left(good.size() - 6) << QStringList {"a"};
    // Only the markers remain, so no variant follows and the jar comes out empty.
    QTest::newRow("truncated after the markers") << good.left(8) << QStringList();
    QTest::newRow("not a string list")
        << file(QxCookieRules::fileMarkerA, QxCookieRules::fileMarkerB, 42) << QStringList();
    // Strings that do not parse as cookies are skipped one by one, while the good one after them
    // still loads.
    QTest::newRow("strings that are no cookies")
        << file(QxCookieRules::fileMarkerA, QxCookieRules::fileMarkerB, QStringList {"", "=;;", "ok=1"})
        << QStringList {"ok"};
    // The first 13 bytes are the markers, the type and the null flag; a huge string count follows
    // with no strings after it, and the jar must come out empty.
    QByteArray hugeCount = good.left(13);
    hugeCount += QByteArray::fromHex("fffffff0");
    QTest::newRow("absurd string count") << hugeCount << QStringList();
    // The bytes follow a fixed formula, so every run loads the same content.
    QByteArray random(4096, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 7919 + 13) % 251);
    QTest::newRow("random bytes") << random << QStringList();
}

void CookiesTest::damagedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    // Each row writes its own file named after its data tag, so rows never read one another's
    // files.
    const QString path = m_dir.filePath(QStringLiteral("damaged-%1.dat").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    QxNetWorkCookies jar(path);
    QStringList names;
    // Names are taken in the jar's order, not sorted, so the expected lists also fix that order.
    for (const QNetworkCookie &cookie : jar.cookies())
        names << QString::fromLatin1(cookie.name());
    QCOMPARE(names, expected);
    QCOMPARE(readAll(path), content); // loading never rewrites the file
}

QTEST_MAIN(CookiesTest)
#include "tst_cookies.moc"
