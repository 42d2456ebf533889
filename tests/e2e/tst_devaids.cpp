// What an application developer sees from outside the real program: console lines on standard
// error, the inspector opened with F12 and served on loopback, live reload of an unpacked app.

#include "peerprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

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
    void badInspectorPortIsReportedAndIgnored_data();
    void badInspectorPortIsReportedAndIgnored();
    void liveReloadReloadsChangedPage();

private:
    void writeFile(const QString &name, const QByteArray &content);
    bool start(const QString &page, const QMap<QString, QString> &environment, const QStringList &extra = {});
    // Waits until standard error holds a line matching pattern; returns its first capture (or line).
    QString waitForLine(const QString &pattern, int timeoutMs = 30000);
    void stop();

    QScopedPointer<QTemporaryDir> m_home;
    QScopedPointer<QTemporaryDir> m_app;
    QProcess m_program;
    QByteArray m_stderr;
};

void DevAidsTest::init()
{
    m_home.reset(new QTemporaryDir);
    m_app.reset(new QTemporaryDir);
    m_stderr.clear();
}

void DevAidsTest::cleanup()
{
    stop();
}

void DevAidsTest::writeFile(const QString &name, const QByteArray &content)
{
    QFile file(m_app->filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

bool DevAidsTest::start(
    const QString &page, const QMap<QString, QString> &environment, const QStringList &extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", m_home->path());
    env.remove("CORVANIX_CONSOLE");
    env.remove("CORVANIX_INSPECTOR");
    env.remove("CORVANIX_RELOAD");
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    m_program.setProcessEnvironment(env);
    m_program.setWorkingDirectory(m_app->path());
    m_program.setProcessChannelMode(QProcess::SeparateChannels);
    m_program.start(cvxtest::binDir() + "/Corvanix", QStringList {m_app->filePath(page)} + extra);
    return m_program.waitForStarted();
}

QString DevAidsTest::waitForLine(const QString &pattern, int timeoutMs)
{
    const QRegularExpression expression(pattern, QRegularExpression::MultilineOption);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        m_program.waitForReadyRead(50);
        m_stderr += m_program.readAllStandardError();
        const QRegularExpressionMatch match = expression.match(QString::fromUtf8(m_stderr));
        if (match.hasMatch())
            return match.lastCapturedIndex() >= 1 ? match.captured(1) : match.captured(0);
        if (m_program.state() == QProcess::NotRunning)
            break;
    }
    m_stderr += m_program.readAllStandardError();
    qWarning("standard error so far:\n%s", m_stderr.constData());
    return QString();
}

void DevAidsTest::stop()
{
    if (m_program.state() == QProcess::NotRunning)
        return;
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
    if (!console.isNull())
        environment.insert("CORVANIX_CONSOLE", console);
    QVERIFY(start(name, environment));
    QVERIFY(m_program.waitForFinished(60000));
    const QString output = QString::fromUtf8(m_stderr + m_program.readAllStandardError());
    const QString page = QUrl::fromLocalFile(m_app->filePath(name)).toString();
    const QStringList lines = {page + ":2: log: hello from the page", page + ":3: warning: careful",
        page + ":4: error: broken: 42",
        // Every argument, objects as JSON (a cycle marked), texts with % as they are.
        page
            + ":8: log: a 42 {\"list\":[1,\"two\"]} null undefined {\"name\":\"c\",\"self\":\"[circular]\"} "
              "%1 and %2 stay",
        // An error with its stack, where the call was made.
        page + ":9: info: TypeError: bad input\n    fail@" + page + ":9:",
        "    global code@" + page + ":10:",
        // An anonymous function, called from native code.
        page + ":11: log: from a listener"};
    for (const QString &line : lines)
        QVERIFY2(output.contains(line) == expected, qPrintable(line + " in:\n" + output));
    const QRegularExpression uncaught(QRegularExpression::escape(page) + ":5: error: .*undefinedFunction");
    QVERIFY2(uncaught.match(output).hasMatch() == expected, qPrintable(output));
}

void DevAidsTest::f12OpensAnInspectorWindow()
{
    writeFile("page.html",
        "<html><body style='background:#fff'><h1>Inspect me</h1><script>\n"
        "CorvanixMe.setDialogWH(400, 300); CorvanixMe.show();\n"
        "console.log('window=' + CorvanixMe.getHandle());\n"
        "</script></body></html>\n");
    QVERIFY(start("page.html", {{"CORVANIX_INSPECTOR", "1"}}));
    const QString window = waitForLine("window=(\\d+)");
    QVERIFY(!window.isEmpty());
    auto inspectors = []() {
        QProcess search;
        search.start("xdotool", {"search", "--onlyvisible", "--name", "^Inspector - "});
        search.waitForFinished(5000);
        return QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size();
    };
    QCOMPARE(inspectors(), 0);
    QTest::qWait(300);
    QCOMPARE(QProcess::execute("xdotool", {"windowfocus", "--sync", window}), 0);
    QCOMPARE(QProcess::execute("xdotool", {"key", "--clearmodifiers", "F12"}), 0);
    QVERIFY(QTest::qWaitFor([&]() { return inspectors() == 1; }, 20000));
}

void DevAidsTest::remoteInspectorOnLoopbackOnly()
{
    writeFile("page.html", "<html><body><script>console.log('ready');</script></body></html>\n");
    const quint16 port = PeerProcess::freePort();
    QVERIFY(start("page.html", {{"CORVANIX_INSPECTOR", QString::number(port)}}));
    QCOMPARE(waitForLine("log: (ready)"), QStringLiteral("ready"));
    QVERIFY(PeerProcess::waitForPort(port, 20000));

    // It speaks HTTP on 127.0.0.1 ...
    QTcpSocket local;
    local.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(local.waitForConnected(5000));
    local.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QVERIFY(local.waitForReadyRead(10000));
    QVERIFY(local.readAll().startsWith("HTTP/1."));

    // ... and is bound to that address alone: another loopback address finds nothing there ...
    QTcpSocket other;
    other.connectToHost(QHostAddress("127.0.0.2"), port);
    QVERIFY(!other.waitForConnected(3000));

    // ... which the kernel's table of listening sockets confirms.
    QFile table("/proc/net/tcp");
    QVERIFY(table.open(QIODevice::ReadOnly));
    const QString portHex = QStringLiteral(":%1 ").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    QStringList listening;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QString text = QString::fromLatin1(line).simplified();
        const QStringList fields = text.split(' ');
        if (fields.size() > 3 && (fields[1] + ' ').endsWith(portHex) && fields[3] == "0A")
            listening << fields[1];
    }
    QCOMPARE(listening, QStringList {QStringLiteral("0100007F") + portHex.trimmed()});
    QFile table6("/proc/net/tcp6");
    if (table6.open(QIODevice::ReadOnly))
        QVERIFY(!QString::fromLatin1(table6.readAll()).toUpper().contains(portHex));
}

void DevAidsTest::badInspectorPortIsReportedAndIgnored_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("report");
    QTest::newRow("not a number") << "abc"
                                  << "neither 1 nor a port number";
    QTest::newRow("taken") << "taken"
                           << "is not free";
}

void DevAidsTest::badInspectorPortIsReportedAndIgnored()
{
    QFETCH(QString, value);
    QFETCH(QString, report);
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
    QCOMPARE(output.count(report), 1);
    QVERIFY2(output.contains("running without it") || value.isEmpty() || report.startsWith("neither"),
        qPrintable(output));
    QVERIFY2(output.contains("log: still running"), qPrintable(output));
}

void DevAidsTest::liveReloadReloadsChangedPage()
{
    writeFile("style.css", "body { color: black }\n");
    writeFile("page.html",
        "<html><head><link rel='stylesheet' href='style.css'></head><body><script>\n"
        "console.log('loaded ' + getComputedStyle(document.body).color);\n"
        "</script></body></html>\n");
    QVERIFY(start("page.html", {}, {"--reload"}));
    QCOMPARE(waitForLine("log: loaded (rgb\\(0, 0, 0\\))"), QStringLiteral("rgb(0, 0, 0)"));
    QTest::qWait(300);
    writeFile("style.css", "body { color: red }\n");
    QCOMPARE(waitForLine("log: loaded (rgb\\(255, 0, 0\\))"), QStringLiteral("rgb(255, 0, 0)"));

    // The folder goes away: the watch ends with a word, the program runs on.
    m_app->remove();
    QVERIFY(!waitForLine("live reload: .* is gone").isEmpty());
    QTest::qWait(200);
    QCOMPARE(m_program.state(), QProcess::Running);
}

QTEST_MAIN(DevAidsTest)
#include "tst_devaids.moc"
