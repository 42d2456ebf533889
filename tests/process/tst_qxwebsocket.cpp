/*
 * Tests QxWebSocket, a hub that the page drives through send and the onRecv signal. External
 * client processes are steered through WebSocketClients, which reports JSON events such as open,
 * message, closed and error. The tests cover relay order between clients and the page, broadcast,
 * departure, console lines from a hub in its own process, port checks, loopback-only listening,
 * Origin checks against QxTrustedOrigins, refusal of other users and the frame size limit. A
 * client's open event can come before the hub has registered the socket, so tests wait on
 * clientCount with QTRY_COMPARE.
 */
#include "process/qxwebsocket.h"

#include "base/qxtrustedorigins.h"
#include "websocketclients.h"

#include <QNetworkInterface>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

#include <unistd.h>

namespace {

int clientCount(const QxWebSocket &hub)
{
    // Each accepted connection lives as a QWebSocket child of the hub, so this counts connected
    // clients, and the count only falls once a closed socket is destroyed.
    return hub.findChildren<QWebSocket *>().size();
}

} // namespace

class TestWebSocketHub : public QObject
{
    Q_OBJECT
private slots:
    void relayReachesOthersBeforeThePage();
    void pageSendReachesEveryClient();
    void departedClientIsSkipped();
    void consoleLines();
    void listenOutcome_data();
    void listenOutcome();
    void notReachableFromTheNetwork();
    void originsOfPages_data();
    void originsOfPages();
    void otherUsersAreRefused();
    void oversizedMessageClosesOnlyItsClient();
};

void TestWebSocketHub::relayReachesOthersBeforeThePage()
{
    QxWebSocket hub(0);
    // status() is true once the hub listens; port 0 lets the system pick, and port() reports the
    // choice.
    QVERIFY(hub.status());
    WebSocketClients clients;
    QVERIFY(clients.start());
    clients.command(QStringLiteral("open c1 %1").arg(hub.port()));
    clients.command(QStringLiteral("open c2 %1").arg(hub.port()));
    QVERIFY(!clients.waitFor("open", "c1").isEmpty());
    QVERIFY(!clients.waitFor("open", "c2").isEmpty());
    // Waits for the hub to have registered both sockets, not just for the clients to report open.
    QTRY_COMPARE(clientCount(hub), 2);

    // The page answers inside its handler; the other client must already have the message.
    QStringList heard;
    // The handler answers with send(), which reaches every client, the original sender included.
    connect(&hub, &QxWebSocket::onRecv, this, [&](const QString &text) {
        heard.append(text);
        hub.send(QStringLiteral("page saw ") + text);
    });
    clients.command(QStringLiteral("send c1 hello"));
    // c1 receiving any message proves the page's answer went out; c2 must then hold the relayed
    // hello ahead of it.
    QVERIFY(!clients.waitFor("message", "c1").isEmpty());
    QVERIFY(!clients
                 .waitFor([](const QJsonObject &e) {
                     return e.value("name") == "c2" && e.value("data") == "page saw hello";
                 })
                 .isEmpty());
    // Lets any further events arrive, so the exact lists below also catch extra deliveries.
    clients.settle();
    QCOMPARE(heard, QStringList {"hello"});
    // The order shows the hub relays c1's text to c2 before emitting onRecv, since the answer is
    // sent from inside the handler.
    QCOMPARE(clients.messages("c2"), (QStringList {"hello", "page saw hello"}));
    // The sender does not get its own message back, but does get the page's answer.
    QCOMPARE(clients.messages("c1"), QStringList {"page saw hello"});
}

void TestWebSocketHub::pageSendReachesEveryClient()
{
    QxWebSocket hub(0);
    WebSocketClients clients;
    QVERIFY(clients.start());
    for (const char *name : {"a", "b", "c"}) {
        clients.command(QStringLiteral("open %1 %2").arg(name).arg(hub.port()));
        QVERIFY(!clients.waitFor("open", name).isEmpty());
    }
    QTRY_COMPARE(clientCount(hub), 3);
    // A non-ASCII character checks that the text reaches every client unchanged.
    hub.send(QStringLiteral("to all \u4e2d"));
    for (const char *name : {"a", "b", "c"})
        QCOMPARE(clients.waitFor("message", name).value("data").toString(), QStringLiteral("to all \u4e2d"));
}

void TestWebSocketHub::departedClientIsSkipped()
{
    QxWebSocket hub(0);
    WebSocketClients clients;
    QVERIFY(clients.start());
    clients.command(QStringLiteral("open stay %1").arg(hub.port()));
    clients.command(QStringLiteral("open leave %1").arg(hub.port()));
    QVERIFY(!clients.waitFor("open", "stay").isEmpty());
    QVERIFY(!clients.waitFor("open", "leave").isEmpty());
    QTRY_COMPARE(clientCount(hub), 2);
    clients.command(QStringLiteral("close leave"));
    QVERIFY(!clients.waitFor("closed", "leave").isEmpty());
    // The hub must drop the departed socket before the next send, or it would still count two
    // clients.
    QTRY_COMPARE(clientCount(hub), 1);

    QSignalSpy heard(&hub, &QxWebSocket::onRecv);
    hub.send(QStringLiteral("after"));
    clients.command(QStringLiteral("send stay still here"));
    QCOMPARE(clients.waitFor("message", "stay").value("data").toString(), QStringLiteral("after"));
    // Exactly one onRecv, because only 'stay' sent anything after the departure.
    QTRY_COMPARE(heard.count(), 1);
    QCOMPARE(heard.at(0).at(0).toString(), QStringLiteral("still here"));
}

void TestWebSocketHub::consoleLines()
{
    // The hub in a process of its own, so its standard output can be read.
    QTcpServer probe;
    // Binds port 0 to learn a free port, then closes the probe so that the hub process can take
    // it.
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess hubProcess;
    // cvx-process-peer in hub mode runs a hub on the given port, so the test can read its standard
    // output.
    hubProcess.start(QDir(QCoreApplication::applicationDirPath()).filePath("cvx-process-peer"),
        {"hub", QString::number(port)});
    QVERIFY(hubProcess.waitForStarted(10000));
    QByteArray output;
    // Reads standard output in 50 ms slices for up to 10 s until the text appears, processing
    // events meanwhile. output keeps everything read so far, so later waits also see earlier
    // lines.
    auto waitForOutput = [&](const QByteArray &text) {
        QDeadlineTimer deadline(10000);
        while (!output.contains(text) && !deadline.hasExpired()) {
            hubProcess.waitForReadyRead(50);
            output += hubProcess.readAllStandardOutput();
            QCoreApplication::processEvents();
        }
        return output.contains(text);
    };
    QVERIFY2(waitForOutput(QByteArray::number(port) + '\n'), output.constData());
    // The port line must come first, before any connection lines.
    QVERIFY(output.startsWith(QByteArray::number(port) + '\n'));

    WebSocketClients clients;
    QVERIFY(clients.start());
    clients.command(QStringLiteral("open c1 %1").arg(port));
    // The client reports its local port, which makes up the ip:port name the hub prints for it.
    const int clientPort = clients.waitFor("open", "c1").value("port").toInt();
    QVERIFY(clientPort > 0);
    const QByteArray peer = "127.0.0.1:" + QByteArray::number(clientPort);
    QVERIFY2(waitForOutput(peer + " connected!\n"), output.constData());
    clients.command(QStringLiteral("close c1"));
    QVERIFY2(waitForOutput(peer + " disconnected!\n"), output.constData());

    hubProcess.terminate();
    hubProcess.waitForFinished(5000);
}

void TestWebSocketHub::listenOutcome_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("listening");
    QTest::newRow("system-chosen port") << 0 << true;
    QTest::newRow("negative port") << -1 << false;
    // 65616 lies above the 16-bit port range, so listening must fail rather than wrap around to
    // port 80.
    QTest::newRow("port beyond 65535") << 65536 + 80 << false;
}

void TestWebSocketHub::listenOutcome()
{
    QFETCH(int, port);
    QFETCH(bool, listening);
    QxWebSocket hub(port);
    QCOMPARE(hub.status(), listening);
    // A hub that failed reports port 0; a listening one reports a nonzero port.
    QCOMPARE(hub.port() != 0, listening);
    if (listening) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, hub.port());
        // A plain TCP connection succeeding proves the port is open.
        QVERIFY(socket.waitForConnected(5000));
    }
}

void TestWebSocketHub::notReachableFromTheNetwork()
{
    // The port is taken on every address: the hub cannot listen.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::Any, 0));
    QxWebSocket refused(taken.serverPort());
    QVERIFY(!refused.status());
    taken.close();

    QxWebSocket hub(0);
    QVERIFY(hub.status());
    QHostAddress external;
    // Keeps the last non-loopback IPv4 address the host has.
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            external = address;
    }
    if (external.isNull())
        QSKIP("no address besides loopback");
    QTcpSocket socket;
    socket.connectToHost(external, hub.port());
    // Connecting through that address must fail within 3 s, showing the hub listens on loopback
    // only.
    QVERIFY(!socket.waitForConnected(3000));
    QTcpSocket local;
    local.connectToHost(QHostAddress::LocalHostIPv6, hub.port());
    // IPv6 loopback is optional, but if it connects, the peer must be ::1.
    if (local.waitForConnected(3000))
        QCOMPARE(local.peerAddress(), QHostAddress(QHostAddress::LocalHostIPv6));
}

void TestWebSocketHub::originsOfPages_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("web site in a browser") << "http://evil.example" << false;
    QTest::newRow("local file in a browser") << "null" << false;
    // The same host on another port is still an unknown origin and is refused.
    QTest::newRow("same host, other port") << "http://127.0.0.1:1" << false;
    QTest::newRow("trusted web origin") << "http://trusted.example:8080" << true;
    QTest::newRow("application page") << "qrc://" << true;
    QTest::newRow("local page of the application") << "file://" << true;
}

void TestWebSocketHub::originsOfPages()
{
    QFETCH(QString, origin);
    QFETCH(bool, accepted);
    QxTrustedOrigins::trust(QStringLiteral("http://trusted.example:8080/app/"));
    QxWebSocket hub(0);
    QStringList heard;
    connect(&hub, &QxWebSocket::onRecv, this, [&](const QString &text) { heard.append(text); });
    WebSocketClients clients;
    QVERIFY(clients.start());
    // openfrom sets the Origin header of the handshake to the row's value.
    clients.command(QStringLiteral("openfrom c %1 %2").arg(hub.port()).arg(origin));
    // Takes whichever comes first: open when accepted, error when refused.
    const QJsonObject outcome = clients.waitFor(
        [](const QJsonObject &e) { return e.value("event") == "open" || e.value("event") == "error"; });
    QCOMPARE(outcome.value("event").toString(), accepted ? QString("open") : QString("error"));
    // Sent even after a refusal, to confirm nothing reaches onRecv.
    clients.command(QStringLiteral("send c hello"));
    if (accepted)
        QTRY_COMPARE(heard, QStringList {"hello"});
    clients.settle();
    QCOMPARE(heard.isEmpty(), !accepted);
    // A refused client leaves no socket behind in the hub.
    QCOMPARE(clientCount(hub), accepted ? 1 : 0);
}

void TestWebSocketHub::otherUsersAreRefused()
{
    // setpriv can only switch users when run as root, so the test skips otherwise.
    if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("needs root and setpriv to run clients as another user");
    QxWebSocket hub(0);
    QStringList heard;
    connect(&hub, &QxWebSocket::onRecv, this, [&](const QString &text) { heard.append(text); });
    WebSocketClients ours;
    QVERIFY(ours.start());
    ours.command(QStringLiteral("open mine %1").arg(hub.port()));
    QVERIFY(!ours.waitFor("open", "mine").isEmpty());
    QTRY_COMPARE(clientCount(hub), 1);

    WebSocketClients others;
    // This second set of clients runs as nobody:nogroup with its supplementary groups cleared.
    QVERIFY(others.start({QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
        QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")}));
    for (const QString &host : {QStringLiteral("127.0.0.1"), QStringLiteral("::1")}) {
        const QString name = QStringLiteral("other") + QString::number(host.size());
        others.command(QStringLiteral("open %1 %2 %3").arg(name).arg(hub.port()).arg(host));
        others.command(QStringLiteral("send %1 from another user").arg(name));
    }
    ours.command(QStringLiteral("send mine from me"));
    // Once our own message arrives, settling the other clients gives their sends time to land if
    // they were going to.
    QTRY_COMPARE(heard, QStringList {"from me"});
    others.settle();
    QCOMPARE(heard, QStringList {"from me"});
    // Only our own connection remains, so the other user's connections were not kept.
    QCOMPARE(clientCount(hub), 1);
    // The other user's text was not relayed to our client either.
    QVERIFY(!ours.messages("mine").contains("from another user"));
}

void TestWebSocketHub::oversizedMessageClosesOnlyItsClient()
{
    QxWebSocket hub(0);
    QStringList heard;
    // Keeps ten characters of each text, so the 100-character message from 'small' shows up as ten
    // x's.
    connect(&hub, &QxWebSocket::onRecv, this, [&](const QString &text) { heard.append(text.left(10)); });
    WebSocketClients clients;
    QVERIFY(clients.start());
    clients.command(QStringLiteral("open big %1").arg(hub.port()));
    clients.command(QStringLiteral("open small %1").arg(hub.port()));
    QVERIFY(!clients.waitFor("open", "big").isEmpty());
    QVERIFY(!clients.waitFor("open", "small").isEmpty());
    // One frame beyond the frame limit (16 MiB): the connection ends before the text is stored.
    clients.command(QStringLiteral("sendsize big %1").arg(17 * 1024 * 1024));
    // The command above sends 17 MiB, 17,825,792 bytes, one MiB over the limit, and up to 30 s is
    // allowed for the connection to be cut.
    QVERIFY(!clients.waitFor("closed", "big", 30000).isEmpty());
    clients.command(QStringLiteral("sendsize small 100"));
    // 'small' still gets through after 'big' was closed, so only the oversized client lost its
    // connection.
    QTRY_COMPARE(heard, QStringList {"xxxxxxxxxx"});
    // Nothing of big's message was relayed to 'small'.
    QVERIFY(clients.messages("small").isEmpty());
}

QTEST_GUILESS_MAIN(TestWebSocketHub)
#include "tst_qxwebsocket.moc"
