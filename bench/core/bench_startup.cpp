// Start-up and memory of Corvanix against a bare QtWebKit program showing the same page.
//
// Corvanix shows its built-in demo application; the bare program loads the same demo page from
// files. Both save a screenshot one second after the page has loaded and quit (Corvanix through
// CORVANIX_SCREENSHOT); the figure is process start to exit less that second, and the peak
// resident memory, median of several runs each, alternating.

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QVector>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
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
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, program.constData(), &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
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

    QTemporaryDir work;
    qputenv("XDG_DATA_HOME", work.filePath("data").toLocal8Bit());
    qputenv("CORVANIX_SCREENSHOT", work.filePath("corvanix.png").toLocal8Bit());
    const QByteArray page = (binDir + "/Resources/main.html").toLocal8Bit();
    const QByteArray bareShot = work.filePath("bare.png").toLocal8Bit();

    QVector<double> corvanixTimes, bareTimes;
    QVector<long> corvanixRss, bareRss;
    for (int i = 0; i < runs; ++i) {
        const Run corvanix = runOnce((binDir + "/Corvanix").toLocal8Bit(), {});
        const Run bare = runOnce((benchDir + "/bench_bare_webkit").toLocal8Bit(), {page, bareShot});
        corvanixTimes << corvanix.milliseconds - 1000;
        corvanixRss << corvanix.maxRssKb;
        bareTimes << bare.milliseconds - 1000;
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
