// The program as a user installs it: cpack builds the .deb of this build tree, dpkg unpacks it
// into a scratch root, and the program runs from there with a page of ours.

#include "peerprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class PackageTest : public QObject
{
    Q_OBJECT

private slots:
    void debRunsFromAScratchRoot();
};

namespace {
QString run(const QString &program, const QStringList &arguments, const QString &directory = QString(),
    int timeoutMs = 240000, int *exitCode = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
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
} // namespace

void PackageTest::debRunsFromAScratchRoot()
{
    const QString buildDir = QFileInfo(cvxtest::binDir()).absolutePath();
    QTemporaryDir packages;
    QTemporaryDir root;
    QTemporaryDir home;
    int code = 0;
    const QString output = run("cpack", {"-G", "DEB", "-B", packages.path()}, buildDir, 240000, &code);
    QVERIFY2(code == 0, qPrintable(output));
    const QRegularExpressionMatch match = QRegularExpression("package: (\\S+\\.deb) generated").match(output);
    QVERIFY2(match.hasMatch(), qPrintable(output));
    const QString deb = match.captured(1);
    qInfo("package: %s, %lld bytes", qPrintable(QFileInfo(deb).fileName()), QFileInfo(deb).size());

    // Its dependencies are Debian's runtime packages, the CJK font among them.
    const QString depends = run("dpkg-deb", {"-f", deb, "Depends"});
    for (const char *needed : {"libqt5webkit5", "libqt5widgets5", "libcurl", "fonts-wqy-microhei"})
        QVERIFY2(depends.contains(needed), qPrintable(depends));

    QCOMPARE(run("dpkg", {"-x", deb, root.path()}), QString());
    const QString program = root.filePath("usr/bin/Corvanix");
    QVERIFY(QFileInfo(program).isSymLink());
    QVERIFY(QFileInfo::exists(root.filePath("usr/lib/Corvanix/libcvx.so")));
    QFile desktop(root.filePath("usr/share/applications/Corvanix.desktop"));
    QVERIFY(desktop.open(QIODevice::ReadOnly));
    QVERIFY(desktop.readAll().contains("Exec=Corvanix"));

    QFile page(home.filePath("page.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><body><script>\n"
               "console.log('installed in ' + Corvanix.path.getAppPath());\n"
               "setTimeout(function () { CorvanixMe.close(); }, 100);\n"
               "</script></body></html>\n");
    page.close();
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", home.path());
    environment.remove("CORVANIX_CONSOLE");
    app.setProcessEnvironment(environment);
    app.setWorkingDirectory(home.path());
    app.start(program, {page.fileName()});
    QVERIFY(app.waitForFinished(60000));
    const QString errors = QString::fromUtf8(app.readAllStandardError());
    QCOMPARE(app.exitCode(), 0);
    QVERIFY2(errors.contains("log: installed in " + QDir(root.filePath("usr/lib/Corvanix")).canonicalPath()),
        qPrintable(errors));
    // The data folder is named after the program.
    QVERIFY(QFileInfo::exists(home.filePath("Corvanix")));
}

QTEST_MAIN(PackageTest)
#include "tst_debpackage.moc"
