// Start-up with a 4 to 5 MB application package: the first start (deciphers the package and fills
// the shared cache), a start while another instance holds the filled cache, and the same
// application loaded as plain files. Each figure is one child process, from its start to the first
// loadFinished of the application's main page; medians of several runs.
//
//   bench_package_startup            run the benchmark
//   bench_package_startup child MODE PATH   (internal) one start; MODE is package or files

#include "process/qxregisterresource.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QVector>
#include <QWebView>
#include <algorithm>
#include <cstdio>
#include <time.h>

namespace {

qint64 monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One start: prints the nanoseconds from the parent's launch time to loadFinished, then waits for
// its standard input to close (so it can hold the shared cache while another start runs).
int child(const QString &mode, const QString &path, qint64 launchedNs)
{
    int argc = 1;
    char name[] = "bench_package_startup";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QUrl url = QUrl::fromLocalFile(path + "/main.html");
    if (mode == QLatin1String("package")) {
        QxRegisterResource worker;
        worker.setPackagePath(path);
        if (!worker.preparePackage())
            return 3;
        url = QUrl(QStringLiteral("qrc:/Corvanix/main.html"));
    }
    QWebView view;
    QObject::connect(&view, &QWebView::loadFinished, [launchedNs](bool ok) {
        std::printf("%lld %d\n", static_cast<long long>(monotonicNs() - launchedNs), ok ? 1 : 0);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    view.resize(800, 600);
    view.show();
    view.load(url);
    application.exec();
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    input.readAll();
    return 0;
}

struct Start
{
    QProcess *process;
    double milliseconds;
};

Start start(const QString &mode, const QString &path)
{
    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(
        QCoreApplication::applicationFilePath(), {"child", mode, path, QString::number(monotonicNs())});
    double ms = -1;
    if (process->waitForReadyRead(120000))
        ms = QString::fromLatin1(process->readLine()).section(' ', 0, 0).toLongLong() / 1e6;
    return {process, ms};
}

void finish(Start &run)
{
    run.process->closeWriteChannel();
    run.process->waitForFinished(30000);
    delete run.process;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && QByteArray(argv[1]) == "child")
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
            QByteArray(argv[4]).toLongLong());
    QCoreApplication application(argc, argv);
    const int runs = 5;

    // An application whose package member is about 4.6 MB: a page and incompressible assets.
    QTemporaryDir app;
    QFile page(app.filePath("main.html"));
    page.open(QIODevice::WriteOnly);
    page.write("<html><body><h1>bench</h1><img src='a0.bin'></body></html>");
    page.close();
    quint32 state = 7;
    for (int i = 0; i < 3; ++i) {
        QByteArray noise(500 * 1024, '\0');
        for (char &byte : noise) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<char>(state >> 24);
        }
        QFile asset(app.filePath(QStringLiteral("a%1.bin").arg(i)));
        asset.open(QIODevice::WriteOnly);
        asset.write(noise);
    }
    QTemporaryDir work;
    const QString member = work.filePath("package.dat");
    const QString packer = QCoreApplication::applicationDirPath() + "/../tools/cvx-pack/cvx-pack";
    if (QProcess::execute(packer, {app.path(), member}) != 0)
        return 1;
    std::printf("package member: %.1f MB\n", QFileInfo(member).size() / 1048576.0);

    QVector<double> first, cached, files;
    for (int i = 0; i < runs; ++i) {
        Start holder = start("package", member); // cache empty: deciphers and fills it
        first << holder.milliseconds;
        Start second = start("package", member); // the holder keeps the filled cache alive
        cached << second.milliseconds;
        finish(second);
        finish(holder);
        Start plain = start("files", app.path());
        files << plain.milliseconds;
        finish(plain);
    }
    const double f = median(first), c = median(cached), p = median(files);
    std::printf("start to loaded page (median of %d): first start %.1f ms, cached start %.1f ms, "
                "plain files %.1f ms\n",
        runs, f, c, p);
    std::printf(
        "cached start / plain files: %.2f (goal <= 1.2); first start / plain files: %.2f\n", c / p, f / p);
    return 0;
}
