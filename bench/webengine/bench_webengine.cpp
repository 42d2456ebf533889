// Corvanix on Qt WebEngine (CORVANIX_ENGINE=webengine) against Corvanix on QtWebKit and a bare Qt
// WebEngine program, in rounds that run every side in turn:
//   per call:  a page calls CorvanixMe.width() (the object held in a variable) 2000 times after
//              200 to warm up, and prints the mean time of one call;
//   start-up:  process start until a small form page's script has printed its marker on the
//              console (the bare program prints it once the page has loaded);
//   memory:    peak resident memory of the whole process tree (Qt WebEngine runs helper
//              processes), sampled every 10 ms from /proc.
// Figures are medians of the rounds with min and max.
//   bench_webengine [rounds]   (default 5)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QVector>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Resident memory of a process and all its descendants, in KiB.
long treeRssKb(qint64 root)
{
    QHash<qint64, QVector<qint64>> children;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[fields.at(1).toLongLong()] << pid;
    }
    long total = 0;
    QVector<qint64> pending {root};
    const long pageKb = sysconf(_SC_PAGESIZE) / 1024;
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeLast();
        QFile statm(QString("/proc/%1/statm").arg(pid));
        if (statm.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = statm.readAll().split(' ');
            if (fields.size() > 1)
                total += fields.at(1).toLong() * pageKb;
        }
        pending += children.value(pid);
    }
    return total;
}

struct Run
{
    double milliseconds = -1;
    long peakKb = 0;
    QByteArray output;
};

Run runOnce(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
    const QByteArray &marker)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {};
    // Done when the page prints its marker line; the program is ended then.
    Run run;
    while (!run.output.contains(marker) && process.state() == QProcess::Running) {
        process.waitForReadyRead(10);
        run.output += process.readAllStandardError() + process.readAllStandardOutput();
        run.peakKb = std::max(run.peakKb, treeRssKb(process.processId()));
        if (timer.elapsed() > 60000)
            break;
    }
    if (run.output.contains(marker))
        run.milliseconds = timer.nsecsElapsed() / 1e6;
    process.kill();
    process.waitForFinished();
    return run;
}

QString figures(QVector<double> values, const char *format)
{
    if (values.isEmpty())
        return QStringLiteral("no figures");
    std::sort(values.begin(), values.end());
    return QString::asprintf(format, values.at(values.size() / 2)) + QString::asprintf(" (min ")
        + QString::asprintf(format, values.first()) + QString::asprintf(", max ")
        + QString::asprintf(format, values.last()) + QStringLiteral(")");
}

double perCall(const QByteArray &output)
{
    const int at = output.indexOf("PERCALL ");
    return at < 0 ? -1 : output.mid(at + 8, output.indexOf('\n', at) - at - 8).toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir home;
    const QString binDir = QCoreApplication::applicationDirPath() + "/../bin";
    const QString corvanix = binDir + "/Corvanix";
    const QString bare = QCoreApplication::applicationDirPath() + "/bench_bare_webengine";
    const QByteArray form
        = "<!doctype html><html><head><meta charset=utf-8><style>body{font:14px sans-serif}"
          "label{display:block;margin:8px}</style></head><body><form><label>Name <input name=n></label>"
          "<label>Mail <input type=email name=m></label><label><input type=checkbox> Keep</label>"
          "<button type=button>Send</button></form><script>";
    QFile start(home.filePath("start.html"));
    start.open(QIODevice::WriteOnly);
    start.write(form + "console.log('READY');</script></body></html>");
    start.close();
    QFile calls(home.filePath("calls.html"));
    calls.open(QIODevice::WriteOnly);
    calls.write(form
        + "var me = CorvanixMe; var i, sum = 0; for (i = 0; i < 200; i++) sum += me.width();"
          "var t = performance.now(); for (i = 0; i < 2000; i++) sum += me.width();"
          "console.log('PERCALL ' + ((performance.now() - t) * 1000 / 2000));"
          "</script></body></html>");
    calls.close();

    QProcessEnvironment webkit = QProcessEnvironment::systemEnvironment();
    webkit.remove("CORVANIX_ENGINE");
    webkit.insert("XDG_DATA_HOME", home.filePath("data"));
    QProcessEnvironment webengine = webkit;
    webengine.insert("CORVANIX_ENGINE", "webengine");

    struct Side
    {
        const char *name;
        QString program;
        QProcessEnvironment environment;
        bool corvanix;
        QVector<double> callUs, startMs, peakMb;
    };
    QVector<Side> sides {{"Corvanix on QtWebKit", corvanix, webkit, true, {}, {}, {}},
        {"Corvanix on Qt WebEngine", corvanix, webengine, true, {}, {}, {}},
        {"bare Qt WebEngine program", bare, webkit, false, {}, {}, {}}};
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < sides.size(); ++k) {
            Side &side = sides[(k + round) % sides.size()];
            const Run started = runOnce(side.program, {start.fileName()}, side.environment, "READY");
            if (started.milliseconds >= 0) {
                side.startMs << started.milliseconds;
                side.peakMb << started.peakKb / 1024.0;
            }
            if (side.corvanix) {
                const double us
                    = perCall(runOnce(side.program, {calls.fileName()}, side.environment, "PERCALL").output);
                if (us >= 0)
                    side.callUs << us;
            }
        }
    }
    std::printf("%d rounds, medians (min, max)\n", rounds);
    for (const Side &side : sides) {
        std::printf("%s\n  start until the page has run: %s ms\n  peak RSS of the process tree: %s MiB\n",
            side.name, qPrintable(figures(side.startMs, "%.0f")), qPrintable(figures(side.peakMb, "%.0f")));
        if (side.corvanix)
            std::printf(
                "  one synchronous call (CorvanixMe.width()): %s us (goal on Qt WebEngine < 300 us)\n",
                qPrintable(figures(side.callUs, "%.1f")));
    }
    return 0;
}
