// What an application developer sees from outside the real program: console lines on standard
// error, the inspector opened with F12 and served on loopback, live reload of an unpacked app.

#include "peerprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Each test starts the real Corvanix binary as m_program, with a fresh page folder and home made
// in init. Standard error is read into m_stderr while tests wait for lines, and cleanup stops the
// program so none outlives its row.
class DevAidsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void consoleLinesOnStandardError_data();
    void consoleLinesOnStandardError();
    void f12OpensAnInspectorWindow();
    void remoteInspectorOnLoopbackOnly();
    void remoteInspectorAdmitsOnlyItsSecret_data();
    void remoteInspectorAdmitsOnlyItsSecret();
    void remoteInspectorOutOfReachOfPagesAndOtherUsers();
    void badInspectorPortIsReportedAndIgnored_data();
    void badInspectorPortIsReportedAndIgnored();
    void liveReloadReloadsChangedPage();
    void liveReloadWatchesOnlyThePagesOwnTree_data();
    void liveReloadWatchesOnlyThePagesOwnTree();

private:
    void writeFile(const QString &name, const QByteArray &content);
    bool start(const QString &page, const QMap<QString, QString> &environment, const QStringList &extra = {});
    // Waits until standard error holds a line matching pattern; returns its first capture (or line).
    QString waitForLine(const QString &pattern, int timeoutMs = 30000);
    void stop();
    // Starts the program with a remote inspector on a free port; gives the port and its secret.
    bool startInspector(quint16 *port, QString *secret, const QString &page = QStringLiteral("page.html"));
    // Sends one request head to the inspector's port; the answer's head (until the blank line).
    static QByteArray ask(quint16 port, const QByteArray &head, const QStringList &command = {});

    // Handed to the program as XDG_DATA_HOME, so its data lands in a scratch folder for each row.
    QScopedPointer<QTemporaryDir> m_home;
    // Holds the page and its files and is the program's working directory; one live-reload test
    // deletes it on purpose.
    QScopedPointer<QTemporaryDir> m_app;
    QProcess m_program;
    // Standard error already read by waitForLine. Tests that wait for the program's exit join it
    // with what is still unread, so that no line is lost.
    QByteArray m_stderr;
};

void DevAidsTest::init()
{
    // reset deletes the previous row's directories before new ones are made.
    m_home.reset(new QTemporaryDir);
    m_app.reset(new QTemporaryDir);
    m_stderr.clear();
}

void DevAidsTest::cleanup()
{
    stop();
}

// The name is relative to m_app; a subfolder must exist before a file is written into it, as
// liveReloadWatchesOnlyThePagesOwnTree does with mkpath.
void DevAidsTest::writeFile(const QString &name, const QByteArray &content)
{
    QFile file(m_app->filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

bool DevAidsTest::start(
    const QString &page, const QMap<QString, QString> &environment, const QStringList &extra)
{
    // The three CORVANIX_ variables are dropped so the test's own shell cannot switch on the
    // console, inspector or reload settings; the row's settings are then added on top and win.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", m_home->path());
    env.remove("CORVANIX_CONSOLE");
    env.remove("CORVANIX_INSPECTOR");
    env.remove("CORVANIX_RELOAD");
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    m_program.setProcessEnvironment(env);
    m_program.setWorkingDirectory(m_app->path());
    // Separate channels keep standard error, where console lines arrive, apart from standard
    // output.
    m_program.setProcessChannelMode(QProcess::SeparateChannels);
    // The page is given as an absolute path, and extra arguments such as --reload follow it.
    m_program.start(cvxtest::binDir() + "/Corvanix", QStringList {m_app->filePath(page)} + extra);
    // True once the process has started, not once the page has loaded; callers wait for a console
    // line for that.
    return m_program.waitForStarted();
}

QString DevAidsTest::waitForLine(const QString &pattern, int timeoutMs)
{
    // m_stderr is passed along, so lines read while waiting stay there for later counts, as in
    // liveReloadWatchesOnlyThePagesOwnTree.
    return cvxtest::waitForErrorLine(m_program, &m_stderr, nullptr, pattern, timeoutMs);
}

void DevAidsTest::stop()
{
    // Nothing to do once the program has already exited, for example after the page closed it.
    if (m_program.state() == QProcess::NotRunning)
        return;
    // terminate asks for an orderly exit; kill follows only if it has not ended within 5 s.
    m_program.terminate();
    if (!m_program.waitForFinished(5000)) {
        m_program.kill();
        m_program.waitForFinished();
    }
}

void DevAidsTest::consoleLinesOnStandardError_data()
{
    QTest::addColumn<QString>("console");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    // A null console value leaves CORVANIX_CONSOLE unset; "0" silences the console, so that row
    // expects every line to be absent.
    QTest::newRow("default") << QString() << "page.html" << true;
    QTest::newRow("silenced") << "0"
                              << "page.html" << false;
    // Its file URL holds "%252F": printed as it stands, not with "%2" taken for the line number.
    QTest::newRow("percent in the name") << QString() << "50%2Foff.html" << true;
}

void DevAidsTest::consoleLinesOnStandardError()
{
    QFETCH(QString, console);
    QFETCH(QString, name);
    QFETCH(bool, expected);
    // The script's line numbers are what the expectations check: log on 2, warn on 3, error on 4,
    // the timer that throws on 5, the mixed log on 8, fail() on 9 and 10, and the listener on 11.
    // The close after 300 ms ends the process.
    writeFile(name,
        "<html><body><script>\n"
        "console.log('hello from the page');\n"
        "console.warn('careful');\n"
        "console.error('broken: ' + 42);\n"
        "setTimeout(function () { undefinedFunction(); }, 10);\n"
        "setTimeout(function () { CorvanixMe.close(); }, 300);\n"
        "var cycle = {name: 'c'}; cycle.self = cycle;\n"
        "console.log('a', 42, {list: [1, 'two']}, null, undefined, cycle, '%1 and %2 stay');\n"
        "function fail() { console.info(new TypeError('bad input')); }\n"
        "fail();\n"
        "document.addEventListener('click', function () { console.log('from a listener'); });\n"
        "document.body.click();\n"
        "</script></body></html>\n");
    QMap<QString, QString> environment;
    // isNull tells the unset case apart from an explicit value.
    if (!console.isNull())
        environment.insert("CORVANIX_CONSOLE", console);
    QVERIFY(start(name, environment));
    QVERIFY(m_program.waitForFinished(60000));
    // Everything the program wrote to standard error since it started.
    const QString output = QString::fromUtf8(m_stderr + m_program.readAllStandardError());
    const QString page = QUrl::fromLocalFile(m_app->filePath(name)).toString();
    const QStringList lines = {page + ":2: log: hello from the page", page + ":3: warning: careful",
        page + ":4: error: broken: 42",
        // Every argument, objects as JSON (a cycle marked), texts with % as they are.
        page
            + ":8: log: a 42 {\"list\":[1,\"two\"]} null undefined {\"name\":\"c\",\"self\":\"[circular]\"} "
              "%1 and %2 stay",
        // An error with its stack, where the call was made.
        page + ":9: info: TypeError: bad input\n    fail@" + page + ":9:", "    global code@" + page + ":10:",
        // An anonymous function, called from native code.
        page + ":11: log: from a listener"};
    for (const QString &line : lines)
        QVERIFY2(output.contains(line) == expected, qPrintable(line + " in:\n" + output));
    // The page URL is escaped because its dots would otherwise match any character; the text
    // before the function name is not fixed, hence ".*".
    const QRegularExpression uncaught(QRegularExpression::escape(page) + ":5: error: .*undefinedFunction");
    QVERIFY2(uncaught.match(output).hasMatch() == expected, qPrintable(output));
}

void DevAidsTest::f12OpensAnInspectorWindow()
{
    // The page sizes and shows its window so there is something to focus, and it prints the native
    // handle that xdotool needs.
    writeFile("page.html",
        "<html><body style='background:#fff'><h1>Inspect me</h1><script>\n"
        "CorvanixMe.setDialogWH(400, 300); CorvanixMe.show();\n"
        "console.log('window=' + CorvanixMe.getHandle());\n"
        "</script></body></html>\n");
    QVERIFY(start("page.html", {{"CORVANIX_INSPECTOR", "1"}}));
    const QString window = waitForLine("window=(\\d+)");
    QVERIFY(!window.isEmpty());
    // Counts the visible windows whose title starts with "Inspector - "; skipping empty parts
    // makes empty output count as 0.
    auto inspectors = []() {
        QProcess search;
        search.start("xdotool", {"search", "--onlyvisible", "--name", "^Inspector - "});
        search.waitForFinished(5000);
        return QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size();
    };
    // No inspector may exist before F12, so the one counted later comes from the key press.
    QCOMPARE(inspectors(), 0);
    QTest::qWait(300);
    // --sync waits until focus has moved, so F12 reaches the program's window; --clearmodifiers
    // keeps held keys from turning it into another shortcut.
    QCOMPARE(QProcess::execute("xdotool", {"windowfocus", "--sync", window}), 0);
    QCOMPARE(QProcess::execute("xdotool", {"key", "--clearmodifiers", "F12"}), 0);
    QVERIFY(QTest::qWaitFor([&]() { return inspectors() == 1; }, 20000));
}

void DevAidsTest::remoteInspectorOnLoopbackOnly()
{
    writeFile("page.html", "<html><body><script>console.log('ready');</script></body></html>\n");
    // The test picks the port and the program binds it through CORVANIX_INSPECTOR.
    const quint16 port = PeerProcess::freePort();
    QVERIFY(start("page.html", {{"CORVANIX_INSPECTOR", QString::number(port)}}));
    QCOMPARE(waitForLine("log: (ready)"), QStringLiteral("ready"));
    // The console line only shows that the page ran, so the test also waits for the port to accept
    // connections.
    QVERIFY(PeerProcess::waitForPort(port, 20000));

    // It speaks HTTP on 127.0.0.1 ...
    QTcpSocket local;
    local.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(local.waitForConnected(5000));
    local.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QVERIFY(local.waitForReadyRead(10000));
    // Any HTTP/1.x answer is enough here; its content is not checked.
    QVERIFY(local.readAll().startsWith("HTTP/1."));

    // ... and is bound to that address alone: another loopback address finds nothing there ...
    QTcpSocket other;
    other.connectToHost(QHostAddress("127.0.0.2"), port);
    QVERIFY(!other.waitForConnected(3000));

    // ... which the kernel's table of listening sockets confirms.
    QFile table("/proc/net/tcp");
    QVERIFY(table.open(QIODevice::ReadOnly));
    // /proc/net/tcp writes addresses as hex IP:PORT; port 9222, for example, becomes ":2406 ". The
    // trailing space matches the one appended to the field below, so only the whole port field
    // matches.
    const QString portHex = QStringLiteral(":%1 ").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    QStringList listening;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QString text = QString::fromLatin1(line).simplified();
        const QStringList fields = text.split(' ');
        // Field 1 is the local address and field 3 the state; 0A is the kernel's LISTEN state.
        if (fields.size() > 3 && (fields[1] + ' ').endsWith(portHex) && fields[3] == "0A")
            listening << fields[1];
    }
    QCOMPARE(listening, QStringList {QStringLiteral("0100007F") + portHex.trimmed()});
    QFile table6("/proc/net/tcp6");
    // Where IPv6 exists, the port must not appear in its table at all.
    if (table6.open(QIODevice::ReadOnly))
        QVERIFY(!QString::fromLatin1(table6.readAll()).toUpper().contains(portHex));
}

bool DevAidsTest::startInspector(quint16 *port, QString *secret, const QString &page)
{
    *port = PeerProcess::freePort();
    if (!start(page, {{"CORVANIX_INSPECTOR", QString::number(*port)}}))
        return false;
    *secret = waitForLine(QStringLiteral("remote inspector: http://127.0.0.1:%1/([0-9a-f]+)/").arg(*port));
    // An empty capture (no line in time) or a secret under 32 hex digits fails, as does a port
    // that never opens.
    return secret->size() >= 32 && PeerProcess::waitForPort(*port, 20000);
}

QByteArray DevAidsTest::ask(quint16 port, const QByteArray &head, const QStringList &command)
{
    // With a command, the request is sent by a separate process started through that command
    // prefix. The Python client prints "connected" as soon as it reaches the port, so an empty
    // result means the connection itself failed.
    if (!command.isEmpty()) {
        // Another program (another user's, through setpriv) sends the head with Python's sockets.
        QProcess client;
        const QString script = QStringLiteral("import socket,sys\n"
                                              "s=socket.create_connection(('127.0.0.1',%1),timeout=10)\n"
                                              "sys.stdout.buffer.write(b'connected\\n')\n"
                                              "s.sendall(sys.stdin.buffer.read())\n"
                                              "data=b''\n"
                                              "try:\n"
                                              "  while b'\\r\\n\\r\\n' not in data:\n"
                                              "    chunk=s.recv(4096)\n"
                                              "    if not chunk: break\n"
                                              "    data+=chunk\n"
                                              "except OSError: pass\n"
                                              "sys.stdout.buffer.write(data)\n")
                                   .arg(port);
        // The command's first word is the program and the rest its arguments, with python3 -c
        // script appended; for example setpriv --reuid=nobody ... python3 -c <script>.
        client.start(command.first(), command.mid(1) + QStringList {"python3", "-c", script});
        client.write(head);
        // Closing the write channel ends the client's read of standard input, so it sends exactly
        // the head.
        client.closeWriteChannel();
        client.waitForFinished(20000);
        // Only standard output is returned; Python's errors go to standard error, so a refused
        // connection yields an empty array.
        return client.readAllStandardOutput();
    }
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return QByteArray();
    socket.write(head);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    // Reads until the head's closing blank line arrives or 15 s pass, and stops early if the peer
    // has closed and nothing more came.
    while (!answer.contains("\r\n\r\n") && timer.elapsed() < 15000) {
        if (!socket.waitForReadyRead(1000) && socket.state() != QAbstractSocket::ConnectedState)
            break;
        answer += socket.readAll();
    }
    // When no blank line arrived, indexOf gives -1 and left(-1) returns the whole answer.
    return answer.left(answer.indexOf("\r\n\r\n"));
}

void DevAidsTest::remoteInspectorAdmitsOnlyItsSecret_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("headers");
    QTest::addColumn<QString>("status");
    // "<S>" is the secret of the run, "<P>" the port. A request that the engine answers gets its 200;
    // the WebSocket of the inspector's page its 101.
    const QString upgrade = QStringLiteral("Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                           "Sec-WebSocket-Version: 13\r\n");
    const QString cookie = QStringLiteral("Cookie: corvanix-inspector=<S>\r\n");
    QTest::newRow("page list without the secret") << "/"
                                                  << ""
                                                  << "403";
    QTest::newRow("a wrong secret") << "/0123456789abcdef0123456789abcdef/"
                                    << ""
                                    << "403";
    // The secret's own address answers 302, and the test checks that the answer sets the cookie.
    QTest::newRow("the secret's address") << "/<S>/"
                                          << ""
                                          << "302";
    QTest::newRow("page list with the secret's cookie") << "/" << cookie << "200";
    QTest::newRow("a wrong cookie") << "/"
                                    << "Cookie: corvanix-inspector=0\r\n"
                                    << "403";
    QTest::newRow("a web page's origin") << "/" << cookie + "Origin: http://127.0.0.1:8080\r\n"
                                         << "403";
    QTest::newRow("the inspector's own origin") << "/" << cookie + "Origin: http://127.0.0.1:<P>\r\n"
                                                << "200";
    // The text after the "HOST=" marker replaces the default Host header in
    // remoteInspectorAdmitsOnlyItsSecret.
    QTest::newRow("another site's name for loopback") << "/" << cookie + "HOST=evil.example:<P>"
                                                      << "403";
    QTest::newRow("WebSocket without the secret") << "/devtools/page/1" << upgrade << "403";
    QTest::newRow("WebSocket from a web page")
        << "/devtools/page/1" << upgrade + cookie + "Origin: http://127.0.0.1:8080\r\n"
        << "403";
    QTest::newRow("WebSocket of the inspector") << "/devtools/page/1" << upgrade + cookie << "101";
}

void DevAidsTest::remoteInspectorAdmitsOnlyItsSecret()
{
    QFETCH(QString, path);
    QFETCH(QString, headers);
    QFETCH(QString, status);
    writeFile("page.html", "<html><body><script>console.log('ready');</script></body></html>\n");
    quint16 port = 0;
    QString secret;
    QVERIFY(startInspector(&port, &secret));
    // By default the Host header names the inspector's own address.
    QString host = QStringLiteral("127.0.0.1:%1").arg(port);
    // The part after the marker becomes the host, and the part before it stays as the extra
    // headers.
    if (headers.contains("HOST=")) {
        host = headers.section("HOST=", 1);
        headers = headers.section("HOST=", 0, 0);
    }
    const auto fill
        = [&](QString text) { return text.replace("<S>", secret).replace("<P>", QString::number(port)); };
    // Each header line ends in CRLF and the format adds one more, so the head ends in a blank
    // line; with no extra headers, the Host line is followed straight by it.
    const QByteArray head = QStringLiteral("GET %1 HTTP/1.1\r\nHost: %2\r\n%3\r\n")
                                .arg(fill(path), fill(host), fill(headers))
                                .toUtf8();
    const QByteArray answer = ask(port, head);
    // The engine answers in HTTP/1.0, the gate in HTTP/1.1.
    const QByteArray statusLine = answer.left(answer.indexOf("\r\n"));
    // The code is matched with spaces on both sides, so "200" cannot match inside another number.
    QVERIFY2(statusLine.startsWith("HTTP/1.") && statusLine.contains(" " + status.toLatin1() + " "),
        answer.constData());
    // Only the 302 answer may set the cookie, and it must carry the secret; every other answer
    // must set no cookie at all.
    if (status == "302")
        QVERIFY2(
            answer.contains("Set-Cookie: corvanix-inspector=" + secret.toLatin1() + ";"), answer.constData());
    else
        QVERIFY(!answer.contains("Set-Cookie"));
}

void DevAidsTest::remoteInspectorOutOfReachOfPagesAndOtherUsers()
{
    // A web frame of the application's page goes for the inspector's WebSocket and page list, as
    // it would without the gate, and reports to its own server what happened.
    QTemporaryDir web;
    PeerProcess server;
    QVERIFY(server.start("python3", {cvxtest::supportDir() + "/web_server.py", web.path()}, "listening"));
    // The server's ready line carries its port as the second word, which gives the frame's origin.
    const QString origin = QStringLiteral("http://127.0.0.1:") + server.readyLine().section(' ', 1);
    {
        QFile frame(web.filePath("frame.html"));
        QVERIFY(frame.open(QIODevice::WriteOnly));
        // The frame reads the inspector port from its URL fragment and reports by loading an image
        // from its own server. "list=0:0" means status 0 with an empty body.
        frame.write(
            "<html><body><script>\n"
            "function report(what) { new Image().src = '/report?' + what; }\n"
            "var port = location.hash.slice(1), secret = '';\n"
            "var ws = new WebSocket('ws://127.0.0.1:' + port + '/devtools/page/1');\n"
            "ws.onopen = function () { report('socket=open'); };\n"
            "ws.onerror = function () { report('socket=refused'); };\n"
            "var x = new XMLHttpRequest(); x.open('GET', 'http://127.0.0.1:' + port + '/');\n"
            "x.onloadend = function () { report('list=' + x.status + ':' + x.responseText.length); };\n"
            "x.send();\n"
            "</script></body></html>\n");
    }
    const quint16 port = PeerProcess::freePort();
    // The page embeds the frame from the web server's origin, which differs from the inspector's,
    // and passes the inspector's port in the fragment.
    writeFile("page.html",
        QStringLiteral("<html><body><script>console.log('ready');</script>"
                       "<iframe src='%1/frame.html#%2'></iframe></body></html>\n")
            .arg(origin)
            .arg(port)
            .toUtf8());
    QVERIFY(start("page.html", {{"CORVANIX_INSPECTOR", QString::number(port)}}));
    const QString secret
        = waitForLine(QStringLiteral("remote inspector: http://127.0.0.1:%1/([0-9a-f]+)/").arg(port));
    QVERIFY(!secret.isEmpty());
    QString log;
    QElapsedTimer timer;
    timer.start();
    // Polls the server's /log every 200 ms until both reports have arrived or 30 s have passed;
    // each poll reads the HTTP/1.0 answer until the server closes the connection.
    while (!(log.contains("socket=") && log.contains("list=")) && timer.elapsed() < 30000) {
        QTest::qWait(200);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.readyLine().section(' ', 1).toUShort());
        if (socket.waitForConnected(2000)) {
            socket.write("GET /log HTTP/1.0\r\n\r\n");
            while (socket.waitForReadyRead(2000))
                log += QString::fromUtf8(socket.readAll());
        }
    }
    QVERIFY2(log.contains("/report?socket=refused"), qPrintable(log));
    // Status 0 with an empty body is what the frame sees when its request gets no readable answer.
    QVERIFY2(log.contains("/report?list=0:0"), qPrintable(log));

    // Another user of the machine knows the address (say, from a shared terminal): still nothing.
    if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        qInfo("not root or no setpriv: the other user is left out");
        return;
    }
    const QByteArray head
        = QStringLiteral("GET /%1/ HTTP/1.1\r\nHost: 127.0.0.1:%2\r\n\r\n").arg(secret).arg(port).toUtf8();
    // The same head from this user gets a 302, which shows the request itself is valid.
    QVERIFY(ask(port, head).startsWith("HTTP/1.1 302"));
    const QByteArray other
        = ask(port, head, {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    QVERIFY2(other.isEmpty(), other.constData());
}

void DevAidsTest::badInspectorPortIsReportedAndIgnored_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("report");
    QTest::newRow("not a number") << "abc"
                                  << "neither 1 nor a port number";
    // "taken" is replaced by a port that is actually held while the test runs.
    QTest::newRow("taken") << "taken"
                           << "is not free";
}

void DevAidsTest::badInspectorPortIsReportedAndIgnored()
{
    QFETCH(QString, value);
    QFETCH(QString, report);
    // The holder keeps listening until the test returns, so the port stays occupied while the
    // program starts.
    QTcpServer holder;
    if (value == "taken") {
        QVERIFY(holder.listen(QHostAddress::LocalHost));
        value = QString::number(holder.serverPort());
    }
    writeFile("page.html",
        "<html><body><script>console.log('still running');"
        "setTimeout(function () { CorvanixMe.close(); }, 300);</script></body></html>\n");
    QVERIFY(start("page.html", {{"CORVANIX_INSPECTOR", value}}));
    QVERIFY(m_program.waitForFinished(60000));
    QCOMPARE(m_program.exitCode(), 0);
    const QString output = QString::fromUtf8(m_stderr + m_program.readAllStandardError());
    // The problem is reported exactly once.
    QCOMPARE(output.count(report), 1);
    // The "neither" row does not have to print "running without it"; the port row does.
    QVERIFY2(output.contains("running without it") || value.isEmpty() || report.startsWith("neither"),
        qPrintable(output));
    // The page still ran even though the inspector was left out.
    QVERIFY2(output.contains("log: still running"), qPrintable(output));
}

void DevAidsTest::liveReloadReloadsChangedPage()
{
    writeFile("style.css", "body { color: black }\n");
    writeFile("page.html",
        "<html><head><link rel='stylesheet' href='style.css'></head><body><script>\n"
        "console.log('loaded ' + getComputedStyle(document.body).color);\n"
        "</script></body></html>\n");
    // Live reload is switched on by the --reload argument rather than by an environment variable.
    QVERIFY(start("page.html", {}, {"--reload"}));
    QCOMPARE(waitForLine("log: loaded (rgb\\(0, 0, 0\\))"), QStringLiteral("rgb(0, 0, 0)"));
    QTest::qWait(300);
    // Only the stylesheet changes, yet the page reloads and logs the new computed colour.
    writeFile("style.css", "body { color: red }\n");
    QCOMPARE(waitForLine("log: loaded (rgb\\(255, 0, 0\\))"), QStringLiteral("rgb(255, 0, 0)"));

    // The folder goes away: the watch ends with a word, the program runs on.
    m_app->remove();
    QVERIFY(!waitForLine("live reload: .* is gone").isEmpty());
    QTest::qWait(200);
    // The program is still running after it reports the loss.
    QCOMPARE(m_program.state(), QProcess::Running);
}

void DevAidsTest::liveReloadWatchesOnlyThePagesOwnTree_data()
{
    QTest::addColumn<QString>("changed");
    QTest::addColumn<bool>("reloads");
    QTest::newRow("the page") << "page.html" << true;
    QTest::newRow("a file of the page's own folder") << "style.css" << true;
    // The page lies in a folder every user writes to (as /tmp): what others keep there, and what
    // lies in folders below it, is not the page's.
    QTest::newRow("a folder below a shared folder") << "other-app/data.txt" << false;
    QTest::newRow("another user's file") << "theirs.txt" << false;
}

void DevAidsTest::liveReloadWatchesOnlyThePagesOwnTree()
{
    QFETCH(QString, changed);
    QFETCH(bool, reloads);
    // Giving a file to another user needs root.
    if (changed == "theirs.txt" && geteuid() != 0)
        QSKIP("only root can give a file to another user");
    // The folder is made writable by everyone, like /tmp, so files of others may lie beside the
    // page.
    QVERIFY(QFile::setPermissions(m_app->path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::WriteOther | QFileDevice::ExeOther));
    QVERIFY(QDir(m_app->path()).mkpath("other-app"));
    writeFile("other-app/data.txt", "1");
    writeFile("theirs.txt", "1");
    if (geteuid() == 0)
        QCOMPARE(::chown(QFile::encodeName(m_app->filePath("theirs.txt")).constData(), 65534, 65534), 0);
    writeFile("style.css", "body { color: black }\n");
    const QByteArray page = "<html><head><link rel='stylesheet' href='style.css'></head><body><script>\n"
                            "console.log('loaded at ' + Date.now());\n"
                            "</script></body></html>\n";
    writeFile("page.html", page);
    QVERIFY(start("page.html", {}, {"--reload"}));
    QVERIFY(!waitForLine("log: loaded at").isEmpty());
    QTest::qWait(300);
    // Loads already logged are counted, so only a new one shows a reload.
    const int before = QString::fromUtf8(m_stderr).count("log: loaded at");
    // Only the named file is rewritten; page.html gets an appended comment so its content actually
    // changes.
    writeFile(changed,
        changed == "style.css"       ? "body { color: red }\n"
            : changed == "page.html" ? page + "<!-- -->\n"
                                     : "changed\n");
    QElapsedTimer timer;
    timer.start();
    // Bounded: a change that is not watched leaves nothing to wait for.
    while (timer.elapsed() < (reloads ? 20000 : 2000)
        && QString::fromUtf8(m_stderr).count("log: loaded at") == before) {
        // Standard error is read straight into m_stderr here, because waitForLine is not used in
        // this loop.
        m_program.waitForReadyRead(50);
        m_stderr += m_program.readAllStandardError();
    }
    QCOMPARE(QString::fromUtf8(m_stderr).count("log: loaded at") > before, reloads);
}

QTEST_MAIN(DevAidsTest)
#include "tst_devaids.moc"
