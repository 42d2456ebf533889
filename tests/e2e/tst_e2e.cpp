// End to end: the real Corvanix program, copied alone into a folder, started with the page of a small
// application as its argument (the built-in application opens such a page in its window). The page acts
// through the script API and leaves its results in the cookie file, which the test reads after the program
// ended.

#include "base/qxbase64image.h"
#include "pagefixture.h"
#include "peerprocess.h"
#include "services/qxfile.h"
#include "spreadsheet/xlsx/document.h"
#include "websocketclients.h"
#include "windows/qxcookierules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <unistd.h>

namespace {

QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QString();
    return QString::fromLatin1(process.readAllStandardOutput());
}

// The viewable windows a process has on the display, with their place on the screen.
QList<QRect> visibleWindowsOf(qint64 pid, QList<QString> *ids = nullptr)
{
    QList<QRect> places;
    const QStringList found
        = xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)}).split('\n', Qt::SkipEmptyParts);
    for (const QString &id : found) {
        // "WINDOW=..", "X=..", "Y=..", "WIDTH=..", "HEIGHT=..", "SCREEN=.."
        QMap<QString, int> values;
        for (const QString &line : xdotool({"getwindowgeometry", "--shell", id}).split('\n'))
            values.insert(line.section('=', 0, 0), line.section('=', 1).toInt());
        if (!values.contains("WIDTH"))
            continue;
        places.append(QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]));
        if (ids)
            ids->append(id);
    }
    return places;
}

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
}

} // namespace

class EndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void builtInAppOpensThePageGiven();
    void pageSeesItsObjectsAndCookiesSurviveRestart();
    void closingMainWindowEndsProgram();
    void hiddenMainWindowKeepsProgramRunning_data();
    void hiddenMainWindowKeepsProgramRunning();
    void executeAppWaitsForTheInstance();
    void copyDataBetweenProcesses();
    void watchdogQuitsWhenRegisteredWindowDies();
    void nestedViewCookiesSurviveRestart();
    void webPagesGetNoObjectsUnlessTrusted_data();
    void webPagesGetNoObjectsUnlessTrusted();
    void hostileTopPageReachesNoLocalPageNorPlugin();
    void hubHearsOnlyTrustedPeersOfItsUser();
    void webStorageIsPrivate();
    void killedWritesLeaveOldOrNewFile_data();
    void killedWritesLeaveOldOrNewFile();

private:
    // The program's working folder and data location: the test's home folder.
    void prepare(QProcess &program);
    // Writes a page holding script and starts the program with it, not waiting.
    bool startApp(QProcess &program, const QString &script, const QStringList &arguments = {});
    // Writes a page holding script, runs the program with it; returns the program's exit code.
    int runApp(const QString &script, const QStringList &arguments = {}, int timeoutMs = 60000);
    QString result(const QString &name);

    // Copies the nested view plug-in into the plug-in folder beside the program.
    bool installNestView();

    QScopedPointer<QTemporaryDir> m_home;
    QScopedPointer<QTemporaryDir> m_app;
};

void EndToEndTest::init()
{
    m_home.reset(new QTemporaryDir);
    m_app.reset(new QTemporaryDir);
    // The program, libcvx and the modules libcvx loads on first use beside it, as installed.
    for (const QString &file :
        {QStringLiteral("Corvanix"), QStringLiteral("libcvx.so"), QStringLiteral("libcvxspreadsheet.so"),
            QStringLiteral("libcvxscript.so"), QStringLiteral("libcvxwebsocket.so")})
        QVERIFY(QFile::copy(cvxtest::binDir() + '/' + file, m_app->filePath(file)));
    QFile::setPermissions(m_app->filePath("Corvanix"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

void EndToEndTest::prepare(QProcess &program)
{
    program.setWorkingDirectory(m_home->path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", m_home->path());
    program.setProcessEnvironment(environment);
}

bool EndToEndTest::startApp(QProcess &program, const QString &script, const QStringList &arguments)
{
    QFile page(m_home->filePath("page.html"));
    if (!page.open(QIODevice::WriteOnly))
        return false;
    page.write("<html><body><script>\n" + script.toUtf8() + "\n</script></body></html>");
    page.close();
    prepare(program);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(m_app->filePath("Corvanix"), QStringList {"page.html"} + arguments);
    return program.waitForStarted();
}

int EndToEndTest::runApp(const QString &script, const QStringList &arguments, int timeoutMs)
{
    QProcess program;
    if (!startApp(program, script, arguments))
        return -100;
    if (!program.waitForFinished(timeoutMs)) {
        program.kill();
        program.waitForFinished();
        return -101;
    }
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -102;
}

// A value the page stored with CorvanixMe.setCookie(name, value, "e2e.test").
QString EndToEndTest::result(const QString &name)
{
    const QString cookieFile = m_home->filePath("Corvanix/cache/cache.dat");
    for (const QNetworkCookie &cookie : QxCookieRules::readCookieFile(cookieFile)) {
        if (QString::fromLatin1(cookie.name()) == name)
            return QString::fromLatin1(cookie.value());
    }
    return QStringLiteral("<missing>");
}

void EndToEndTest::builtInAppOpensThePageGiven()
{
    // Nothing but the runtime lies beside the program: the page can only have been opened by the
    // built-in app.
    QCOMPARE(QDir(m_app->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), 5);
    const QString script
        = QStringLiteral("var args = Corvanix.appliction.getArguments();\n"
                         "CorvanixMe.setCookie('args', args.slice(1).join('|'), 'e2e.test');\n"
                         "CorvanixMe.setCookie('shown', String(CorvanixMe.isVisible()), 'e2e.test');\n"
                         "CorvanixMe.setCookie('size', innerWidth + 'x' + innerHeight, 'e2e.test');\n"
                         "CorvanixMe.setCookie('history', String(history.length), 'e2e.test');\n"
                         "setTimeout(function () { CorvanixMe.close(); }, 10);");
    QCOMPARE(runApp(script, {"two words", "-nosystem"}), 0);
    QCOMPARE(result("args"), QStringLiteral("page.html|two words|-nosystem"));
    QCOMPARE(result("shown"), QStringLiteral("true"));
    // The window the built-in application makes for such a page: setDialogWH(1024, 720).
    QCOMPARE(result("size"), QStringLiteral("1025x721"));
    // The page is the window's first document, not one the start page navigated to.
    QCOMPARE(result("history"), QStringLiteral("1"));
}

void EndToEndTest::pageSeesItsObjectsAndCookiesSurviveRestart()
{
    const QString first = QStringLiteral(
        "var me = window.CorvanixMe, app = window.Corvanix;\n"
        "var facts = [typeof app, typeof me, app.dialogs.count(), app.dialogs.get('_QxMainWindow') === me,\n"
        "             me.getWindowKey() === '', location.protocol].join(',');\n"
        "me.setCookie('facts', facts, 'e2e.test');\n"
        "me.setCookie('visits', '1', 'e2e.test');\n"
        "setTimeout(function () { me.close(); }, 10);");
    QCOMPARE(runApp(first), 0);
    QCOMPARE(result("facts"), QStringLiteral("object,object,1,true,true,file:"));

    const QString second
        = QStringLiteral("var me = window.CorvanixMe;\n"
                         "var visits = parseInt(me.getCookie('visits', 'e2e.test') || '0', 10);\n"
                         "me.setCookie('visits', String(visits + 1), 'e2e.test');\n"
                         "setTimeout(function () { me.close(); }, 10);");
    QCOMPARE(runApp(second), 0);
    QCOMPARE(result("visits"), QStringLiteral("2"));
}

void EndToEndTest::closingMainWindowEndsProgram()
{
    // The main window refuses the first close; the second window is open when the main one goes.
    const QString script
        = QStringLiteral("var me = window.CorvanixMe, asked = 0;\n"
                         "me.onClose.connect(function (s, e) { asked++; e.exit(asked > 1);"
                         "  me.setCookie('asked', String(asked), 'e2e.test'); });\n"
                         "var second = Corvanix.dialogs.add('second', 'http://127.0.0.1:9/');\n"
                         "second.show(); me.show();\n"
                         "setTimeout(function () { me.close(); }, 50);\n"
                         "setTimeout(function () { me.close(); }, 200);");
    QCOMPARE(runApp(script), 0);
    QCOMPARE(result("asked"), QStringLiteral("2"));
}

void EndToEndTest::hiddenMainWindowKeepsProgramRunning_data()
{
    // Run with the main window hidden; each calls done() once the window, box or chooser is gone.
    QTest::addColumn<QString>("action");
    // Escape goes to the box or chooser the action leaves on the screen.
    QTest::addColumn<bool>("dismiss");
    QTest::addColumn<QString>("expected"); // what done() was given
    QTest::newRow("second window closed")
        << "var w = Corvanix.dialogs.add('second', 'about:blank'); w.show();\n"
           "setTimeout(function () { w.close(); done(); }, 300);"
        << false << "undefined";
    QTest::newRow("second window removed")
        << "var w = Corvanix.dialogs.add('second', 'about:blank'); w.show();\n"
           "setTimeout(function () { done(Corvanix.dialogs.remove('second')); }, 300);"
        << false << "true";
    QTest::newRow("never shown window removed")
        << "Corvanix.dialogs.add('never', 'about:blank'); done(Corvanix.dialogs.remove('never'));" << false
        << "true";
    QTest::newRow("file chooser cancelled")
        << "done(Corvanix.dialogs.getOpenFileName('/', 'Open', 'All (*)'));" << true << "";
    QTest::newRow("folder chooser cancelled")
        << "done(Corvanix.dialogs.getExistingDirectory('/', 'Folder'));" << true << "";
    QTest::newRow("message box closed") << "alert('hello'); done();" << true << "undefined";
    // The main window's close still ends the program, with a hidden window of the app left.
    QTest::newRow("hidden second window left")
        << "Corvanix.dialogs.add('kept', 'about:blank'); done(Corvanix.dialogs.count());" << false << "2";
}

void EndToEndTest::hiddenMainWindowKeepsProgramRunning()
{
    QFETCH(QString, action);
    QFETCH(bool, dismiss);
    QFETCH(QString, expected);
    PeerProcess trayer;
    QVERIFY(trayer.start("trayer",
        {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--heighttype",
            "pixel", "--height", "24", "--SetDockType", "true", "--transparent", "false"}));
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 15000);
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::darkGreen);

    // A tray application: the tray brings the hidden main window back, which then closes itself.
    QProcess program;
    QVERIFY(startApp(program,
        QStringLiteral("var me = window.CorvanixMe;\n"
                       "function done(result) { me.setCookie('acted', 'r:' + result, 'e2e.test'); }\n"
                       "me.onTrayIconTrigger.connect(function () {\n"
                       "  me.show(); me.setCookie('shown', String(me.isVisible()), 'e2e.test');\n"
                       "  setTimeout(function () { me.close(); }, 300);\n"
                       "});\n"
                       "me.setTrayBase64Icon('%1'); me.setTrayVisible(true);\n"
                       "me.setDialogWH(211, 157); me.show();\n"
                       "setTimeout(function () { me.hide(); me.setCookie('hidden', '1', 'e2e.test');\n"
                       "%2\n}, 200);")
            .arg(QxBase64Image::encodePng(icon), action)));

    QDeadlineTimer deadline(60000);
    if (dismiss) {
        // The box or chooser: the window of the program on the screen that is neither the tray
        // icon nor the main window (212 x 158, hidden by now).
        QVERIFY(QTest::qWaitFor([this]() { return result("hidden") == "1"; }, 60000));
        QString box;
        while (box.isEmpty() && !deadline.hasExpired() && program.state() == QProcess::Running) {
            QList<QString> ids;
            const QList<QRect> places = visibleWindowsOf(program.processId(), &ids);
            for (int i = 0; i < places.size(); ++i) {
                if (places.at(i).width() > 32 && places.at(i).size() != QSize(212, 158))
                    box = ids.at(i);
            }
            QTest::qWait(100);
        }
        QVERIFY(!box.isEmpty());
        // Focused, then a plain key press: "key --window" asks about the window between press and
        // release, fails once the box has gone at the press, and leaves Escape held down.
        xdotool({"windowfocus", "--sync", box});
        xdotool({"key", "Escape"});
    }
    QVERIFY(QTest::qWaitFor([this]() { return result("acted") != "<missing>"; }, 60000));
    QCOMPARE(result("acted"), "r:" + expected);
    QTest::qWait(1000); // an ending program would have gone by now
    QCOMPARE(program.state(), QProcess::Running);

    // The tray still answers: a click on its icon shows the main window again.
    QRect place;
    while (place.isEmpty() && !deadline.hasExpired()) {
        for (const QRect &window : visibleWindowsOf(program.processId())) {
            if (window.width() <= 32 && window.height() <= 32)
                place = window;
        }
        QTest::qWait(100);
    }
    QVERIFY(!place.isEmpty());
    xdotool({"mousemove", QString::number(place.center().x()), QString::number(place.center().y())});
    xdotool({"click", "1"});
    QVERIFY(QTest::qWaitFor([this]() { return result("shown") != "<missing>"; }, 30000));
    QCOMPARE(result("shown"), QStringLiteral("true"));
    // Its close ends the program, whatever other window is left.
    QVERIFY(QTest::qWaitFor([&program]() { return program.state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void EndToEndTest::executeAppWaitsForTheInstance()
{
    // The started instance shows the same page; the cookie file tells the two apart.
    const QString script
        = QStringLiteral("var me = window.CorvanixMe;\n"
                         "if (me.getCookie('role', 'e2e.test') === 'parent') {\n"
                         "  me.setCookie('child', 'ran', 'e2e.test');\n"
                         "  setTimeout(function () { me.close(); }, 10);\n"
                         "} else {\n"
                         "  me.setCookie('role', 'parent', 'e2e.test');\n"
                         "  var ticks = 0; var timer = setInterval(function () { ticks++; }, 10);\n"
                         "  var code = Corvanix.executeApp('page.html');\n"
                         "  clearInterval(timer);\n"
                         "  me.initCookies();\n"
                         "  me.setCookie('executed', [code, me.getCookie('child', 'e2e.test'), ticks > "
                         "0].join(','), 'e2e.test');\n"
                         "  me.setCookie('role', 'done', 'e2e.test');\n"
                         "  setTimeout(function () { me.close(); }, 10);\n"
                         "}");
    QCOMPARE(runApp(script, {}, 120000), 0);
    QCOMPARE(result("executed"), QStringLiteral("0,ran,true"));
}

void EndToEndTest::copyDataBetweenProcesses()
{
    PageFixture receiver;
    QVERIFY(receiver.loadHtml("<script>window.got = []; CorvanixMe.onCopyDataWinProc.connect("
                              "function (s, data) { got.push(data); });</script>"));
    receiver.view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(receiver.view()));
    QProcess program;
    QVERIFY(startApp(program,
        "var target = parseInt(Corvanix.appliction.getArguments()[2], 10);\n"
        "Corvanix.appliction.sendCopyData(target, 'from another process');\n"
        "Corvanix.appliction.sendCopyData(target, 'second');\n"
        "setTimeout(function () { CorvanixMe.close(); }, 10);",
        {QString::number(receiver.view()->winId())}));
    QVERIFY(receiver.waitFor("got.length === 2", 30000));
    QCOMPARE(receiver.js("got.join('|')").toString(), QStringLiteral("from another process|second"));
    QVERIFY(QTest::qWaitFor([&program]() { return program.state() == QProcess::NotRunning; }, 20000));
    QCOMPARE(program.exitCode(), 0);
}

void EndToEndTest::watchdogQuitsWhenRegisteredWindowDies()
{
    auto *window = new QWidget;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QProcess program;
    QVERIFY(startApp(program,
        "Corvanix.appliction.setMainHandle(parseInt(Corvanix.appliction.getArguments()[2], 10));\n"
        "CorvanixMe.setCookie('registered', String(Corvanix.appliction.getMainHandle()), 'e2e.test');",
        {QString::number(window->winId())}));
    QVERIFY(QTest::qWaitFor(
        [this, window]() { return result("registered") == QString::number(window->winId()); }, 30000));
    QTest::qWait(1200); // the watchdog has checked a live window twice
    QCOMPARE(program.state(), QProcess::Running);
    delete window;
    QVERIFY(QTest::qWaitFor([&program]() { return program.state() == QProcess::NotRunning; }, 10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

bool EndToEndTest::installNestView()
{
    return QDir(m_app->path()).mkpath("plugins")
        && QFile::copy(
            cvxtest::binDir() + "/plugins/libqnestview.so", m_app->filePath("plugins/libqnestview.so"));
}

void EndToEndTest::nestedViewCookiesSurviveRestart()
{
    QVERIFY(installNestView());
    // The page embeds a nested view, waits for its widget, and works on the view's own cookie file.
    const QString embed
        = QStringLiteral("var me = window.CorvanixMe;\n"
                         "var v = document.createElement('embed');\n"
                         "v.type = 'application/x-corvanix-webkit2'; v.width = 200; v.height = 100;\n"
                         "document.body.appendChild(v);\n"
                         "var tries = 0;\n"
                         "function ready(then) { if (typeof v.setCookiePath === 'function') then();\n"
                         "  else if (++tries < 200) setTimeout(function () { ready(then); }, 25);\n"
                         "  else { me.setCookie('nested', 'no view', 'e2e.test'); me.close(); } }\n");
    const QString first = embed
        + QStringLiteral("ready(function () { v.setCookiePath('%1');\n"
                         "  v.setCookie('session', 'kept', 'nested.test');\n"
                         "  me.setCookie('nested', v.getCookie('session', 'nested.test'), 'e2e.test');\n"
                         "  setTimeout(function () { me.close(); }, 10); });")
              .arg(m_home->filePath("nested.dat"));
    QCOMPARE(runApp(first), 0);
    QCOMPARE(result("nested"), QStringLiteral("kept"));

    const QString second = embed
        + QStringLiteral(
            "ready(function () { var before = v.getCookie('session', 'nested.test');\n"
            "  v.setCookiePath('%1');\n"
            "  me.setCookie('nested', before + '|' + v.getCookie('session', 'nested.test'), 'e2e.test');\n"
            "  setTimeout(function () { me.close(); }, 10); });")
              .arg(m_home->filePath("nested.dat"));
    QCOMPARE(runApp(second), 0);
    QCOMPARE(result("nested"), QStringLiteral("|kept"));
}

void EndToEndTest::webPagesGetNoObjectsUnlessTrusted_data()
{
    QTest::addColumn<QString>("startWith");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QString>("expected");
    // A web frame of a local page sends the whole window to a web page of its own.
    QTest::newRow("frame takes over the window") << "page" << false << "undefined,undefined";
    QTest::newRow("origin trusted by the app") << "page" << true << "object,object";
    // A web address given on the command line is the user's choice.
    QTest::newRow("address on the command line") << "url" << false << "object,object";
}

void EndToEndTest::webPagesGetNoObjectsUnlessTrusted()
{
    QFETCH(QString, startWith);
    QFETCH(bool, granted);
    QFETCH(QString, expected);
    QTemporaryDir web;
    PeerProcess server;
    QVERIFY(server.start("python3", {cvxtest::supportDir() + "/web_server.py", web.path()}, "listening"));
    const QString origin = QStringLiteral("http://127.0.0.1:") + server.readyLine().section(' ', 1);
    // The page that ends up in the window reports what it sees to the server.
    QVERIFY(writeText(web.filePath("web.html"),
        "<html><body><script>new Image().src = '/report?seen=' + [typeof window.Corvanix,"
        " typeof window.CorvanixMe].join(',');</script></body></html>"));
    QVERIFY(writeText(web.filePath("frame.html"),
        QStringLiteral("<script>top.location = '%1/web.html';</script>").arg(origin)));

    QProcess program;
    prepare(program);
    if (startWith == "page") {
        QVERIFY(writeText(m_home->filePath("page.html"),
            QStringLiteral("<html><body><script>\n%1\n"
                           "var frame = document.createElement('iframe');\n"
                           "frame.src = '%2/frame.html'; document.body.appendChild(frame);\n"
                           "</script></body></html>")
                .arg(granted ? QStringLiteral("CorvanixMe.trustOrigin('%1');").arg(origin) : QString(),
                    origin)));
        program.start(m_app->filePath("Corvanix"), {"page.html"});
    } else {
        program.start(m_app->filePath("Corvanix"), {origin + "/web.html"});
    }
    QVERIFY(program.waitForStarted());

    QString report;
    QDeadlineTimer deadline(60000);
    while (report.isEmpty() && !deadline.hasExpired()) {
        QTest::qWait(200);
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(origin + "/log")));
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(5000);
        for (const QString &line : QString::fromUtf8(reply->readAll()).split('\n')) {
            if (line.startsWith("GET /report?seen="))
                report = line.section('=', 1).section(' ', 0, 0);
        }
        delete reply;
    }
    program.kill();
    program.waitForFinished();
    QCOMPARE(report, expected);
    const QByteArray errors = program.readAllStandardError();
    QCOMPARE(errors.count("is not a trusted origin"), expected.startsWith("undefined") ? 1 : 0);
}

void EndToEndTest::hostileTopPageReachesNoLocalPageNorPlugin()
{
    QVERIFY(installNestView());
    QTemporaryDir web;
    PeerProcess server;
    QVERIFY(server.start("python3", {cvxtest::supportDir() + "/web_server.py", web.path()}, "listening"));
    const QString origin = QStringLiteral("http://127.0.0.1:") + server.readyLine().section(' ', 1);
    const QString local = QUrl::fromLocalFile(m_home->filePath("local.html")).toString();
    // A web frame of the application's page takes over the window; the web page then embeds a
    // nested view and, after making a srcdoc frame, sends the window to a local page.
    QVERIFY(writeText(web.filePath("frame.html"),
        QStringLiteral("<script>top.location = '%1/hostile.html';</script>").arg(origin)));
    QVERIFY(writeText(web.filePath("hostile.html"),
        QStringLiteral(
            "<html><body><script>\n"
            "var e = document.createElement('embed'); e.type = 'application/x-corvanix-webkit2';\n"
            "document.body.appendChild(e);\n"
            "var f = document.createElement('iframe'); f.srcdoc = '<p>x</p>'; document.body.appendChild(f);\n"
            "setTimeout(function () {\n"
            "  new Image().src = '/report?embed=' + typeof e.setCookiePath;\n"
            "  location.href = '%1'; }, 500);\n"
            "</script></body></html>")
            .arg(local)));
    QVERIFY(writeText(m_home->filePath("local.html"),
        QStringLiteral("<script>new Image().src = '%1/report?local=' + typeof window.Corvanix;</script>")
            .arg(origin)));
    QVERIFY(writeText(m_home->filePath("page.html"),
        QStringLiteral("<html><body><iframe src='%1/frame.html'></iframe></body></html>").arg(origin)));
    QProcess program;
    prepare(program);
    program.start(m_app->filePath("Corvanix"), {"page.html"});
    QVERIFY(program.waitForStarted());

    const auto serverLog = [&origin]() {
        QNetworkAccessManager network;
        QScopedPointer<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(origin + "/log"))));
        QSignalSpy done(reply.data(), &QNetworkReply::finished);
        done.wait(5000);
        return QString::fromUtf8(reply->readAll());
    };
    QString log;
    QDeadlineTimer deadline(60000);
    while (!log.contains("/report?embed=") && !deadline.hasExpired()) {
        QTest::qWait(200);
        log = serverLog();
    }
    QTest::qWait(2000); // bounded: the local page, had it loaded, reports at once
    log = serverLog();
    program.kill();
    program.waitForFinished();
    QVERIFY2(log.contains("/report?embed=undefined"), qPrintable(log));
    QVERIFY2(!log.contains("/report?local="), qPrintable(log));
    QVERIFY(program.readAllStandardError().contains("may not open file: documents"));
}

void EndToEndTest::hubHearsOnlyTrustedPeersOfItsUser()
{
    // The page runs the hub, records what it hears and answers each message; "done" ends it.
    const quint16 port = PeerProcess::freePort();
    QProcess program;
    QVERIFY(startApp(program,
        "var me = window.CorvanixMe, heard = [];\n"
        "var hub = Corvanix.appliction.websocket(parseInt(Corvanix.appliction.getArguments()[2], 10));\n"
        "me.setCookie('listening', String(!!hub), 'e2e.test');\n"
        "hub.onRecv.connect(function (text) {\n"
        "  heard.push(text); me.setCookie('heard', heard.join('|'), 'e2e.test');\n"
        "  hub.send('page got ' + text);\n"
        "  if (text === 'done') setTimeout(function () { me.close(); }, 10);\n"
        "});",
        {QString::number(port)}));
    QVERIFY(QTest::qWaitFor([this]() { return result("listening") != "<missing>"; }, 60000));
    QCOMPARE(result("listening"), QStringLiteral("true"));

    // Pages of other sites, as a browser connects for them: refused in the handshake.
    WebSocketClients clients;
    QVERIFY(clients.start());
    for (const QString &origin : {QStringLiteral("http://evil.example"), QStringLiteral("null")}) {
        clients.command(QStringLiteral("openfrom site %1 %2").arg(port).arg(origin));
        QCOMPARE(clients.waitFor([](const QJsonObject &e) { return e.value("name") == "site"; })
                     .value("event")
                     .toString(),
            QStringLiteral("error"));
    }
    // Processes of another user: dropped once connected, before anything they send is read.
    QStringList others;
    WebSocketClients otherUser;
    if (geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        QVERIFY(otherUser.start({QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
            QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")}));
        for (const QString &host : {QStringLiteral("127.0.0.1"), QStringLiteral("::1")}) {
            const QString name = QStringLiteral("other") + QString::number(others.size());
            others.append(name);
            otherUser.command(QStringLiteral("open %1 %2 %3").arg(name).arg(port).arg(host));
            otherUser.command(QStringLiteral("send %1 from another user").arg(name));
        }
        for (const QString &name : others) {
            const QJsonObject end = otherUser.waitFor([&](const QJsonObject &e) {
                return e.value("name") == name
                    && (e.value("event") == "closed" || e.value("event") == "error");
            });
            QVERIFY2(!end.isEmpty(), qPrintable(name));
        }
    } else {
        qInfo("not root or no setpriv: the clients of another user are left out");
    }

    // A program of this user gets through, before and after the refused ones.
    clients.command(QStringLiteral("open mine %1").arg(port));
    QVERIFY(!clients.waitFor("open", "mine").isEmpty());
    clients.command(QStringLiteral("send mine hello"));
    QCOMPARE(clients.waitFor("message", "mine").value("data").toString(), QStringLiteral("page got hello"));
    clients.command(QStringLiteral("send mine done"));
    QVERIFY(QTest::qWaitFor([&program]() { return program.state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(result("heard"), QStringLiteral("hello|done"));
    for (const QString &name : others)
        QVERIFY(otherUser.messages(name).isEmpty());
}

void EndToEndTest::webStorageIsPrivate()
{
    // An earlier version's folder, named with a trailing backslash, holds a database already.
    const QString storage = m_home->filePath("Corvanix/Storage");
    QVERIFY(QDir().mkpath(storage + '\\'));
    {
        QFile old(storage + "\\/Databases.db");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier");
    }
    // The page keeps data in both kinds of web storage, then the program starts once more.
    const QString script = QStringLiteral(
        "localStorage.setItem('k', 'v');\n"
        "var db = openDatabase('notes', '1.0', 'notes', 100000);\n"
        "db.transaction(function (t) { t.executeSql('CREATE TABLE IF NOT EXISTS n (text)');\n"
        "  t.executeSql('INSERT INTO n VALUES (?)', ['private']); },\n"
        "  function () { CorvanixMe.close(); }, function () { setTimeout(function () { CorvanixMe.close(); "
        "}, 50); });");
    QCOMPARE(runApp(script), 0);
    QCOMPARE(runApp("setTimeout(function () { CorvanixMe.close(); }, 10);"), 0);
    QVERIFY(!QFileInfo::exists(storage + '\\'));
    QVERIFY(QFileInfo(storage).isDir());
    QStringList seen;
    QDirIterator entries(
        storage, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        seen << entry.fileName();
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
            | QFileDevice::ExeOther;
        QVERIFY2(!(entry.permissions() & others), qPrintable(entry.filePath()));
    }
    QVERIFY2(!(QFileInfo(storage).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther)),
        qPrintable(storage));
    // The earlier folder's database came along; the page's own databases are there.
    QVERIFY2(seen.contains("Databases.db") && seen.size() > 2, qPrintable(seen.join(' ')));
}

void EndToEndTest::killedWritesLeaveOldOrNewFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("write");
    // "T" is the target path, "v" the text of this round ("a..." or "b..."), "i" the round.
    QTest::newRow("cookie file") << "Corvanix/cache/cache.dat"
                                 << ""
                                 << "CorvanixMe.setCookie('big', v.substr(0, 200000), 'e2e.test');";
    QTest::newRow("write") << "out/text.txt"
                           << ""
                           << "Corvanix.file.write(T, v);";
    QTest::newRow("writeData") << "out/data.dat"
                               << ""
                               << "Corvanix.file.writeData(T, v);";
    QTest::newRow("writeBinary") << "out/binary.bin"
                                 << ""
                                 << "Corvanix.file.writeBinary(T, v);";
    QTest::newRow("fromBase64") << "out/decoded.bin"
                                << "var A64 = btoa(A), B64 = btoa(B);"
                                << "Corvanix.file.fromBase64(i % 2 ? A64 : B64, T);";
    QTest::newRow("workbook save") << "out/book.xlsx"
                                   << "var book = Corvanix.excel.createBook();"
                                      "for (var r = 2; r < 4000; ++r) book.write(r, 1, 'row ' + r);"
                                   << "book.write(1, 1, v.substr(0, 1000)); book.saveAs(T);";
    QTest::newRow("download") << "out/download.bin"
                              << "var client = Corvanix.http.createClient();"
                              << "client.download(WEB + (i % 2 ? '/a.bin' : '/b.bin'), T);";
}

void EndToEndTest::killedWritesLeaveOldOrNewFile()
{
    QFETCH(QString, target);
    QFETCH(QString, prepare);
    QFETCH(QString, write);
    const int size = 2 * 1024 * 1024;
    const QByteArray a(size, 'a');
    const QByteArray b(size, 'b');
    QTemporaryDir web;
    for (const auto &file :
        {std::make_pair(QStringLiteral("a.bin"), a), std::make_pair(QStringLiteral("b.bin"), b)}) {
        QFile out(web.filePath(file.first));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.second);
    }
    PeerProcess server;
    QVERIFY(server.start("python3", {cvxtest::supportDir() + "/web_server.py", web.path()}, "listening"));
    QVERIFY(QDir(m_home->path()).mkpath("out"));
    const QString path = m_home->filePath(target);
    const QString head = QStringLiteral("var T = '%1', WEB = 'http://127.0.0.1:%2';\n"
                                        "var A = Array(%3 + 1).join('a'), B = Array(%3 + 1).join('b');\n")
                             .arg(path, server.readyLine().section(' ', 1))
                             .arg(size)
        + prepare + "\n";

    // Whatever was complete before the kill: one of the two contents, never a mix or a part.
    const auto isComplete = [&]() -> bool {
        if (target.endsWith("cache.dat")) {
            const QString value = result("big");
            return value == QString(200000, 'a') || value == QString(200000, 'b');
        }
        if (target.endsWith(".xlsx")) {
            const QString value = CvxXlsx::Document(path).read(1, 1).toString();
            return value == QString(1000, 'a') || value == QString(1000, 'b');
        }
        if (target.endsWith(".dat")) {
            const QVariant value = QxFile().readData(path);
            return value == QVariant(QString(a)) || value == QVariant(QString(b));
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        const QByteArray end = target.endsWith(".txt") ? "\n" : "";
        return bytes == a + end || bytes == b + end;
    };

    const int rounds = qEnvironmentVariableIntValue("CVX_KILL_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("CVX_KILL_ROUNDS")
        : 3;
    for (int round = 0; round < rounds; ++round) {
        QProcess program;
        QVERIFY(startApp(program,
            head + "var i = 0; (function step() { var v = i % 2 ? A : B; " + write
                + " ++i; setTimeout(step, 0); })();"));
        // Killed once the first write is in, somewhere within the following writes.
        QDeadlineTimer deadline(60000);
        while (!QFileInfo::exists(path) && !deadline.hasExpired())
            QTest::qWait(20);
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QTest::qWait(int(QRandomGenerator::global()->bounded(20, 600)));
        program.kill();
        QVERIFY(program.waitForFinished());
        QVERIFY2(isComplete(), qPrintable(QStringLiteral("round %1").arg(round)));
    }

    // The next successful write leaves no temporaries of the killed ones.
    QCOMPARE(runApp(head + "var i = 0, v = A; " + write + " CorvanixMe.close();"), 0);
    QVERIFY(isComplete());
    const QFileInfo info(path);
    const QStringList left
        = info.dir().entryList({"." + info.fileName() + ".*"}, QDir::Files | QDir::Hidden | QDir::System);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
}

QTEST_MAIN(EndToEndTest)
#include "tst_e2e.moc"
