// Start-up and memory of Corvanix against a bare QtWebKit program showing the same page, two ways:
//   built-in page: Corvanix shows its built-in demo application; the bare program loads the same
//                  demo page from files, in a window of the same size;
//   page given:    both are started with a small application page (a form, styles, a script) as
//                  their argument, which Corvanix opens in its 1024 x 720 window.
// Both print when their window's first page has loaded (on the monotonic clock; Corvanix through
// CORVANIX_SCREENSHOT), save a screenshot one second later and quit. The figure is process start to
// that first loaded page; the peak resident memory and the processor time of the whole run, and
// the time to exit less the second, are printed beside it. A fifth side, the bare program with the
// translucent background Corvanix's windows have, shows what that attribute costs by itself. The
// sides run in turn in every round (the order turns each round); ratios are medians of the rounds'
// ratios, with their min and max.
//   bench_core_startup [rounds]   (default 9)

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVector>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Run
{
    double loadedMilliseconds = -1; // process start to the first loaded page
    double exitMilliseconds = 0; // process start to its end
    long maxRssKb = 0;
    double cpuMilliseconds = 0;
};

double monotonicMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

Run runOnce(const QByteArray &program, const QList<QByteArray> &arguments)
{
    QVector<char *> argv;
    QByteArray programCopy = program;
    argv << programCopy.data();
    QList<QByteArray> copies = arguments;
    for (QByteArray &argument : copies)
        argv << argument.data();
    argv << nullptr;
    int output[2];
    if (pipe(output) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addclose(&actions, output[1]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const double start = monotonicMilliseconds();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    QByteArray printed;
    char buffer[4096];
    for (ssize_t got; spawned == 0 && (got = read(output[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            printed.append(buffer, int(got));
        else if (errno != EINTR)
            break;
    }
    close(output[0]);
    if (spawned != 0)
        return {};
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    Run run;
    run.exitMilliseconds = monotonicMilliseconds() - start;
    const QByteArray mark = "first page loaded at ";
    const int at = printed.indexOf(mark);
    if (at >= 0)
        run.loadedMilliseconds = printed.mid(at + mark.size()).split(' ').value(0).toDouble() - start;
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    run.maxRssKb = usage.ru_maxrss;
    run.cpuMilliseconds = ms(usage.ru_utime) + ms(usage.ru_stime);
    return run;
}

template<typename T>
T median(QVector<T> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

struct Side
{
    Side(const QByteArray &sideProgram, const QList<QByteArray> &sideArguments)
        : program(sideProgram)
        , arguments(sideArguments)
    {
    }
    QByteArray program;
    QList<QByteArray> arguments;
    QVector<double> times;
    QVector<double> exits;
    QVector<double> rss;
    QVector<double> cpu;
};

const char *appPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Orders</title>
<style>body{font:14px sans-serif;margin:0}header{background:#246;color:#fff;padding:8px}
form{display:grid;grid-template-columns:8em 1fr;gap:6px;padding:12px}table{border-collapse:collapse}
td,th{border:1px solid #ccc;padding:2px 6px}</style></head>
<body><header>Orders</header>
<form id="order"><label for="who">Customer</label><input id="who" name="who" value="Ada">
<label for="what">Item</label><select id="what"><option>Paper</option><option>Ink</option></select>
<label for="count">Count</label><input id="count" type="number" value="3">
<label for="note">Note</label><textarea id="note">Deliver before noon</textarea>
<span></span><button type="submit">Send</button></form>
<table id="list"><tr><th>#</th><th>Customer</th><th>Item</th></tr></table>
<script>
var list = document.getElementById('list');
for (var i = 1; i <= 20; ++i) {
  var row = list.insertRow(-1);
  row.insertCell(-1).textContent = i;
  row.insertCell(-1).textContent = 'Customer ' + i;
  row.insertCell(-1).textContent = i % 2 ? 'Paper' : 'Ink';
}
document.getElementById('order').onsubmit = function () { return false; };
</script></body></html>
)";

// The median, least and greatest of the rounds' ratios ours / anchor.
struct Ratios
{
    double median, min, max;
};

Ratios ratiosOf(const QVector<double> &ours, const QVector<double> &anchor)
{
    QVector<double> ratios;
    for (int i = 0; i < ours.size(); ++i)
        ratios << ours.at(i) / anchor.at(i);
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    return {median(ratios), *low, *high};
}

void print(const char *measure, const Side &ours, const Side &anchor, const char *goal)
{
    const Ratios time = ratiosOf(ours.times, anchor.times);
    std::printf("  %s, time to the loaded page: %.1f ms  anchor %.1f ms  ratio %.2f (goal <= %s) "
                "(min %.2f, max %.2f)\n",
        measure, median(ours.times), median(anchor.times), time.median, goal, time.min, time.max);
    // The whole run also holds the screenshot (of a window with an alpha channel, for Corvanix) and
    // the way out.
    std::printf("    %s, start to exit less the second: %.1f ms, bare QtWebKit %.1f ms (%.2fx)\n", measure,
        median(ours.exits), median(anchor.exits), median(ours.exits) / median(anchor.exits));
    // Processor time (both include the same one-second wait and screenshot) is what a loaded machine
    // disturbs least.
    std::printf("    %s, processor time: %.1f ms, bare QtWebKit %.1f ms (%.2fx)\n", measure, median(ours.cpu),
        median(anchor.cpu), median(ours.cpu) / median(anchor.cpu));
    const Ratios rss = ratiosOf(ours.rss, anchor.rss);
    std::printf("  %s, peak resident memory: %.0f KiB  anchor %.0f KiB  ratio %.2f (goal <= 1.15) "
                "(min %.2f, max %.2f)\n",
        measure, median(ours.rss), median(anchor.rss), rss.median, rss.min, rss.max);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QString benchDir = QCoreApplication::applicationDirPath();
    const QString binDir = QDir(benchDir + "/../bin").canonicalPath();
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;

    QTemporaryDir work;
    qputenv("XDG_DATA_HOME", work.filePath("data").toLocal8Bit());
    qputenv("CORVANIX_SCREENSHOT", work.filePath("corvanix.png").toLocal8Bit());
    const QByteArray app = work.filePath("orders.html").toLocal8Bit();
    QFile page(QString::fromLocal8Bit(app));
    if (!page.open(QIODevice::WriteOnly) || page.write(appPage) < 0)
        return 1;
    page.close();
    const QByteArray corvanix = (binDir + "/Corvanix").toLocal8Bit();
    const QByteArray bare = (benchDir + "/bench_bare_webkit").toLocal8Bit();
    const QByteArray bareShot = work.filePath("bare.png").toLocal8Bit();
    Side builtIn {corvanix, {}},
        bareBuiltIn {bare, {(binDir + "/Resources/main.html").toLocal8Bit(), bareShot}};
    Side given {corvanix, {app}}, bareGiven {bare, {app, bareShot, "1024x720"}};
    // The same bare program with the translucent background Corvanix's windows have: what that
    // attribute costs in Qt and the X server, apart from the runtime's own work.
    Side bareTranslucent {bare, {app, bareShot, "1024x720", "translucent"}};
    QVector<Side *> sides {&builtIn, &bareBuiltIn, &given, &bareGiven, &bareTranslucent};
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < sides.size(); ++i) {
            Side *side = sides.at((i + round) % sides.size());
            const Run run = runOnce(side->program, side->arguments);
            if (run.loadedMilliseconds < 0) {
                std::printf("%s printed no loaded page\n", side->program.constData());
                return 1;
            }
            side->times << run.loadedMilliseconds;
            side->exits << run.exitMilliseconds - 1000;
            side->rss << double(run.maxRssKb);
            side->cpu << run.cpuMilliseconds;
        }
    }
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("Start-up to the window's first loaded page, %d rounds, sides interleaved "
                "(load average %.2f %.2f %.2f)\n",
        rounds, load[0], load[1], load[2]);
    print("built-in start page", builtIn, bareBuiltIn, "1.1");
    print("page on the command line", given, bareGiven, "1.1");
    const Ratios translucent = ratiosOf(given.times, bareTranslucent.times);
    std::printf("  page on the command line, against a bare window as translucent as Corvanix's: %.1f ms  "
                "anchor %.1f ms  ratio %.2f (min %.2f, max %.2f); the bare window itself %.2fx the opaque "
                "one\n",
        median(given.times), median(bareTranslucent.times), translucent.median, translucent.min,
        translucent.max, median(bareTranslucent.times) / median(bareGiven.times));
    return 0;
}
