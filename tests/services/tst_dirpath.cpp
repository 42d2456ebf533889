/*
 * Tests the QxDir and QxPath services against a fresh temporary directory that is made current for
 * each test. The directory holds a folder named sub and the empty files B.txt, a.txt and c.log.
 * QxDir calls are repeated with codec names, including an unknown and an empty one, and must give
 * the same result as without one. QxPath is checked for splitting paths into name, suffix and
 * directories, and for the standard locations.
 */
#include "services/qxdir.h"
#include "services/qxpath.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestDirPath : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void exists_data();
    void exists();
    void makeDirectories();
    void entryList_data();
    void entryList();
    void pathParts_data();
    void pathParts();
    void locations();

private:
    // Created in init and deleted in cleanup, after the working directory has been restored.
    QTemporaryDir *m_dir = nullptr;
    QString m_previousDir;
};

void TestDirPath::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_previousDir = QDir::currentPath();
    // Relative names in every test resolve inside the temporary directory.
    QDir::setCurrent(m_dir->path());
    QDir().mkdir(QStringLiteral("sub"));
    for (const char *name : {"B.txt", "a.txt", "c.log"}) {
        // Opening for writing creates each empty file, and the mixed-case names drive the sort
        // checks.
        QFile file(QString::fromLatin1(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void TestDirPath::cleanup()
{
    // The old directory is restored before deletion, so the process never sits in a removed
    // directory.
    QDir::setCurrent(m_previousDir);
    delete m_dir;
}

void TestDirPath::exists_data()
{
    QTest::addColumn<QVariant>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("directory") << QVariant("sub") << true;
    // <here> is replaced by the current directory at run time, which the data rows cannot know.
    QTest::newRow("absolute directory") << QVariant("<here>/sub") << true;
    // A file of that name is not a directory, so exists is false.
    QTest::newRow("file is not a directory") << QVariant("a.txt") << false;
    QTest::newRow("missing") << QVariant("missing") << false;
}

void TestDirPath::exists()
{
    QFETCH(QVariant, name);
    QFETCH(bool, exists);
    name = name.toString().replace(QStringLiteral("<here>"), QDir::currentPath());
    QxDir dir;
    QCOMPARE(dir.exists(name), exists);
    // An unknown codec name and an empty one must give the same answer as no encoding at all.
    for (const char *encode : {"GBK", "no-such-codec", ""})
        QCOMPARE(dir.exists(name, QString::fromLatin1(encode)), exists);
}

void TestDirPath::makeDirectories()
{
    QxDir dir;
    const QString chain = QDir::currentPath() + QStringLiteral("/x/y/z");
    // mkdir makes only the last part of the path, so a chain with missing parents fails and
    // creates nothing.
    QCOMPARE(dir.mkdir(chain), false);
    QVERIFY(!QFileInfo::exists(chain));
    // mkpath makes all the parents, and calling it again on an existing path still returns true.
    QCOMPARE(dir.mkpath(chain, QStringLiteral("GBK")), true);
    QVERIFY(QFileInfo(chain).isDir());
    QCOMPARE(dir.mkpath(chain), true);
    // x exists now, so adding one new level below it succeeds.
    QCOMPARE(dir.mkdir(QDir::currentPath() + QStringLiteral("/x/other")), true);

    // A relative name is taken relative to itself: a/b is made below a/b, not below the current dir.
    QCOMPARE(dir.mkdir(QStringLiteral("a/b")), false);
    QVERIFY(!QFileInfo::exists(QStringLiteral("a/b")));
    // mkdir resolves a/b against the directory a/b, so a/b/a must exist as its parent. Once it
    // does, the new directory appears at a/b/a/b.
    QVERIFY(QDir().mkpath(QStringLiteral("a/b/a")));
    QCOMPARE(dir.mkdir(QStringLiteral("a/b")), true);
    QVERIFY(QFileInfo(QStringLiteral("a/b/a/b")).isDir());
}

void TestDirPath::entryList_data()
{
    QTest::addColumn<QVariant>("filters");
    QTest::addColumn<QVariant>("filter");
    QTest::addColumn<QVariant>("sort");
    QTest::addColumn<QStringList>("names");
    // An empty list and -1 for filter and sort list every entry, . and .. included, by name
    // ignoring case, so a.txt comes before B.txt.
    QTest::newRow("everything, by name ignoring case")
        << QVariant(QVariantList()) << QVariant(-1) << QVariant(-1)
        << QStringList {".", "..", "a.txt", "B.txt", "c.log", "sub"};
    // A pattern list plus the files filter drops both the folder and c.log.
    QTest::newRow("txt files") << QVariant(QVariantList {"*.txt"}) << QVariant(0x002) << QVariant(-1)
                               << QStringList {"a.txt", "B.txt"};
    // A single pattern string is accepted in place of a list.
    QTest::newRow("one pattern string")
        << QVariant("*.log") << QVariant(-1) << QVariant(-1) << QStringList {"c.log"};
    // The filter combines directories with the flags that hide . and .., leaving only sub.
    QTest::newRow("directories without dots")
        << QVariant(QVariantList()) << QVariant(0x001 | 0x6000) << QVariant(-1) << QStringList {"sub"};
    // This order is case-sensitive: ascending is B.txt, a.txt, c.log, so reversed it becomes
    // c.log, a.txt, B.txt.
    QTest::newRow("files by name, reversed") << QVariant(QVariantList()) << QVariant(0x002) << QVariant(0x08)
                                             << QStringList {"c.log", "a.txt", "B.txt"};
}

void TestDirPath::entryList()
{
    QFETCH(QVariant, filters);
    QFETCH(QVariant, filter);
    QFETCH(QVariant, sort);
    QFETCH(QStringList, names);
    QxDir dir;
    QCOMPARE(dir.entryList(QDir::currentPath(), filters, filter, sort), names);
    // A relative "." with the Big5 codec name must list the same entries.
    QCOMPARE(dir.entryList(QStringLiteral("."), filters, filter, sort, QStringLiteral("Big5")), names);
}

void TestDirPath::pathParts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("absoluteDir");
    QTest::addColumn<QString>("absolutePath");
    // The suffix is only the last extension, gz and not tar.gz.
    QTest::newRow("archive") << "/data/archive.tar.gz"
                             << "archive.tar.gz"
                             << "gz"
                             << "/data"
                             << "/data/archive.tar.gz";
    // A trailing slash leaves an empty name and suffix; the directory drops the slash, while the
    // absolute path keeps it.
    QTest::newRow("trailing slash") << "/data/"
                                    << ""
                                    << ""
                                    << "/data"
                                    << "/data/";
    QTest::newRow("no suffix") << "/data/README"
                               << "README"
                               << ""
                               << "/data"
                               << "/data/README";
    // A relative name resolves against the current directory for both absolute forms.
    QTest::newRow("relative") << "x.txt"
                              << "x.txt"
                              << "txt"
                              << "<here>"
                              << "<here>/x.txt";
}

void TestDirPath::pathParts()
{
    QFETCH(QString, path);
    QFETCH(QString, fileName);
    QFETCH(QString, suffix);
    QFETCH(QString, absoluteDir);
    QFETCH(QString, absolutePath);
    absoluteDir.replace(QStringLiteral("<here>"), QDir::currentPath());
    absolutePath.replace(QStringLiteral("<here>"), QDir::currentPath());
    QxPath paths;
    QCOMPARE(paths.getFileName(path), fileName);
    QCOMPARE(paths.getFileSuffix(path), suffix);
    QCOMPARE(paths.getAbsoluteDir(path), absoluteDir);
    QCOMPARE(paths.absolutePath(path), absolutePath);
}

void TestDirPath::locations()
{
    QxPath paths;
    QCOMPARE(paths.getHomeLocation(), QDir::homePath());
    QCOMPARE(paths.getTempLocation(), QDir::tempPath());
    // getAppPath names the executable's directory, with no trailing slash.
    QVERIFY(!paths.getAppPath().endsWith(QLatin1Char('/')));
    // Canonical forms on both sides resolve links before the comparison with the executable's
    // folder.
    QCOMPARE(QFileInfo(paths.getAppPath()).canonicalFilePath(),
        QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
    // Other locations need only be nonempty, since their values depend on the platform.
    QVERIFY(!paths.getDesktopLocation().isEmpty());
    QVERIFY(!paths.getDocumentsLocation().isEmpty());
    QVERIFY(!paths.getDataLocation().isEmpty());
    QVERIFY(!paths.getCacheLocation().isEmpty());
    QVERIFY(!paths.getDownloadLocation().isEmpty());
    QVERIFY(!paths.getMoviesLocation().isEmpty());
    QVERIFY(!paths.getApplicationsLocation().isEmpty());
}

QTEST_MAIN(TestDirPath)
#include "tst_dirpath.moc"
