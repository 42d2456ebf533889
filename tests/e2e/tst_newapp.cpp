// An application made from the template as its author makes it: scripts/new-app, npm install
// (esbuild and TypeScript from the npm registry: this test needs the network, and skips only when
// the registry cannot be reached), npm run build, the built app run in the real program and used
// with the keyboard, its picture checked, then npm run package and the package started.

#include "peerprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class NewAppTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void templateBuildsRunsAndPackages();

private:
    QString m_npm;
};

namespace {
struct Result
{
    int code = -1;
    QString output;
};

Result run(const QString &program, const QStringList &arguments, const QString &directory,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(), int timeoutMs = 300000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(directory);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    Result result;
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// Starts the program on a page (or its packed app) and waits for the app's "ready" line.
bool startApp(QProcess &app, const QString &program, const QStringList &arguments, const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", home);
    environment.remove("CORVANIX_CONSOLE");
    app.setProcessEnvironment(environment);
    app.start(program, arguments);
    QByteArray seen;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000 && app.state() != QProcess::NotRunning) {
        app.waitForReadyRead(100);
        seen += app.readAllStandardError();
        if (seen.contains("log: ready {\"notes\":"))
            return true;
    }
    qWarning("no ready line; standard error:\n%s", seen.constData());
    return false;
}

void stopApp(QProcess &app)
{
    app.terminate();
    if (!app.waitForFinished(5000)) {
        app.kill();
        app.waitForFinished();
    }
}
} // namespace

void NewAppTest::initTestCase()
{
    m_npm = QStandardPaths::findExecutable("npm");
    if (m_npm.isEmpty())
        QSKIP("npm is not installed (scripts/install-deps all installs it)");
    // The one reason to skip: no way to the npm registry from here.
    const Result ping
        = run(m_npm, {"ping"}, QDir::tempPath(), QProcessEnvironment::systemEnvironment(), 30000);
    if (ping.code != 0)
        QSKIP(qPrintable(
            "this test needs the npm registry, which cannot be reached: " + ping.output.trimmed()));
}

void NewAppTest::templateBuildsRunsAndPackages()
{
    QTemporaryDir work;
    QTemporaryDir home;
    const QString project = work.filePath("notes");
    QElapsedTimer timer;

    timer.start();
    Result made = run(cvxtest::sourceDir() + "/scripts/new-app", {project, "Notes"}, work.path());
    QVERIFY2(made.code == 0, qPrintable(made.output));
    // A second call must not overwrite the project.
    QVERIFY(run(cvxtest::sourceDir() + "/scripts/new-app", {project}, work.path()).code != 0);
    qInfo("scripts/new-app   %5.1f s", timer.restart() / 1000.0);

    // npm keeps what it fetched in its own cache: later runs install from there.
    const Result installed = run(m_npm, {"install", "--no-audit", "--no-fund", "--prefer-offline"}, project);
    QVERIFY2(installed.code == 0, qPrintable(installed.output));
    qInfo("npm install       %5.1f s", timer.restart() / 1000.0);

    const Result built = run(m_npm, {"run", "build"}, project);
    QVERIFY2(built.code == 0, qPrintable(built.output));
    qInfo("npm run build     %5.1f s", timer.restart() / 1000.0);
    QFile bundle(project + "/dist/main.js");
    QVERIFY(bundle.open(QIODevice::ReadOnly));
    const QByteArray script = bundle.readAll();
    // Lowered for the engine: no async functions left, the fetch polyfill bundled in.
    QVERIFY(!script.contains("async function") && !script.contains("await "));
    QVERIFY(script.contains("XMLHttpRequest"));
    QVERIFY(QFileInfo::exists(project + "/dist/main.html"));
    QVERIFY(QFileInfo::exists(project + "/dist/app.json"));

    // A type error stops the build.
    QFile source(project + "/src/main.ts");
    QVERIFY(source.open(QIODevice::ReadWrite));
    const QByteArray original = source.readAll();
    source.write("\nCorvanixMe.setDialogWH('wide');\n");
    source.close();
    QVERIFY(run(m_npm, {"run", "build"}, project).code != 0);
    QVERIFY(source.open(QIODevice::WriteOnly | QIODevice::Truncate));
    source.write(original);
    source.close();
    QCOMPARE(run(m_npm, {"run", "build"}, project).code, 0);

    // The app in the real program: loaded (fetch and async code ran), a note typed and saved.
    QProcess app;
    QVERIFY(startApp(app, cvxtest::binDir() + "/Corvanix", {project + "/dist/main.html"}, home.path()));
    const QString window
        = run("xdotool", {"search", "--sync", "--onlyvisible", "--pid", QString::number(app.processId())},
            work.path(), QProcessEnvironment::systemEnvironment(), 15000)
              .output.section('\n', 0, 0)
              .trimmed();
    QVERIFY(!window.isEmpty());
    const QString shell = run("xdotool", {"getwindowgeometry", "--shell", window}, work.path()).output;
    const auto value
        = [&](const char *name) { return shell.section(QString(name) + "=", 1).section('\n', 0, 0).toInt(); };
    const QRect geometry(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    // (A border pixel may be counted in.)
    QVERIFY(qAbs(geometry.width() - 720) <= 2 && qAbs(geometry.height() - 480) <= 2);
    // The note field, below the welcome line.
    const QPoint field = geometry.topLeft() + QPoint(370, 117);
    QCOMPARE(
        run("xdotool",
            {"mousemove", "--sync", QString::number(field.x()), QString::number(field.y()), "click", "1"},
            work.path())
            .code,
        0);
    QCOMPARE(run("xdotool", {"type", "--delay", "15", "Buy milk"}, work.path()).code, 0);
    QCOMPARE(run("xdotool", {"key", "Return"}, work.path()).code, 0);
    const QString notes = home.filePath("Corvanix/notes.json");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(notes), 5000);
    QFile saved(notes);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("\"text\":\"Buy milk\""));

    QTest::qWait(300);
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, geometry.x(), geometry.y(), geometry.width(), geometry.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    int dark = 0, black = 0, light = 0;
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2) {
            const int grey = qGray(shot.pixel(x, y));
            dark += grey < 110;
            black += grey < 16;
            light += grey > 200;
        }
    }
    const int sampled = shot.width() * shot.height() / 4;
    QVERIFY2(light > sampled / 2 && black < sampled / 20 && dark > sampled / 500,
        qPrintable(
            QString("light %1, black %2, dark %3 of %4").arg(light).arg(black).arg(dark).arg(sampled)));
    stopApp(app);
    qInfo("run and use       %5.1f s", timer.restart() / 1000.0);

    // npm run package, the package unpacked and started as installed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Beside this build, at the same depth below the sources, so that the compiler cache's paths
    // relative to the build folder match and its objects serve this build too.
    const QString buildDir = QFileInfo(cvxtest::binDir()).absolutePath();
    environment.insert("CVX_PACKAGE_BUILD_DIR", buildDir + "-newapp-package");
    for (const char *name : {"CVX_APP_NAME", "CVX_APP_VERSION", "CVX_APP_SUMMARY", "CVX_APP_MAINTAINER",
             "CVX_APP_ICON", "CVX_APP_BROWSER_WIDGET"})
        environment.remove(name);
    const Result packaged = run(m_npm, {"run", "package"}, project, environment, 1500000);
    QVERIFY2(packaged.code == 0, qPrintable(packaged.output));
    qInfo("npm run package   %5.1f s", timer.restart() / 1000.0);
    const QStringList debs = QDir(project + "/packages").entryList({"notes_0.1.0_*.deb"});
    QCOMPARE(debs.size(), 1);
    QTemporaryDir root;
    QCOMPARE(run("dpkg", {"-x", project + "/packages/" + debs.at(0), root.path()}, work.path()).code, 0);
    QProcess installed_app;
    QVERIFY(startApp(installed_app, root.filePath("usr/bin/Notes"), {}, home.path()));
    stopApp(installed_app);
    qInfo("unpack and start  %5.1f s", timer.restart() / 1000.0);
}

QTEST_MAIN(NewAppTest)
#include "tst_newapp.moc"
