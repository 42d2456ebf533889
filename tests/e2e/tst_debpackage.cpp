// The program as a user ships it: scripts/package run in a fresh clone of this repository on a
// small application, its Debian packages unpacked into a scratch root, and the program run from
// there. The clone has only what is committed; its build reuses the compiler cache of this one.

#include "peerprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The test object shares one clone and one application folder between both data rows; initTestCase
// builds them once and m_work owns the scratch directory that holds them both.
class PackageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void packagesInstallAndRun_data();
    void packagesInstallAndRun();

private:
    QScopedPointer<QTemporaryDir> m_work;
    QString m_clone;
    QString m_app;
};

namespace {
// Runs a program to its end and returns what it printed. On timeout it kills the process and waits
// again so the output can still be read. When exitCode is given, it gets -1 for a crash or a kill,
// since only a normal exit carries a real code.
QString run(const QString &program, const QStringList &arguments, const QString &directory = QString(),
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(), int timeoutMs = 240000,
    int *exitCode = nullptr, bool merged = true)
{
    QProcess process;
    // With merged off, standard error goes straight to the test's own log, so the returned text is
    // standard output alone; packagesInstallAndRun relies on that to parse the package paths.
    process.setProcessChannelMode(merged ? QProcess::MergedChannels : QProcess::ForwardedErrorChannel);
    process.setProcessEnvironment(environment);
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

// Succeeds only when the file opens and every byte is written; a short write counts as failure.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// dpkg-deb -f prints the value of one control field; trimming drops the trailing newline so the
// value compares exactly.
QString field(const QString &deb, const QString &name)
{
    return run("dpkg-deb", {"-f", deb, name}).trimmed();
}
} // namespace

void PackageTest::initTestCase()
{
    const QString source = cvxtest::sourceDir();
    // git clone needs a repository, so a plain source tree cannot be tested this way.
    if (!QFileInfo::exists(source + "/.git"))
        QSKIP("the sources are not a git checkout: no clone to package from");
    // Inside the build tree, so that compiler-cache paths relative to the tree match this build's.
    m_work.reset(new QTemporaryDir(QFileInfo(cvxtest::binDir()).absolutePath() + "/debpackage-XXXXXX"));
    QVERIFY(m_work->isValid());
    m_clone = m_work->filePath("clone");
    int code = 0;
    // The 120 s limit and the exit code are passed so that a failed clone reports git's own
    // messages through QVERIFY2.
    const QString cloned = run("git", {"clone", "--quiet", "--no-hardlinks", source, m_clone}, QString(),
        QProcessEnvironment::systemEnvironment(), 120000, &code);
    QVERIFY2(code == 0, qPrintable(cloned));

    // A small application with its manifest, outside the clone.
    m_app = m_work->filePath("notes");
    QVERIFY(QDir().mkpath(m_app));
    // The page logs its install path, writes a workbook cell and reads it back, then closes itself
    // after 100 ms so the installed program exits without help.
    QVERIFY(writeFile(m_app + "/main.html",
        "<html><body><h1>Notes</h1><script>\n"
        "console.log('installed in ' + Corvanix.path.getAppPath());\n"
        "var book = Corvanix.excel.createBook(); book.write(1, 1, 'kept');\n"
        "console.log('workbook module: ' + book.read(1, 1));\n"
        "setTimeout(function () { CorvanixMe.close(); }, 100);\n"
        "</script></body></html>\n"));
    // The manifest sets browserWidget to false, which is what the "manifest" row expects.
    QVERIFY(writeFile(m_app + "/app.json",
        "{ \"name\": \"Notes\", \"version\": \"1.2.0\", \"description\": \"Notes kept on this computer\",\n"
        "  \"maintainer\": \"Jane Doe <jane@example.org>\", \"browserWidget\": false }\n"));
}

void PackageTest::packagesInstallAndRun_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("widgetNeeded");
    QTest::newRow("manifest") << QStringList() << "1.2.0" << false;
    // Variables win over the manifest.
    QTest::newRow("variables") << QStringList {"CVX_APP_VERSION=2.0.1", "CVX_APP_BROWSER_WIDGET=ON"}
                               << "2.0.1" << true;
}

void PackageTest::packagesInstallAndRun()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, version);
    QFETCH(bool, widgetNeeded);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Variables inherited from the caller's shell are removed first, so only the row's own
    // settings reach scripts/package; a stray CVX_APP_VERSION would otherwise change the version
    // under test.
    for (const char *name : {"CVX_APP_NAME", "CVX_APP_VERSION", "CVX_APP_SUMMARY", "CVX_APP_MAINTAINER",
             "CVX_APP_ICON", "CVX_APP_BROWSER_WIDGET", "CVX_PACKAGE_BUILD_DIR"})
        env.remove(name);
    // section('=', 1) keeps everything after the first '=', so a value that itself contains '='
    // survives whole.
    for (const QString &setting : environment)
        env.insert(setting.section('=', 0, 0), setting.section('=', 1));

    QElapsedTimer timer;
    timer.start();
    int code = 0;
    const QString printed
        = run(m_clone + "/scripts/package", {m_app}, m_clone, env, 1500000, &code, /*merged=*/false);
    qInfo("scripts/package on a fresh clone: %.1f s", timer.elapsed() / 1000.0);
    QVERIFY2(code == 0, qPrintable(printed));
    // The script prints two paths: the application package first, then its browser-widget package.
    const QStringList debs = printed.trimmed().split('\n');
    QCOMPARE(debs.size(), 2);
    const QString deb = debs.at(0);
    const QString widget = debs.at(1);

    // The application's own settings, and no Qt WebEngine unless it embeds the browser widget.
    QCOMPARE(field(deb, "Package"), QString("notes"));
    QCOMPARE(field(deb, "Version"), version);
    QCOMPARE(field(deb, "Maintainer"), QString("Jane Doe <jane@example.org>"));
    QVERIFY2(field(deb, "Description").startsWith("Notes kept on this computer"),
        qPrintable(field(deb, "Description")));
    const QString depends = field(deb, "Depends");
    for (const char *needed : {"libqt5webkit5", "libqt5widgets5", "libcurl", "fonts-wqy-microhei"})
        QVERIFY2(depends.contains(needed), qPrintable(depends));
    QVERIFY2(!depends.contains("webengine"), qPrintable(depends));
    // With the widget switched on, the main package depends on the widget package at exactly this
    // version; with it off, the widget package is only suggested.
    QCOMPARE(depends.contains("notes-browser-widget (= " + version + ")"), widgetNeeded);
    QCOMPARE(field(deb, "Suggests").contains("notes-browser-widget"), !widgetNeeded);
    QCOMPARE(field(widget, "Package"), QString("notes-browser-widget"));
    const QString widgetDepends = field(widget, "Depends");
    QVERIFY2(widgetDepends.contains("libqt5webenginewidgets5"), qPrintable(widgetDepends));
    QVERIFY2(widgetDepends.contains("notes (= " + version + ")"), qPrintable(widgetDepends));

    QTemporaryDir root;
    QTemporaryDir home;
    // dpkg -x prints nothing on success, so empty merged output means the extraction worked. Both
    // packages go into one root, as an installation would.
    QCOMPARE(run("dpkg", {"-x", deb, root.path()}), QString());
    QCOMPARE(run("dpkg", {"-x", widget, root.path()}), QString());
    const QString program = root.filePath("usr/bin/Notes");
    QVERIFY(QFileInfo(program).isSymLink());
    for (const char *library : {"libcvx.so", "libcvxspreadsheet.so", "libcvxscript.so", "libcvxwebsocket.so"})
        QVERIFY2(QFileInfo::exists(root.filePath("usr/lib/Notes/") + library), library);
    QVERIFY(QFileInfo::exists(root.filePath("usr/lib/Notes/plugins/libqnestview.so")));
    QVERIFY(QFileInfo::exists(root.filePath("usr/lib/Notes/cvx-automation-host")));
    QVERIFY(QFileInfo::exists(root.filePath("usr/lib/Notes/plugins/libqiebridgeengine.so")));
    QVERIFY(QFileInfo(root.filePath("usr/lib/Notes/libexec")).isDir());
    QFile desktop(root.filePath("usr/share/applications/Notes.desktop"));
    QVERIFY(desktop.open(QIODevice::ReadOnly));
    const QByteArray entry = desktop.readAll();
    QVERIFY(entry.contains("Exec=Notes"));
    QVERIFY(entry.contains("Comment=Notes kept on this computer"));

    // Started without a page: the packed application.
    QProcess app;
    QProcessEnvironment appEnvironment = QProcessEnvironment::systemEnvironment();
    // XDG_DATA_HOME points at a scratch home so the data folder checked at the end is created
    // there. CORVANIX_CONSOLE is removed so the console lines reach standard error.
    appEnvironment.insert("XDG_DATA_HOME", home.path());
    appEnvironment.remove("CORVANIX_CONSOLE");
    app.setProcessEnvironment(appEnvironment);
    app.setWorkingDirectory(home.path());
    app.start(program, QStringList());
    QVERIFY(app.waitForFinished(60000));
    const QString errors = QString::fromUtf8(app.readAllStandardError());
    QCOMPARE(app.exitCode(), 0);
    // canonicalPath is used because the temporary root may lie behind a symbolic link, and the
    // program reports its resolved path.
    QVERIFY2(errors.contains("log: installed in " + QDir(root.filePath("usr/lib/Notes")).canonicalPath()),
        qPrintable(errors));
    // The workbook module is found beside the installed libcvx.
    QVERIFY2(errors.contains("log: workbook module: kept"), qPrintable(errors));
    // The data folder is named after the program.
    QVERIFY(QFileInfo::exists(home.filePath("Notes")));
}

QTEST_MAIN(PackageTest)
#include "tst_debpackage.moc"
