// Configuration, URL rules, the helper object, the responsive wait and the watchdog.

#include "base/qaxhelper.h"
#include "base/qxoption.h"
#include "base/qxresponsivewait.h"
#include "base/qxurlrules.h"
#include "core/qxcoreapplicationprivate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

// Tests for the option table, start-URL selection, URL rules, the -nosystem switch, the helper
// singleton's stores, event-friendly sleeps, the responsive wait and the main-window watchdog. A
// single QxOption instance serves every config and start-URL slot, and QAxHelper::instance() is
// shared by the helper, sleep and watchdog slots. Several slots create files and folders next to
// the program or in the data location, and they remove them so the next row starts from a known
// state. The watchdog slot registers a window handle on the shared helper and clears it again at
// its end.
class CoreTest : public QObject
{
    Q_OBJECT

private slots:
    void configItems_data();
    void configItems();
    void cookieFileItemCreatesCacheFolder();
    void keys();
    void systemKeyFromEnvironment();
    void startUrl_data();
    void startUrl();
    void urlRules_data();
    void urlRules();
    void noSystemSwitch_data();
    void noSystemSwitch();
    void helperStores();
    void sleepsKeepEventsFlowing();
    void responsiveWaitRunsOnWorker();
    void watchdogQuitsWhenRegisteredWindowDies();

private:
    QxOption option;
};

void CoreTest::configItems_data()
{
    // Each row pairs a raw item index with the exact string getConfig must return. Indices -1 and
    // 18 check that out-of-range items yield an empty string instead of failing. Indices 1 and 9
    // to 11 have no row here.
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("expected");
    // These paths are built at run time, so the expected values hold wherever the test binary is
    // run from.
    const QString dataLocation = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    const QString programDir = QCoreApplication::applicationDirPath();
    QTest::newRow("title") << 0 << QStringLiteral("Corvanix\u7f51\u9500\u670d\u52a1\u5e73\u53f0");
    QTest::newRow("storage") << 2 << dataLocation + QStringLiteral("/Storage");
    QTest::newRow("root name") << 3 << "Corvanix";
    QTest::newRow("window name") << 4 << "CorvanixMe";
    QTest::newRow("main key") << 5 << "_QxMainWindow";
    QTest::newRow("widget name") << 6 << "QxMainWindow";
    // getConfig is expected to return the template with its %1 placeholder still unfilled.
    QTest::newRow("style") << 7 << "#QxMainWindow{background-color:%1} QMenu{background-color:none;}";
    QTest::newRow("empty 8") << 8 << "";
    QTest::newRow("resource dat") << 12 << programDir + "/Resources/main.dat";
    QTest::newRow("pack start") << 13 << "qrc:/pack/main.html";
    QTest::newRow("empty 14") << 14 << "";
    QTest::newRow("local start") << 15 << programDir + "/Resources/main.html";
    QTest::newRow("library") << 16 << "libcvx.so";
    QTest::newRow("date format") << 17 << "yyyy-MM-dd hh:mm:ss ddd";
    QTest::newRow("below range") << -1 << "";
    QTest::newRow("above range") << 18 << "";
}

void CoreTest::configItems()
{
    QFETCH(int, item);
    QFETCH(QString, expected);
    QCOMPARE(option.getConfig(item), expected);
}

void CoreTest::cookieFileItemCreatesCacheFolder()
{
    const QString cacheDir = QStandardPaths::writableLocation(QStandardPaths::DataLocation) + "/cache";
    // Removing the folder first makes the test show that getConfig(CookieFile) creates it. A
    // folder left over from an earlier run would otherwise let the check pass.
    QDir(cacheDir).removeRecursively();
    const QString first = option.getConfig(QxOption::CookieFile);
    QCOMPARE(first, cacheDir + "/cache.dat");
    QVERIFY(QFileInfo(cacheDir).isDir());
    // A second call, made when the folder already exists, must return the same path. The folder's
    // creation therefore does not change the result.
    QCOMPARE(option.getConfig(QxOption::CookieFile), first);
}

void CoreTest::keys()
{
    // Each key must be exactly 987 characters drawn from letters, digits and the listed
    // punctuation. The item number is used as the failure message, so the failing key is named.
    const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9!#$%&*@^]{987}$"));
    for (int item : {QxOption::SystemKey, QxOption::PackageKeyA, QxOption::PackageKeyB})
        QVERIFY2(alphabet.match(option.getConfig(item)).hasMatch(), qPrintable(QString::number(item)));
    QVERIFY(option.getConfig(QxOption::PackageKeyA) != option.getConfig(QxOption::PackageKeyB));
}

void CoreTest::systemKeyFromEnvironment()
{
    const QString builtIn = option.getConfig(QxOption::SystemKey);
    // While the variable is set, its value replaces the built-in key. Unsetting it must bring back
    // the built-in value, so getConfig has to read the environment on each call.
    qputenv(QxOption::systemKeyVariable, "another-key");
    QCOMPARE(option.getConfig(QxOption::SystemKey), QStringLiteral("another-key"));
    qunsetenv(QxOption::systemKeyVariable);
    QCOMPARE(option.getConfig(QxOption::SystemKey), builtIn);
}

void CoreTest::startUrl_data()
{
    // Three flags decide which of three files exist before getStartUrl runs: icudt.dat next to the
    // program, Resources/main.ui and Resources/main.html. Either of the first two gives the qrc
    // URL even when main.html exists. main.html alone gives its own path, and no files give an
    // empty string.
    QTest::addColumn<bool>("marker");
    QTest::addColumn<bool>("resourceFile");
    QTest::addColumn<bool>("localPage");
    QTest::addColumn<QString>("expected");
    const QString localPage = QCoreApplication::applicationDirPath() + "/Resources/main.html";
    QTest::newRow("nothing") << false << false << false << "";
    QTest::newRow("local page only") << false << false << true << localPage;
    QTest::newRow("marker wins over local page") << true << false << true << "qrc:/Corvanix/main.html";
    QTest::newRow("resource file") << false << true << true << "qrc:/Corvanix/main.html";
}

void CoreTest::startUrl()
{
    QFETCH(bool, marker);
    QFETCH(bool, resourceFile);
    QFETCH(bool, localPage);
    QFETCH(QString, expected);
    const QString dir = QCoreApplication::applicationDirPath();
    // The Resources folder must exist, or opening the files below for writing would fail.
    QDir(dir).mkpath("Resources");
    const QList<QPair<QString, bool>> files = {{dir + "/icudt.dat", marker},
        {dir + "/Resources/main.ui", resourceFile}, {dir + "/Resources/main.html", localPage}};
    for (const auto &file : files) {
        // Each file is removed first so that a file left by the previous row cannot change the
        // result. It is then created empty when its flag is set, since only its existence matters.
        QFile::remove(file.first);
        if (file.second) {
            QFile f(file.first);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }
    QCOMPARE(option.getStartUrl(), expected);
    for (const auto &file : files)
        QFile::remove(file.first);
}

void CoreTest::urlRules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // The rules that treat input as relative join it to this file URL by plain concatenation. For
    // example, "a.html" becomes app + "a.html" with no slash between them.
    const QString app = QUrl::fromLocalFile(QCoreApplication::applicationDirPath()).toString();
    QTest::newRow("start: bare host") << "start"
                                      << "example.org/index.html"
                                      << "http://example.org/index.html";
    QTest::newRow("start: absolute path") << "start"
                                          << "/tmp/app/main.html"
                                          << "file:///tmp/app/main.html";
    QTest::newRow("start: qrc") << "start"
                                << "qrc:/Corvanix/main.html"
                                << "qrc:/Corvanix/main.html";
    QTest::newRow("start: web") << "start"
                                << "https://example.org/"
                                << "https://example.org/";
    QTest::newRow("setUrl: empty") << "setUrl"
                                   << ""
                                   << "about:blank";
    QTest::newRow("setUrl: web") << "setUrl"
                                 << "http://example.org/a?b=1"
                                 << "http://example.org/a?b=1";
    QTest::newRow("setUrl: qrc") << "setUrl"
                                 << "qrc:/Corvanix/main.html"
                                 << "qrc:/Corvanix/main.html";
    QTest::newRow("setUrl: file url") << "setUrl"
                                      << "file:///tmp/x.html"
                                      << "file:///tmp/x.html";
    QTest::newRow("setUrl: leading slash") << "setUrl"
                                           << "/Resources/a.html" << app + "/Resources/a.html";
    QTest::newRow("setUrl: no slash") << "setUrl"
                                      << "a.html" << app + "a.html";
    // Backslashes are not turned into path separators. They end up percent-encoded as %5C inside
    // the joined URL.
    QTest::newRow("setUrl: backslashes") << "setUrl"
                                         << "C:\\pages\\a.html" << app + "C:%5Cpages%5Ca.html";
    QTest::newRow("setUrl: absolute path is below the program") << "setUrl"
                                                                << "/tmp/x.html" << app + "/tmp/x.html";
    QTest::newRow("add: http") << "add"
                               << "http://example.org/"
                               << "http://example.org/";
    QTest::newRow("add: https") << "add"
                                << "https://example.org/"
                                << "https://example.org/";
    QTest::newRow("add: file url") << "add"
                                   << "file:///tmp/x.html"
                                   << "file:///tmp/x.html";
    QTest::newRow("add: empty") << "add"
                                << "" << app;
    QTest::newRow("add: leading slash") << "add"
                                        << "/Resources/a.html" << app + "/Resources/a.html";
    // forAdd keeps lower-case http, https and file URLs as they are. qrc: and an upper-case scheme
    // are joined to the program directory as if they were paths.
    QTest::newRow("add: qrc is a path") << "add"
                                        << "qrc:/a.html" << app + "qrc:/a.html";
    QTest::newRow("add: upper-case scheme is a path") << "add"
                                                      << "HTTP://example.org/" << app + "HTTP://example.org/";
}

void CoreTest::urlRules()
{
    QFETCH(QString, rule);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QString actual;
    if (rule == "start")
        actual = QxUrlRules::forStart(input);
    else if (rule == "setUrl")
        actual = QxUrlRules::forSetUrl(input);
    else
        actual = QxUrlRules::forAdd(input);
    // Both sides are parsed in tolerant mode and printed again. Differences in percent-encoding
    // alone therefore do not fail a row whose URLs are otherwise equal.
    QCOMPARE(QUrl(actual, QUrl::TolerantMode).toString(), QUrl(expected, QUrl::TolerantMode).toString());
}

void CoreTest::noSystemSwitch_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("expected");
    // argv[0] is part of the list. The rows show that the switch matches in any letter case and
    // anywhere inside an argument, but only with its leading dash.
    QTest::newRow("none") << QStringList {"/bin/Corvanix"} << false;
    QTest::newRow("plain") << QStringList {"/bin/Corvanix", "-nosystem"} << true;
    QTest::newRow("upper case") << QStringList {"/bin/Corvanix", "-NoSystem"} << true;
    QTest::newRow("inside a word") << QStringList {"/bin/Corvanix", "x", "abc-nosystemdef"} << true;
    QTest::newRow("without dash") << QStringList {"/bin/Corvanix", "nosystem"} << false;
}

void CoreTest::noSystemSwitch()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, expected);
    QCOMPARE(QxCoreApplicationPrivate::hasNoSystemSwitch(arguments), expected);
}

void CoreTest::helperStores()
{
    QAxHelper *helper = QAxHelper::instance();
    QObject a, b;
    // With the same name given twice, the object stored first is the one kept.
    helper->addObject("first-wins", &a);
    helper->addObject("first-wins", &b);
    QCOMPARE(helper->getObject().value("first-wins"), &a);

    // Unlike addObject, insertMap overwrites. After removeMap, hasMap is false and getMap returns
    // an empty QByteArray.
    helper->insertMap("k", "one");
    helper->insertMap("k", "two");
    QCOMPARE(helper->getMap("k"), QByteArray("two"));
    QVERIFY(helper->hasMap("k"));
    helper->removeMap("k");
    QVERIFY(!helper->hasMap("k"));
    QCOMPARE(helper->getMap("k"), QByteArray());
    // Each call to getMapKey produces a new key, and every key starts with '{'.
    QVERIFY(helper->getMapKey() != helper->getMapKey());
    QVERIFY(helper->getMapKey().startsWith('{'));
    QCOMPARE(helper->getBaseName(), QCoreApplication::applicationName());
}

void CoreTest::sleepsKeepEventsFlowing()
{
    int ticks = 0;
    // A 10 ms timer should tick about 20 times in a 200 ms sleep. At least 5 ticks are required,
    // so XSleep must run the event loop instead of blocking the thread. The 190 ms bound allows
    // for timer coarseness.
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&ticks]() { ++ticks; });
    timer.start(10);
    QElapsedTimer clock;
    clock.start();
    QAxHelper::instance()->XSleep(200);
    QVERIFY(clock.elapsed() >= 190);
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
}

void CoreTest::responsiveWaitRunsOnWorker()
{
    // The work runs on the thread of the context object. The GUI-thread timer keeps ticking
    // meanwhile, which shows that the caller keeps processing events while it waits.
    QThread worker;
    worker.start();
    QObject context;
    context.moveToThread(&worker);

    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&ticks]() { ++ticks; });
    timer.start(5);
    QThread *ranOn = nullptr;
    int nestedResult = 0;
    QxResponsiveWait::run(&context, [&]() {
        ranOn = QThread::currentThread();
        QThread::msleep(150);
    });
    QCOMPARE(ranOn, &worker);
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));

    // A wait started while another is in progress keeps its own result.
    QTimer::singleShot(10, [&]() { QxResponsiveWait::run(&context, [&]() { nestedResult = 2; }); });
    int outerResult = 0;
    QxResponsiveWait::run(&context, [&]() {
        QThread::msleep(100);
        outerResult = 1;
    });
    QCOMPARE(outerResult, 1);
    QTRY_COMPARE(nestedResult, 2);
    // The worker is stopped and joined before its QThread object is destroyed at the end of scope.
    worker.quit();
    worker.wait();
}

void CoreTest::watchdogQuitsWhenRegisteredWindowDies()
{
    auto *window = new QWidget;
    window->show();
    const int handle = static_cast<int>(window->winId());
    QAxHelper *helper = QAxHelper::instance();
    helper->setMainWindowHwnd(handle);

    QEventLoop loop;
    // The window is alive, so checkMainWindow must not quit. The loop then runs until the 1500 ms
    // timer exits it with 7.
    QTimer::singleShot(300, &loop, [helper]() { helper->checkMainWindow(); });
    QTimer::singleShot(1500, &loop, [&loop]() { loop.exit(7); });
    QCOMPARE(loop.exec(), 7); // a live window does not quit

    // Once the window is destroyed, the same check must quit the application before the 3000 ms
    // fallback would return 7.
    delete window;
    QTimer::singleShot(300, &loop, [helper]() { helper->checkMainWindow(); });
    QTimer::singleShot(3000, &loop, [&loop]() { loop.exit(7); });
    QCOMPARE(loop.exec(), 0); // quit() ends the loop with exit code 0
    // The handle is cleared so that later use of the shared helper does not check a window that no
    // longer exists.
    helper->setMainWindowHwnd(0);
}

QTEST_MAIN(CoreTest)
#include "tst_core.moc"
