// Start-up and memory of Corvanix against a bare QtWebKit program showing the same page.
//
// Both programs load a copy of the demo start page and end as soon as it has loaded (Corvanix
// through the page closing its window); the figure is process start to exit, and the peak
// resident memory, median of several runs each, alternating.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVector>
#include <algorithm>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

namespace {

struct Run
{
    double milliseconds = 0;
    long maxRssKb = 0;
};

Run runOnce(const QByteArray &program, const QList<QByteArray> &arguments)
{
    QVector<char *> argv;
    QByteArray programCopy = program;
    argv << programCopy.data();
    QList<QByteArray> copies = arguments;
    for (QByteArray &argument : copies)
        argv << argument.data();
    argv << nullptr;
    timespec start {}, end {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.constData(), nullptr, nullptr, argv.data(), environ) != 0)
        return {};
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    clock_gettime(CLOCK_MONOTONIC, &end);
    return {(end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6, usage.ru_maxrss};
}

template<typename T>
T median(QVector<T> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QString benchDir = QCoreApplication::applicationDirPath();
    const QString binDir = QDir(benchDir + "/../bin").canonicalPath();
    const int runs = argc > 1 ? atoi(argv[1]) : 7;

    // A folder holding the program and a copy of the demo page that closes its window once loaded.
    QTemporaryDir app;
    QDir(app.path()).mkpath("Resources");
    for (const QString &name : QDir(binDir + "/Resources").entryList(QDir::Files))
        QFile::copy(binDir + "/Resources/" + name, app.filePath("Resources/" + name));
    QFile page(app.filePath("Resources/main.html"));
    page.open(QIODevice::Append);
    page.write("<script>window.addEventListener('load', function () {"
               " if (window.CorvanixMe) CorvanixMe.close(); });</script>\n");
    page.close();
    QFile::copy(binDir + "/Corvanix", app.filePath("Corvanix"));
    QFile::copy(binDir + "/libcvx.so", app.filePath("libcvx.so"));
    QFile::setPermissions(app.filePath("Corvanix"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_HOME", app.filePath("data").toLocal8Bit());

    QVector<double> corvanixTimes, bareTimes;
    QVector<long> corvanixRss, bareRss;
    for (int i = 0; i < runs; ++i) {
        const Run corvanix = runOnce(app.filePath("Corvanix").toLocal8Bit(), {});
        const Run bare = runOnce((benchDir + "/bench_bare_webkit").toLocal8Bit(),
            {app.filePath("Resources/main.html").toLocal8Bit()});
        corvanixTimes << corvanix.milliseconds;
        corvanixRss << corvanix.maxRssKb;
        bareTimes << bare.milliseconds;
        bareRss << bare.maxRssKb;
    }
    const double ct = median(corvanixTimes), bt = median(bareTimes);
    const long cr = median(corvanixRss), br = median(bareRss);
    std::printf("start-up to loaded page (median of %d): Corvanix %.1f ms, bare QtWebKit %.1f ms, ratio %.2f "
                "(goal <= 1.2)\n",
        runs, ct, bt, ct / bt);
    std::printf("peak resident memory (median): Corvanix %ld KiB, bare QtWebKit %ld KiB, ratio %.2f "
                "(goal <= 1.15)\n",
        cr, br, double(cr) / double(br));
    return 0;
}
