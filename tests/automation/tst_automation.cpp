#include "automation/automationbus.h"
#include "pagefixture.h"
#include "peerprocess.h"
#include "platform/automationregistry.h"
#include "platform/sessionbus.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString CalcLibrary = QStringLiteral(CVX_TEST_CALC_LIBRARY);
const QString PlainLibrary = QStringLiteral(CVX_TEST_PLAIN_LIBRARY);
const QString CalcClassId = QStringLiteral("{5a1c0d2e-4b7f-4c61-9e0a-1f3b6c8d9e01}");

QString dataHome()
{
    return qEnvironmentVariable("XDG_DATA_HOME");
}

QString jsText(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

class TestAutomation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void rootProperty();
    void busDaemonFromPage_data();
    void busDaemonFromPage();
    void serverLibraryLifecycle();
    void createObjectFromDllTakesTheFirstClass();
    void callResults_data();
    void callResults();
    void oversizedReplies_data();
    void oversizedReplies();
    void serverCrashDuringCall();
    void refusedNames_data();
    void refusedNames();
    void refusedLibraries_data();
    void refusedLibraries();
    void remotePageMayNotLoadLibraries();
    void noBus();

private:
    // A page of the application (a local file) with the calculator created as window.c.
    bool loadLocalPage(PageFixture &page);
    QTemporaryDir m_pages;
};

void TestAutomation::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIsSet("CVX_TEST_OWN_BUS"), "runs on a session bus of its own");
    qputenv("CORVANIX_AUTOMATION_HOST", CVX_AUTOMATION_HOST);
    // A server that never answers costs this much per call.
    SessionBus::setTimeout(3000);
    QVERIFY(SessionBus::isAvailable());
}

void TestAutomation::cleanup()
{
    AutomationRegistry::unregisterLibrary(CalcLibrary);
}

bool TestAutomation::loadLocalPage(PageFixture &page)
{
    return page.loadHtml(QStringLiteral("<html><body>automation</body></html>"),
        QUrl::fromLocalFile(m_pages.filePath(QStringLiteral("page.html"))));
}

void TestAutomation::rootProperty()
{
    // One com object per window, the same at every read.
    PageFixture first;
    PageFixture second;
    QVERIFY(loadLocalPage(first));
    QVERIFY(loadLocalPage(second));
    QVERIFY(first.js("Corvanix.com === Corvanix.com && typeof Corvanix.com.createObject === 'function'")
                .toBool());
    QObject *com = first.root()->property("com").value<QObject *>();
    QVERIFY(com);
    QCOMPARE(first.js("Corvanix.com").value<QObject *>(), com);
    QVERIFY(second.root()->property("com").value<QObject *>() != com);
    QCOMPARE(com->parent(), first.root());
}

void TestAutomation::busDaemonFromPage_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("bus name") << "org.freedesktop.DBus";
    QTest::newRow("name and path") << "org.freedesktop.DBus/org/freedesktop/DBus";
    QTest::newRow("name, path, interface")
        << "org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus";
}

void TestAutomation::busDaemonFromPage()
{
    // The bus daemon is a real service every bus has; it answers on any path.
    QFETCH(QString, name);
    PageFixture page;
    QVERIFY(loadLocalPage(page));
    QVERIFY(
        page.js(QStringLiteral("window.bus = Corvanix.com.createObject(%1); bus !== null").arg(jsText(name)))
            .toBool());
    // Its methods straight from script, a dictionary reply as an object.
    QCOMPARE(page.js("bus.GetId().length").toInt(), 32);
    QVERIFY(page.js("bus.NameHasOwner('org.freedesktop.DBus')").toBool());
    QCOMPARE(page.js("typeof bus.GetConnectionCredentials('org.freedesktop.DBus').ProcessID").toString(),
        QStringLiteral("number"));
    // Its signals too: a new connection to the bus is announced, to every handler even when the
    // one before throws (the signal arrives from the event loop, with no script running).
    page.js("window.owners = [];"
            "bus.NameOwnerChanged.connect(function () { throw new Error('a handler that throws'); });"
            "bus.NameOwnerChanged.connect(function (name, before, after) { owners.push(after); })");
    {
        QDBusConnection other = QDBusConnection::connectToBus(
            qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("signal-peer"));
        QVERIFY(other.isConnected());
        QVERIFY(page.waitFor(QStringLiteral("owners.indexOf(%1) >= 0").arg(jsText(other.baseService()))));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("signal-peer"));
    // A member whose types have no script form ("a{ss}") is left to call.
    QCOMPARE(page.js("typeof bus.UpdateActivationEnvironment").toString(), QStringLiteral("undefined"));
    // The same dynamically; properties are read through the bus.
    QCOMPARE(page.js("Corvanix.com.call(bus, 'GetId')").toString(), page.js("bus.GetId()").toString());
    QVERIFY(page.js("Corvanix.com.call(bus, 'ListNames').indexOf('org.freedesktop.DBus') >= 0").toBool());
    QVERIFY(page.js("Corvanix.com.call(bus, 'Features') instanceof Array").toBool());
    QCOMPARE(
        page.js("JSON.stringify(Corvanix.com.call(bus, 'NoSuchMethod'))").toString(), QStringLiteral("0"));
    // Methods taking no array get the items of params one each.
    QVERIFY(page.js("Corvanix.com.call(bus, 'NameHasOwner', ['org.freedesktop.DBus'])").toBool());
    QCOMPARE(page.js("Corvanix.com.call(bus, 'NameHasOwner', ['org.example.Nobody'])").toBool(), false);
    QCOMPARE(page.js("typeof Corvanix.com.call(bus, 'GetConnectionCredentials', "
                     "['org.freedesktop.DBus']).ProcessID")
                 .toString(),
        QStringLiteral("number"));
    QCOMPARE(page.js("JSON.stringify(Corvanix.com.call(bus, 'NameHasOwner', ['a', 'b']))").toString(),
        QStringLiteral("0"));
}

void TestAutomation::serverLibraryLifecycle()
{
    PageFixture page;
    QVERIFY(loadLocalPage(page));
    page.js(QStringLiteral("window.lib = %1").arg(jsText(CalcLibrary)));
    QVERIFY(page.js("Corvanix.com.regDll(lib)").toBool());
    QCOMPARE(QDir(dataHome() + "/dbus-1/services").entryList(QDir::Files).size(), 1);

    // By programmatic id; methods, the property and the signal straight from script.
    QVERIFY(page.js("window.c = Corvanix.com.createObject('CorvanixTest.Calc'); c !== null").toBool());
    QCOMPARE(page.js("c.answer()").toInt(), 42);
    QCOMPARE(page.js("c.sum([1, 2, 3.5])").toDouble(), 6.5);
    QCOMPARE(page.js("c.total").toDouble(), 6.5);
    page.js("window.seen = []; c.totalChanged.connect(function (t) { seen.push(t); }); c.sum([4, 5])");
    QVERIFY(page.waitFor("seen.length === 1 && seen[0] === 9"));
    // The object outlives its page: a signal after the page went reaches no dead script.
    QPointer<QObject> calculator = page.js("c").value<QObject *>();
    QVERIFY(calculator);
    QVERIFY(loadLocalPage(page));
    double sum = 0;
    const QVariantList values {2, 3};
    QVERIFY(
        QMetaObject::invokeMethod(calculator, "sum", Q_RETURN_ARG(double, sum), Q_ARG(QVariantList, values)));
    QCOMPARE(sum, 5.0);
    QTest::qWait(200);
    page.js(QStringLiteral("window.lib = %1").arg(jsText(CalcLibrary)));
    QVERIFY(page.js("window.c = Corvanix.com.createObject('CorvanixTest.Calc'); c !== null").toBool());
    // The same through call: no params, then params as one array argument.
    QCOMPARE(page.js("Corvanix.com.call(c, 'answer')").toInt(), 42);
    QCOMPARE(page.js("Corvanix.com.call(c, 'sum', [10, 20, 30])").toInt(), 60);
    QCOMPARE(page.js("Corvanix.com.call(c, 'count', [[1, 2], [3]])").toInt(), 2);
    QCOMPARE(page.js("Corvanix.com.call(c, 'total')").toInt(), 60);
    // A method with a compound type the service names (a list of text lists) stays a method.
    QCOMPARE(page.js("typeof c.rows").toString(), QStringLiteral("function"));
    QCOMPARE(page.js("JSON.stringify(Corvanix.com.call(c, 'rows'))").toString(),
        QStringLiteral(R"([["a","b"],["c"]])"));

    // Sub-objects from a method and from a property; both can be driven further.
    QVERIFY(page.js("window.m = Corvanix.com.querySubObject(c, 'memory'); m !== null").toBool());
    QCOMPARE(page.js("m.recall()").toInt(), 7);
    page.js("m.store(11)");
    QCOMPARE(page.js("Corvanix.com.call(m, 'recall')").toInt(), 11);
    QCOMPARE(
        page.js("Corvanix.com.call(Corvanix.com.querySubObject(c, 'memoryPath'), 'recall')").toInt(), 11);
    QVERIFY(page.js("Corvanix.com.querySubObject(c, 'answer') === null").toBool());

    // By class id, in any letter case: a new object of its own.
    QVERIFY(page.js(QStringLiteral("window.d = Corvanix.com.createObject(%1); d !== null")
                        .arg(jsText(CalcClassId.toUpper())))
                .toBool());
    QCOMPARE(page.js("d.total").toInt(), 0);

    QVERIFY(page.js("Corvanix.com.unregDll(lib)").toBool());
    QVERIFY(QDir(dataHome() + "/dbus-1/services").entryList(QDir::Files).isEmpty());
    QVERIFY(QDir(dataHome() + "/corvanix/automation").entryList(QDir::Files).isEmpty());
    QVERIFY(page.js("Corvanix.com.createObject('CorvanixTest.Calc') === null").toBool());
}

void TestAutomation::createObjectFromDllTakesTheFirstClass()
{
    // The description lists an interface, then the calculator, then the memory class.
    PageFixture page;
    QVERIFY(loadLocalPage(page));
    QVERIFY(page.js(QStringLiteral("window.o = Corvanix.com.createObjectFromDll(%1); o !== null")
                        .arg(jsText(CalcLibrary)))
                .toBool());
    QCOMPARE(page.js("o.answer()").toInt(), 42);
    QVERIFY(page.js("Corvanix.com.createObject('CorvanixTest.Memory') !== null").toBool());
    QVERIFY(page.js(QStringLiteral("Corvanix.com.unregDll(%1)").arg(jsText(CalcLibrary))).toBool());
}

void TestAutomation::callResults_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("json");
    QTest::newRow("unknown method") << "Corvanix.com.call(c, 'noSuchMethod')"
                                    << "0";
    QTest::newRow("unknown method with params") << "Corvanix.com.call(c, 'noSuchMethod', [1])"
                                                << "0";
    QTest::newRow("wrong argument") << "Corvanix.com.call(c, 'answer', [1])"
                                    << "0";
    QTest::newRow("empty name") << "Corvanix.com.call(c, '')"
                                << "0";
    QTest::newRow("dialog object") << "Corvanix.com.call(CorvanixMe, 'answer')"
                                   << "0";
    QTest::newRow("file object") << "Corvanix.com.call(Corvanix.file, 'answer')"
                                 << "0";
    QTest::newRow("null object") << "Corvanix.com.call(null, 'answer')"
                                 << "0";
    QTest::newRow("sub-object of a dialog") << "Corvanix.com.querySubObject(CorvanixMe, 'memory')"
                                            << "null";
    QTest::newRow("sub-object of null") << "Corvanix.com.querySubObject(null, 'memory')"
                                        << "null";
    QTest::newRow("sub-object of a number") << "Corvanix.com.querySubObject(c, 'total')"
                                            << "null";
    QTest::newRow("server never answers") << "Corvanix.com.call(c, 'hang')"
                                          << "0";
    QTest::newRow("server never answers, direct") << "c.hang()"
                                                  << "undefined";
    QTest::newRow("10000 elements")
        << "Corvanix.com.call(c, 'count', Array.apply(null, Array(10000)).map(function (x, i) { return i; }))"
        << "10000";
    QTest::newRow("nested dictionaries")
        << "Corvanix.com.call(c, 'nested')"
        << R"({"inner":{"flag":true,"level":{"depth":2,"list":[1,"two",3.5]}},"name":"calc"})";
    QTest::newRow("items one each") << "[Corvanix.com.call(m, 'store', [3]), Corvanix.com.call(m, 'recall')]"
                                    << "[null,3]";
    QTest::newRow("too many items") << "Corvanix.com.call(m, 'store', [3, 4])"
                                    << "0";
}

void TestAutomation::oversizedReplies_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("json");
    // Replies the peer makes as large as it likes fail as a whole, without the memory.
    QTest::newRow("small bytes") << "Corvanix.com.call(c, 'blob', [3])"
                                 << "[120,120,120]";
    QTest::newRow("20 MiB of bytes") << "Corvanix.com.call(c, 'blob', [20 * 1024 * 1024])"
                                     << "0";
    // Many small values: 2.5 Mi words of seven letters cost 20 Mi units but only 30 MiB on the
    // wire. (A reply of 63 MiB or more stops libdbus reading until it is freed, and QtDBus refuses
    // to resume reading from the GUI thread that frees it: the connection stays deaf.)
    QTest::newRow("2.5 Mi words") << "Corvanix.com.call(c, 'words', [5 * 512 * 1024])"
                                  << "0";
}

void TestAutomation::oversizedReplies()
{
    // The bus library unpacks a large reply before the budget sees it, which takes seconds on a
    // loaded machine: the call must end by the budget, not by the time-out that leaves the server
    // busy for the next call.
    struct RestoreTimeout
    {
        int value;
        ~RestoreTimeout() { SessionBus::setTimeout(value); }
    } restore {SessionBus::timeout()};
    SessionBus::setTimeout(60000);
    callResults();
}

void TestAutomation::callResults()
{
    QFETCH(QString, expression);
    QFETCH(QString, json);
    PageFixture page;
    QVERIFY(loadLocalPage(page));
    QVERIFY(page.js(QStringLiteral("Corvanix.com.regDll(%1)").arg(jsText(CalcLibrary))).toBool());
    QVERIFY(page.js("window.c = Corvanix.com.createObject('CorvanixTest.Calc'); c !== null").toBool());
    QVERIFY(page.js("window.m = Corvanix.com.querySubObject(c, 'memory'); m !== null").toBool());
    const QVariant result = page.js(QStringLiteral("(function () { var r = %1; return r === undefined ? "
                                                   "'undefined' : JSON.stringify(r); })()")
                                        .arg(expression));
    QCOMPARE(result.toString(), json);
    // The object stays usable after a failed call.
    QCOMPARE(page.js("c.answer()").toInt(), 42);
}

void TestAutomation::serverCrashDuringCall()
{
    PageFixture page;
    QVERIFY(loadLocalPage(page));
    QVERIFY(page.js(QStringLiteral("Corvanix.com.regDll(%1)").arg(jsText(CalcLibrary))).toBool());
    QVERIFY(page.js("window.c = Corvanix.com.createObject('CorvanixTest.Calc'); c !== null").toBool());
    QCOMPARE(page.js("JSON.stringify(Corvanix.com.call(c, 'crash'))").toString(), QStringLiteral("0"));
    QCOMPARE(page.js("JSON.stringify(Corvanix.com.call(c, 'answer'))").toString(), QStringLiteral("0"));
    // The bus starts a fresh host for the next object.
    QVERIFY(page.js("window.c = Corvanix.com.createObject('CorvanixTest.Calc'); c !== null").toBool());
    QCOMPARE(page.js("c.answer()").toInt(), 42);
}

void TestAutomation::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("one word") << "calculator";
    QTest::newRow("empty element") << "org..example";
    QTest::newRow("leading digit") << "1org.example";
    QTest::newRow("unknown service") << "org.corvanix.test.Nobody";
    QTest::newRow("unregistered class id") << "{00000000-0000-0000-0000-000000000001}";
    QTest::newRow("malformed class id") << "{not-a-class-id}";
    QTest::newRow("malformed path") << "org.freedesktop.DBus //bad//path";
    QTest::newRow("undeclared interface") << "org.freedesktop.DBus /org/freedesktop/DBus org.example.None";
    QTest::newRow("malformed interface") << "org.freedesktop.DBus / bad-interface";
    QTest::newRow("too many words") << "a.b / c.d e.f";
    QTest::newRow("overlong") << "org." + QString(300, 'x');
}

void TestAutomation::refusedNames()
{
    QFETCH(QString, name);
    PageFixture page;
    QVERIFY(loadLocalPage(page));
    QVERIFY(page.js(QStringLiteral("Corvanix.com.createObject(%1) === null").arg(jsText(name))).toBool());
}

void TestAutomation::refusedLibraries_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing file") << "/nonexistent/libcvxnothing.so";
    QTest::newRow("library without entry points") << PlainLibrary;
    QTest::newRow("not a library") << QStringLiteral(CVX_TEST_SUPPORT_DIR "/pagefixture.h");
    QTest::newRow("folder") << QStringLiteral(CVX_TEST_SUPPORT_DIR);
    QTest::newRow("empty") << QString();
}

void TestAutomation::refusedLibraries()
{
    QFETCH(QString, path);
    PageFixture page;
    QVERIFY(loadLocalPage(page));
    page.js(QStringLiteral("window.lib = %1").arg(jsText(path)));
    QCOMPARE(page.js("Corvanix.com.regDll(lib)").toBool(), false);
    QCOMPARE(page.js("Corvanix.com.unregDll(lib)").toBool(), false);
    QVERIFY(page.js("Corvanix.com.createObjectFromDll(lib) === null").toBool());
}

void TestAutomation::remotePageMayNotLoadLibraries()
{
    // Loading a library runs its code: a page from the network may not ask for it.
    PageFixture page;
    QVERIFY(page.loadHtml(QStringLiteral("<html><body>remote</body></html>")));
    page.js(QStringLiteral("window.lib = %1").arg(jsText(CalcLibrary)));
    QCOMPARE(page.js("Corvanix.com.regDll(lib)").toBool(), false);
    QVERIFY(page.js("Corvanix.com.createObjectFromDll(lib) === null").toBool());
    QVERIFY(QDir(dataHome() + "/dbus-1/services").entryList(QDir::Files).isEmpty());
    // Objects on the bus stay reachable.
    QVERIFY(page.js("Corvanix.com.createObject('org.freedesktop.DBus') !== null").toBool());
}

void TestAutomation::noBus()
{
    const QByteArray ownBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    PageFixture page;
    QVERIFY(loadLocalPage(page));

    // A second bus that goes away while an object of it is in use.
    PeerProcess daemon;
    QVERIFY(
        daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"}, "unix:"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readyLine().toUtf8());
    QVERIFY(
        page.js("window.gone = Corvanix.com.createObject('org.freedesktop.DBus'); gone !== null").toBool());
    QCOMPARE(page.js("gone.GetId().length").toInt(), 32);
    daemon.stop();
    QCOMPARE(page.js("JSON.stringify(Corvanix.com.call(gone, 'GetId'))").toString(), QStringLiteral("0"));
    QVERIFY(page.js("Corvanix.com.querySubObject(gone, 'GetId') === null").toBool());
    QVERIFY(page.js("Corvanix.com.createObject('org.freedesktop.DBus') === null").toBool());

    // No address at all, and an address nobody listens on.
    for (const QByteArray &address : {QByteArray(), QByteArray("unix:path=/nonexistent/bus")}) {
        if (address.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QVERIFY(page.js("Corvanix.com.createObject('org.freedesktop.DBus') === null").toBool());
        QVERIFY(page.js(QStringLiteral("Corvanix.com.createObject(%1) === null").arg(jsText(CalcClassId)))
                    .toBool());
    }

    qputenv("DBUS_SESSION_BUS_ADDRESS", ownBus);
    QVERIFY(page.js("Corvanix.com.createObject('org.freedesktop.DBus') !== null").toBool());
}

// The test runs on a session bus of its own, with its own per-user data (where registrations go):
// without one, it starts itself again under dbus-run-session.
int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("CVX_TEST_OWN_BUS")) {
        QCoreApplication launcher(argc, argv);
        QTemporaryDir data;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CVX_TEST_OWN_BUS"), QStringLiteral("1"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QStringLiteral("dbus-run-session"),
            QStringList {"--", QCoreApplication::applicationFilePath()} + launcher.arguments().mid(1));
        if (!child.waitForStarted())
            return 2;
        child.waitForFinished(-1);
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 3;
    }
    QApplication app(argc, argv);
    TestAutomation test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_automation.moc"
