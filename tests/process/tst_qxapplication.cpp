// "Corvanix.appliction" from page script: slots, mutexes between windows, the hub, the clipboard,
// copy-data messages and the waits.

#include "pagefixture.h"
#include "peerprocess.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

// Each test builds page fixtures and drives the application object by evaluating script in them;
// two fixtures stand for two windows of one process.
class ApplictionTest : public QObject
{
    Q_OBJECT

private slots:
    void slotsFromPage_data();
    void slotsFromPage();
    void mutexBetweenWindows();
    void websocketPorts();
    void throwingHubHandler();
    void clipboard();
    void copyDataIsLatin1();
    void waitsAndVersion();
};

void ApplictionTest::slotsFromPage_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("expected");
    QTest::newRow("shared slot") << "sharedSet(999, 'last slot')"
                                 << "sharedGet(999)"
                                 << "last slot";
    // Index 1000 is past the shared slots, so the write is ignored and the read gives the empty
    // string.
    QTest::newRow("shared slot out of range") << "sharedSet(1000, 'x')"
                                              << "sharedGet(1000)"
                                              << "";
    QTest::newRow("memory slot") << "memorySet(3, 'three')"
                                 << "memoryGet(3)"
                                 << "three";
    // The write goes to index 4 and the read to -1, both outside the memory slots, so nothing is
    // stored and nothing is read.
    QTest::newRow("memory slot out of range") << "memorySet(4, 'x')"
                                              << "memoryGet(-1)"
                                              << "";
    QTest::newRow("memory data") << "setMemoryData('data \u4f60\u597d')"
                                 << "getMemoryData()"
                                 << "data \u4f60\u597d";
    QTest::newRow("message slot") << "setMemoryMessage(19, 'msg')"
                                  << "getMemoryMessage(19)"
                                  << "msg";
}

void ApplictionTest::slotsFromPage()
{
    QFETCH(QString, write);
    QFETCH(QString, read);
    QFETCH(QString, expected);
    PageFixture writer, reader;
    QVERIFY(writer.loadHtml("<p>w</p>"));
    QVERIFY(reader.loadHtml("<p>r</p>"));
    writer.js("Corvanix.appliction." + write);
    // Another window's own application object sees the same slots.
    QCOMPARE(reader.js("Corvanix.appliction." + read).toString(), expected);
}

void ApplictionTest::mutexBetweenWindows()
{
    PageFixture a, b;
    QVERIFY(a.loadHtml("<p>a</p>"));
    QVERIFY(b.loadHtml("<p>b</p>"));
    // The process id in the name keeps concurrent runs of this test from sharing one mutex.
    const QString name = QStringLiteral("cvx-test-mutex-%1").arg(QCoreApplication::applicationPid());
    QCOMPARE(a.js(QStringLiteral("Corvanix.appliction.createMutex('%1')").arg(name)).toBool(), true);
    // b cannot create a name that a already holds, yet it can see that the name exists.
    QCOMPARE(b.js(QStringLiteral("Corvanix.appliction.createMutex('%1')").arg(name)).toBool(), false);
    QCOMPARE(b.js(QStringLiteral("Corvanix.appliction.isMutex('%1')").arg(name)).toBool(), true);
    b.js(QStringLiteral("Corvanix.appliction.releaseMutex('%1')").arg(name)); // not b's: nothing happens
    QCOMPARE(b.js(QStringLiteral("Corvanix.appliction.isMutex('%1')").arg(name)).toBool(), true);
    a.js(QStringLiteral("Corvanix.appliction.releaseMutex('%1')").arg(name));
    // The name stops existing only after a, its holder, releases it.
    QCOMPARE(b.js(QStringLiteral("Corvanix.appliction.isMutex('%1')").arg(name)).toBool(), false);
}

void ApplictionTest::websocketPorts()
{
    PageFixture page;
    QVERIFY(page.loadHtml("<p>hub</p>"));
    QTcpServer taken;
    // Port 0 lets the system choose; this server keeps the port bound so the hub cannot listen
    // there.
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    // A port already in use gives null instead of a hub object.
    QCOMPARE(page.js(QStringLiteral("Corvanix.appliction.websocket(%1) === null").arg(taken.serverPort()))
                 .toBool(),
        true);
    const quint16 port = PeerProcess::freePort();
    QCOMPARE(page.js(QStringLiteral("var hub = Corvanix.appliction.websocket(%1); hub.status()").arg(port))
                 .toBool(),
        true);
    // A hub that reports success must also accept connections on its port within three seconds.
    QVERIFY(PeerProcess::waitForPort(port, 3000));
}

void ApplictionTest::throwingHubHandler()
{
    PageFixture page;
    QVERIFY(page.loadHtml("<p>hub</p>"));
    const quint16 port = PeerProcess::freePort();
    // The handler records each message before throwing, so the recorded count shows whether later
    // messages still reach it.
    page.js(QStringLiteral(
        "window.got = []; var hub = Corvanix.appliction.websocket(%1);"
        "hub.onRecv.connect(function (m) { got.push(m); throw new Error('handler failed'); });")
                .arg(port));
    QWebSocket client;
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    // QTRY_COMPARE runs the event loop until the socket connects or its default timeout ends.
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);
    client.sendTextMessage("one");
    client.sendTextMessage("two");
    QVERIFY(page.waitFor("got.length === 2", 10000)); // messages arrive from the network, not from script
    QCOMPARE(page.js("got.join()").toString(), QStringLiteral("one,two"));
}

void ApplictionTest::clipboard()
{
    PageFixture page;
    QVERIFY(page.loadHtml("<p>clip</p>"));
    // Cleared first, so the first read shows the empty string rather than whatever the clipboard
    // held before.
    QApplication::clipboard()->clear();
    QCOMPARE(page.js("Corvanix.appliction.clipboardGet()").toString(), QString());
    page.js("Corvanix.appliction.clipboardSet('copied \u4f60')");
    // Polled, in case the clipboard change is seen only after the call returns.
    QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("copied \u4f60"));
    QCOMPARE(page.js("Corvanix.appliction.clipboardGet()").toString(), QStringLiteral("copied \u4f60"));
    // A null argument is not taken as text: the clipboard keeps the earlier value.
    page.js("Corvanix.appliction.clipboardSet(null)");
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("copied \u4f60"));
}

void ApplictionTest::copyDataIsLatin1()
{
    PageFixture sender, receiver;
    QVERIFY(sender.loadHtml("<p>s</p>"));
    QVERIFY(receiver.loadHtml("<script>window.got = null; CorvanixMe.onCopyDataWinProc.connect("
                              "function (s, data) { got = data; });</script>"));
    // Shown and exposed first, so the receiving view has a native window handle to address.
    receiver.view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(receiver.view()));
    const int handle = receiver.js("CorvanixMe.getHandle()").toInt();
    sender.js(QStringLiteral("Corvanix.appliction.sendCopyData(%1, 'plain text \u4f60 ok')").arg(handle));
    QVERIFY(receiver.waitFor("got !== null", 5000));
    // The character outside Latin-1 arrives as '?', so the payload travels as Latin-1 text.
    QCOMPARE(receiver.js("got").toString(), QStringLiteral("plain text ? ok"));
}

void ApplictionTest::waitsAndVersion()
{
    PageFixture page;
    // The interval counts 10 ms ticks, so a 200 ms sleep that lets the page's timers run would
    // leave about 20; the check later asks only for 5.
    QVERIFY(page.loadHtml("<script>window.ticks = 0; setInterval(function () { ticks++; }, 10);</script>"));
    QCOMPARE(page.js("Corvanix.appliction.ver()").toString(), QStringLiteral("4.0.4"));
    QElapsedTimer clock;
    clock.start();
    page.js("Corvanix.appliction.sleep(200)");
    // Five milliseconds below the requested 200 allow for timer granularity.
    QVERIFY(clock.elapsed() >= 195);
    QVERIFY(page.js("ticks").toInt() >= 5); // the page's timers ran during the sleep
    // The first argument is the path of this test executable.
    QVERIFY(page.js("Corvanix.appliction.getArguments()[0]").toString().endsWith("tst_appliction"));
    // connectToNet gives false for these arguments.
    QCOMPARE(page.js("Corvanix.appliction.connectToNet('dsl', 'user', 'pass')").toBool(), false);
}

QTEST_MAIN(ApplictionTest)
#include "tst_qxapplication.moc"
