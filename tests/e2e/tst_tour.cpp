// The demo tour driven as a person drives it: the real program on the virtual display with a
// window manager, a tray and a session bus; xdotool moves the pointer, clicks, types and drags;
// what each page did is checked from outside (files on disk, the window manager's list, the tray,
// a workbook read by openpyxl, a PDF read by pdftotext, a second instance of the program) and
// every page's picture must show content. With CVX_TOUR_SHOTS set, the pictures are saved there
// (scripts/screenshots).
//
// The tour prints where the controls of each page it shows are ("tour-layout" lines, started with
// --layout); the test adds the window's place on the screen and clicks there.

#include "peerprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a tool with the test's own environment and working directory, waiting up to 30 s and
// killing it on timeout. It returns all of standard output followed by all of standard error, not
// interleaved.
QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    // A crash or a kill on timeout is reported as -1, so callers that treat any non-zero code as
    // failure also catch those.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// A missing or unreadable file gives an empty array, so the QTRY_ checks on a file's contents keep
// polling until the program has written it.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A GET on the loopback server, answered whole.
QByteArray httpGet(quint16 port, const QString &path)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return {};
    // HTTP/1.0 lets the server close the connection after answering, so the loop below stops there
    // or after 5 s without data.
    socket.write("GET " + path.toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    // Only the body is kept: everything after the blank line that ends the headers.
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

// A top-level window of the program: its id as wmctrl prints it, and its place and size on the
// screen as the window manager reports them.
struct Window
{
    QString id;
    QRect geometry;
};

// The window manager may count a border pixel in.
bool sizeIs(const QRect &geometry, int width, int height)
{
    // For example, 1002 by 679 passes for 1000 by 680.
    return qAbs(geometry.width() - width) <= 2 && qAbs(geometry.height() - height) <= 2;
}

} // namespace

// A single slot runs the whole tour in order, because every page is reached from the one program
// started in its first step. The helpers turn a control's id from the latest layout line into a
// screen point and drive xdotool there.
class TourTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase before tour and cleanupTestCase after it, even when tour fails.
    void initTestCase();
    void cleanupTestCase();
    void tour();

private:
    // The program's managed windows, from the window manager's list.
    QList<Window> windows();
    // Gives an empty Window when m_mainId is not in the list; callers detect this through its
    // empty geometry.
    Window mainWindow();
    // Polls the window manager's list every 100 ms.
    bool waitForWindowCount(int count, int timeoutMs = 15000);
    // Waits for a standard-error line matching pattern; its first capture.
    QString waitForLine(const QString &pattern, int timeoutMs = 30000);
    // Shows a page of the tour (its entry clicked) and takes the places of its controls.
    bool show(const QString &page);
    // Gives a null point when the shown page did not report id or the main window is not found.
    QPoint centre(const QString &id);
    bool click(const QString &id, int button = 1);
    bool typeInto(const QString &id, const QString &text);
    bool xdotool(const QStringList &arguments);
    // The main window as the screen shows it.
    QImage grabMain();
    // Checks the window's picture for content and saves it as tour-NAME.png when asked.
    void picture(const QString &name);
    // Prints how long the previous step took, then starts timing the next one.
    void step(const QString &name);

    // The window manager, the tray host, the session bus and the loopback web server run for the
    // whole tour and are stopped in cleanupTestCase.
    PeerProcess m_windowManager;
    PeerProcess m_tray;
    PeerProcess m_bus;
    PeerProcess m_web;
    // Parsed from the web server's ready line.
    quint16 m_webPort = 0;
    QTemporaryDir m_data;
    QTemporaryDir m_served;
    QProcess m_program;
    // These two are passed to cvxtest::waitForErrorLine on every call, so what it has read
    // survives from one wait to the next.
    QByteArray m_stderr;
    int m_stderrRead = 0;
    // Control id to [x, y, width, height] relative to the main window, from the last tour-layout
    // line read by show.
    QJsonObject m_layout;
    // Set once the first window appears; later windows are told apart from the main one by this
    // id.
    QString m_mainId;
    QElapsedTimer m_stepTimer;
    QString m_step;
};

void TourTest::initTestCase()
{
    QVERIFY(m_windowManager.start("openbox", {"--sm-disable"}));
    QVERIFY(m_tray.start("trayer",
        {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--heighttype",
            "pixel", "--height", "24", "--SetDockType", "true", "--transparent", "false"}));
    // The bus prints its address, and the ready prefix "unix:" matches that line.
    QVERIFY(m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address"}, "unix:"));
    QVERIFY(m_web.start("python3", {cvxtest::supportDir() + "/web_server.py", m_served.path()}, "listening"));
    // The port is the second word of the ready line; for example "listening 8765" gives 8765.
    m_webPort = quint16(m_web.readyLine().section(' ', 1).trimmed().toUInt());
    QVERIFY(m_webPort > 0);
    QTest::qWait(500); // the window manager and the tray take the display

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", m_data.path());
    // The program joins this private bus, not the desktop's.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", m_bus.readyLine().trimmed());
    // The same environment is reused for the second instance in the shared step.
    environment.remove("CORVANIX_CONSOLE");
    m_program.setProcessEnvironment(environment);
    m_program.setWorkingDirectory(m_data.path());
    m_stepTimer.start();
}

// If tour failed part-way, the program may still run; it is killed before its helpers go away.
void TourTest::cleanupTestCase()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished();
    }
    m_web.stop();
    m_bus.stop();
    m_tray.stop();
    m_windowManager.stop();
}

void TourTest::step(const QString &name)
{
    if (!m_step.isEmpty())
        qInfo("step %-12s %6.1f s", qPrintable(m_step), m_stepTimer.elapsed() / 1000.0);
    m_step = name;
    m_stepTimer.restart();
}

QList<Window> TourTest::windows()
{
    QList<Window> found;
    const QString pid = QString::number(m_program.processId());
    // With -lpG each line holds id, desktop, pid, x, y, width, height, host and title.
    for (const QString &line : run("wmctrl", {"-lpG"}).split('\n')) {
        const QStringList fields = line.simplified().split(' ');
        // Short lines, such as the empty one after the last newline, are skipped, as are other
        // processes' windows.
        if (fields.size() < 7 || fields.at(2) != pid)
            continue;
        found.append({fields.at(0),
            QRect(fields.at(3).toInt(), fields.at(4).toInt(), fields.at(5).toInt(), fields.at(6).toInt())});
    }
    return found;
}

Window TourTest::mainWindow()
{
    for (const Window &window : windows())
        if (window.id == m_mainId)
            return window;
    return {};
}

bool TourTest::waitForWindowCount(int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (windows().size() == count)
            return true;
        QTest::qWait(100);
    }
    return false;
}

QString TourTest::waitForLine(const QString &pattern, int timeoutMs)
{
    return cvxtest::waitForErrorLine(m_program, &m_stderr, &m_stderrRead, pattern, timeoutMs);
}

bool TourTest::show(const QString &page)
{
    // The welcome page is shown on start, so it needs no click.
    if (page != QLatin1String("welcome") && !click("nav-" + page))
        return false;
    // The capture is the JSON object that ends the line, e.g. `tour-layout files {...}`.
    const QString json = waitForLine("tour-layout " + page + " (\\{.*\\})$");
    m_layout = QJsonDocument::fromJson(json.toUtf8()).object();
    QTest::qWait(150);
    // Fails when the line never came or its JSON is not an object.
    return !m_layout.isEmpty();
}

QPoint TourTest::centre(const QString &id)
{
    // For example, box [100, 40, 200, 30] in a window at (50, 60) gives (50+100+100, 60+40+15) =
    // (250, 115).
    const QJsonArray box = m_layout.value(id).toArray();
    const QRect window = mainWindow().geometry;
    if (box.size() != 4 || window.isEmpty())
        return {};
    return window.topLeft()
        + QPoint(box.at(0).toInt() + box.at(2).toInt() / 2, box.at(1).toInt() + box.at(3).toInt() / 2);
}

bool TourTest::xdotool(const QStringList &arguments)
{
    int code = 0;
    const QString output = run("xdotool", arguments, &code);
    if (code != 0)
        qWarning("xdotool %s: %s", qPrintable(arguments.join(' ')), qPrintable(output));
    return code == 0;
}

bool TourTest::click(const QString &id, int button)
{
    const QPoint at = centre(id);
    if (at.isNull()) {
        qWarning("no place for %s on the page shown", qPrintable(id));
        return false;
    }
    // With --sync, xdotool waits until the pointer has arrived, so the click lands on the control.
    const bool done = xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())})
        && xdotool({"click", QString::number(button)});
    // Gives the page time to react before the next action or check.
    QTest::qWait(200);
    return done;
}

bool TourTest::typeInto(const QString &id, const QString &text)
{
    // Ctrl+A selects what the field holds, so the typed text replaces it; --clearmodifiers keeps
    // held keys from changing the typing.
    const bool done = click(id) && xdotool({"key", "--clearmodifiers", "ctrl+a"})
        && xdotool({"type", "--delay", "12", text});
    QTest::qWait(100);
    return done;
}

QImage TourTest::grabMain()
{
    const QRect window = mainWindow().geometry;
    if (window.isEmpty())
        return QImage();
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, window.x(), window.y(), window.width(), window.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A failing QVERIFY here returns from picture only: the failure is recorded and tour goes on.
void TourTest::picture(const QString &name)
{
    QTest::qWait(300);
    const QImage shot = grabMain();
    QVERIFY(!shot.isNull());
    // Content: not one colour, not black, and some dark pixels of text on a light ground.
    QHash<QRgb, int> colours;
    int dark = 0, black = 0;
    const int total = shot.width() * shot.height();
    // Every second pixel in both directions, so about a quarter of the window is sampled.
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2) {
            const QRgb pixel = shot.pixel(x, y);
            ++colours[pixel];
            const int grey = qGray(pixel);
            dark += grey < 110;
            black += grey < 16;
        }
    }
    // For a 1000 by 680 window: 680000 pixels, 170000 sampled; the top colour must stay under
    // 153000, black under 51000, and dark pixels must exceed 340.
    const int sampled = total / 4;
    int most = 0;
    for (int count : colours)
        most = qMax(most, count);
    QVERIFY2(most < sampled * 0.9, qPrintable(name + ": one colour covers most of the window"));
    QVERIFY2(black < sampled * 0.3, qPrintable(name + ": mostly black"));
    QVERIFY2(dark > sampled / 500, qPrintable(name + ": no text"));
    const QString folder = qEnvironmentVariable("CVX_TOUR_SHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        QVERIFY(shot.save(folder + "/tour-" + name + ".png"));
    }
}

void TourTest::tour()
{
    const QString data = m_data.filePath("Corvanix/tour");

    step("start");
    // --layout makes the tour print a tour-layout line for each page it shows.
    m_program.start(cvxtest::binDir() + "/Corvanix", {"--layout"});
    QVERIFY(m_program.waitForStarted());
    QVERIFY(show("welcome"));
    QVERIFY(waitForWindowCount(1));
    // Only one window exists at this point, so it is the main one.
    m_mainId = windows().at(0).id;
    QVERIFY(sizeIs(mainWindow().geometry, 1000, 680));
    QVERIFY(click("count"));
    picture("welcome");

    step("windows");
    QVERIFY(show("windows"));
    QVERIFY(typeInto("message", "Hello, typed by xdotool"));
    QVERIFY(click("send-message"));
    QVERIFY(waitForWindowCount(2));
    // The message opened a second window; it is whichever id differs from the main one.
    Window second;
    for (const Window &window : windows())
        if (window.id != m_mainId)
            second = window;
    QVERIFY(sizeIs(second.geometry, 440, 260));
    picture("windows");
    // Its close button, top right of its own title bar.
    QVERIFY(xdotool({"mousemove", "--sync", QString::number(second.geometry.right() - 20),
        QString::number(second.geometry.top() + 16)}));
    QVERIFY(xdotool({"click", "1"}));
    QVERIFY(waitForWindowCount(1));
    // A drag on the page's title bar moves the window.
    const QRect before = mainWindow().geometry;
    QVERIFY(xdotool(
        {"mousemove", "--sync", QString::number(before.x() + 400), QString::number(before.y() + 16)}));
    QVERIFY(xdotool({"mousedown", "1"}));
    QTest::qWait(150);
    for (int i = 1; i <= 10; ++i) {
        QVERIFY(xdotool({"mousemove", "--sync", QString::number(before.x() + 400 - 8 * i),
            QString::number(before.y() + 16 + 5 * i)}));
        QTest::qWait(30);
    }
    QVERIFY(xdotool({"mouseup", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(mainWindow().geometry.topLeft() != before.topLeft(), 5000);
    const QPoint moved = mainWindow().geometry.topLeft() - before.topLeft();
    QVERIFY2(qAbs(moved.x() + 80) <= 12 && qAbs(moved.y() - 50) <= 12,
        qPrintable(QString("moved by %1,%2").arg(moved.x()).arg(moved.y())));

    step("dialogs");
    QVERIFY(show("dialogs"));
    // With the hook on, confirm is answered by the page, so the window count must stay at one.
    click("run-confirm"); // hooked: answered without a box
    QTest::qWait(300);
    QCOMPARE(windows().size(), 1);
    click("hook-dialogs"); // unhooked: the usual box, closed with the keyboard
    QVERIFY(click("run-alert"));
    QVERIFY(waitForWindowCount(2));
    // Return closes the alert box, bringing the count back to one.
    QVERIFY(xdotool({"key", "Return"}));
    QVERIFY(waitForWindowCount(1));
    picture("dialogs");

    step("files");
    QVERIFY(show("files"));
    const QString text = QStringLiteral("Typed by a person: 3 apples, 2 pears");
    QVERIFY(typeInto("file-text", text));
    QVERIFY(click("file-save"));
    // The saved file holds the typed text followed by one newline.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(data + "/note.txt"), QByteArray(text.toUtf8() + '\n'), 5000);
    QVERIFY(click("encrypt"));
    picture("files");

    step("http");
    QVERIFY(show("http"));
    QVERIFY(typeInto("http-url", QString("http://127.0.0.1:%1/echo?from=tour").arg(m_webPort)));
    QVERIFY(click("http-get"));
    // The program logs the status line of the GET it made.
    QVERIFY(!waitForLine("log: http 200 ").isEmpty());
    // The server's /log answer must list the path the program requested, proving the request
    // reached it.
    QVERIFY(httpGet(m_webPort, "/log").contains("/echo?from=tour"));
    picture("http");

    step("workbook");
    QVERIFY(show("workbook"));
    QVERIFY(typeInto("quantity-1", "12"));
    QVERIFY(click("workbook-export"));
    const QString book = data + "/order.xlsx";
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(book).size() > 0, 5000);
    // The system interpreter, the one python3-openpyxl is installed for.
    const QString cells = run("/usr/bin/python3",
        {"-c",
            "import openpyxl, sys\n"
            "s = openpyxl.load_workbook(sys.argv[1]).active\n"
            "print(s['A2'].value, s['B2'].value, s['D2'].value, s['D5'].value, s['A1'].font.b)\n",
            book});
    QCOMPARE(cells.trimmed(), QString("Paper, A4 ream 12 =B2*C2 =SUM(D2:D4) True"));
    QVERIFY(click("workbook-open"));
    picture("workbook");

    step("capture");
    QVERIFY(show("capture"));
    QVERIFY(typeInto("customer", "ACME Ltd"));
    QVERIFY(typeInto("remark", "Deliver before noon"));
    QVERIFY(click("capture-form-button"));
    QVERIFY(click("print-pdf"));
    const QString pdf = data + "/form.pdf";
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pdf).size() > 0, 10000);
    // With "-" as output, pdftotext writes the text to standard output, which run returns.
    const QString printed = run("pdftotext", {pdf, "-"});
    QVERIFY2(printed.contains("Capture and PDF"), qPrintable(printed));
    QVERIFY2(printed.contains("ACME Ltd") && printed.contains("Deliver before noon"), qPrintable(printed));
    picture("capture");

    step("tray");
    QVERIFY(show("tray"));
    // Windows docked in the tray host: each icon is one.
    const QStringList trayWindows
        = run("xdotool", {"search", "--class", "trayer"}).split('\n', Qt::SkipEmptyParts);
    QVERIFY(!trayWindows.isEmpty());
    const auto icons = [&]() {
        int count = 0;
        for (const QString &tray : trayWindows)
            count += run("xwininfo", {"-tree", "-id", tray.trimmed()})
                         .count(QRegularExpression("^\\s+0x", QRegularExpression::MultilineOption));
        return count;
    };
    const int iconsBefore = icons();
    QVERIFY(click("tray-texts"));
    QVERIFY(click("tray-show"));
    QTRY_VERIFY_WITH_TIMEOUT(icons() > iconsBefore, 10000);
    // The icon is the program's small window in the tray: a click on it reaches the page.
    QRect icon;
    // Of the program's windows, one no larger than 48 by 48 is taken as its tray icon; if several
    // match, the last one wins.
    for (const QString &id :
        run("xdotool", {"search", "--class", "Corvanix"}).split('\n', Qt::SkipEmptyParts)) {
        const QString shell = run("xdotool", {"getwindowgeometry", "--shell", id.trimmed()});
        const auto value = [&](const char *name) {
            return shell.section(QString(name) + "=", 1).section('\n', 0, 0).toInt();
        };
        const QRect geometry(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
        if (geometry.width() > 0 && geometry.width() <= 48 && geometry.height() <= 48)
            icon = geometry;
    }
    QVERIFY(!icon.isEmpty());
    QVERIFY(xdotool(
        {"mousemove", "--sync", QString::number(icon.center().x()), QString::number(icon.center().y())}));
    QVERIFY(xdotool({"click", "1"}));
    QVERIFY(!waitForLine("log: tray icon clicked").isEmpty());
    picture("tray");

    step("downloads");
    QVERIFY(show("downloads"));
    // The size of 300000 in the URL is the byte count checked below once the file is complete.
    typeInto("download-url",
        QString("http://127.0.0.1:%1/file?size=300000&name=report.bin&ms=300").arg(m_webPort));
    QVERIFY(click("download-start"));
    const QString downloaded = data + "/downloads/report.bin";
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(downloaded).size(), qint64(300000), 15000);
    picture("downloads");

    step("embedded");
    QVERIFY(show("embedded"));
    QVERIFY(typeInto("nested-name", "Grace"));
    QVERIFY(click("nested-greet"));
    // (The page's browser widget starts Chromium, which takes from seconds to half a minute on a
    // loaded machine: the tour leaves it to tests/iebridge, which drives the widget itself.)
    picture("embedded");

    step("threads");
    QVERIFY(show("threads"));
    QVERIFY(typeInto("prime-limit", "1000000"));
    QVERIFY(click("thread-run"));
    // There are 78498 primes below one million, so the worker thread's count must be exactly that.
    QCOMPARE(waitForLine("log: primes 1000000 (\\d+)"), QString("78498"));
    picture("threads");

    step("shared");
    QVERIFY(show("shared"));
    QVERIFY(typeInto("slot-text", "seen by every instance"));
    QVERIFY(click("slot-set"));
    QVERIFY(click("mutex-take"));
    // Another instance of the program reads the slot and the lock.
    QFile probe(m_data.filePath("probe.html"));
    QVERIFY(probe.open(QIODevice::WriteOnly));
    probe.write("<script>console.log('probe ' + Corvanix.appliction.sharedGet(3) + ' | '"
                " + Corvanix.appliction.isMutex('corvanix-tour-single'));"
                "setTimeout(function () { CorvanixMe.close(); }, 50);</script>\n");
    probe.close();
    QProcess other;
    // Same data folder and bus as the running program, so both instances meet the same slot and
    // lock.
    other.setProcessEnvironment(m_program.processEnvironment());
    other.start(cvxtest::binDir() + "/Corvanix", {probe.fileName()});
    QVERIFY(other.waitForFinished(30000));
    const QString otherSaid = QString::fromUtf8(other.readAllStandardError());
    QVERIFY2(otherSaid.contains("log: probe seen by every instance | true"), qPrintable(otherSaid));
    picture("shared");

    step("automation");
    QVERIFY(show("automation"));
    QVERIFY(click("bus-list"));
    // At least two names must be listed on the private bus.
    QVERIFY(waitForLine("log: bus names (\\d+)").toInt() >= 2);
    picture("automation");

    step("close");
    // The main window's close button sits 20 pixels in from the right of its title bar.
    const Window main = mainWindow();
    QVERIFY(xdotool({"mousemove", "--sync", QString::number(main.geometry.right() - 20),
        QString::number(main.geometry.top() + 16)}));
    QVERIFY(xdotool({"click", "1"}));
    QVERIFY(m_program.waitForFinished(15000));
    // Closing the window must end the program cleanly with exit code 0.
    QCOMPARE(m_program.exitCode(), 0);
    // An empty name prints the last step's time and starts no new step.
    step(QString());
}

QTEST_MAIN(TourTest)
#include "tst_tour.moc"
