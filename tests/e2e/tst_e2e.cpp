// End to end: the real Corvanix program, copied alone into a folder, started with the page of a small
// application as its argument (its built-in start page opens such a page). The page acts through the
// script API and leaves its results in the cookie file, which the test reads after the program ended.

#include "pagefixture.h"
#include "peerprocess.h"
#include "windows/qxcookierules.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

class EndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void builtInAppOpensThePageGiven();
    void pageSeesItsObjectsAndCookiesSurviveRestart();
    void closingMainWindowEndsProgram();
    void executeAppWaitsForTheInstance();
    void copyDataBetweenProcesses();
    void watchdogQuitsWhenRegisteredWindowDies();
    void nestedViewCookiesSurviveRestart();

private:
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
    for (const QString &file : {QStringLiteral("Corvanix"), QStringLiteral("libcvx.so")})
        QVERIFY(QFile::copy(cvxtest::binDir() + '/' + file, m_app->filePath(file)));
    QFile::setPermissions(m_app->filePath("Corvanix"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

bool EndToEndTest::startApp(QProcess &program, const QString &script, const QStringList &arguments)
{
    QFile page(m_home->filePath("page.html"));
    if (!page.open(QIODevice::WriteOnly))
        return false;
    page.write("<html><body><script>\n" + script.toUtf8() + "\n</script></body></html>");
    page.close();
    program.setWorkingDirectory(m_home->path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", m_home->path());
    program.setProcessEnvironment(environment);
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
    // Nothing lies beside the program: the page can only have been opened by the built-in app.
    QCOMPARE(QDir(m_app->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    const QString script
        = QStringLiteral("var args = Corvanix.appliction.getArguments();\n"
                         "CorvanixMe.setCookie('args', args.slice(1).join('|'), 'e2e.test');\n"
                         "CorvanixMe.setCookie('shown', String(CorvanixMe.isVisible()), 'e2e.test');\n"
                         "setTimeout(function () { CorvanixMe.close(); }, 10);");
    QCOMPARE(runApp(script, {"two words", "-nosystem"}), 0);
    QCOMPARE(result("args"), QStringLiteral("page.html|two words|-nosystem"));
    QCOMPARE(result("shown"), QStringLiteral("true"));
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

QTEST_MAIN(EndToEndTest)
#include "tst_e2e.moc"
