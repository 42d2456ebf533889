// Script threads and window helpers, each against an anchor, sides interleaved in rounds; prints
// median, min and max per call.

#include "base/qaxhelper.h"
#include "pagefixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVector>
#include <algorithm>
#include <cstdio>

namespace {

// Registered as "probe" so that script on a script thread can call add; it is the table object
// being timed.
class Probe final : public QObject
{
    Q_OBJECT
public slots:
    int add(int a, int b) { return a + b; }
};

struct Figures
{
    QVector<double> values;
    void print(const char *what) const
    {
        QVector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        // The median is the value at index size/2 of the sorted list; with 15 rounds that is index
        // 7, the true middle.
        std::printf("%-58s median %9.2f us  min %9.2f  max %9.2f  (%d rounds)\n", what,
            sorted.at(sorted.size() / 2), sorted.first(), sorted.last(), sorted.size());
    }
};

// Microseconds per call that the page measured itself (performance.now around n calls).
double pageMeasured(PageFixture &page, const QString &setup, const QString &done)
{
    // Clearing benchDone before the setup runs keeps the previous round's true from ending this
    // wait at once.
    page.js("window.benchDone = false;" + setup);
    // Not the fixture's polling wait: it sleeps between rounds, which would slow the worker side.
    QElapsedTimer timeout;
    timeout.start();
    // WaitForMoreEvents blocks until an event arrives instead of spinning; the loop ends when done
    // is true or after 60 s.
    while (!page.js(done).toBool() && timeout.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return page.js("window.benchResult").toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    Probe probe;
    // The object is registered before the page loads.
    QAxHelper::instance()->addObject("probe", &probe);
    QTemporaryDir dir;
    QFile worker(dir.filePath("worker.js"));
    worker.open(QIODevice::WriteOnly);
    // The worker echoes each message back; the page is a local file, so 'worker.js' resolves next
    // to it.
    worker.write("onmessage = function(e) { postMessage(e.data); };");
    worker.close();
    QFile html(dir.filePath("page.html"));
    html.open(QIODevice::WriteOnly);
    html.write("<body>bench</body>");
    html.close();
    PageFixture page;
    if (!page.load(QUrl::fromLocalFile(html.fileName())))
        return 1;
    // The first t.evaluate runs before any timing, so the thread's start-up is kept out of the
    // first round.
    page.js("window.w = new Worker('worker.js'); window.t = Corvanix.thread; t.evaluate('0');");

    const int rounds = 15, calls = 200;
    Figures thread, workerTrip, table, tableAnchor;
    for (int round = 0; round < rounds; ++round) {
        thread.values << pageMeasured(page,
            QString("var s = performance.now(); for (var i = 0; i < %1; ++i) t.evaluate('1 + 2');"
                    "window.benchResult = (performance.now() - s) * 1000 / %1; window.benchDone = true;")
                .arg(calls),
            "window.benchDone");
        // Each reply posts the next message, so the 200 round trips run one after another.
        workerTrip.values << pageMeasured(page,
            QString("var n = 0, s = performance.now(); w.onmessage = function() {"
                    "  if (++n < %1) { w.postMessage(n); return; }"
                    "  window.benchResult = (performance.now() - s) * 1000 / %1; window.benchDone = true; };"
                    "w.postMessage(0);")
                .arg(calls),
            "window.benchDone");
        // 10,000 calls of a table object from the script thread, per call; anchor: a script function.
        QElapsedTimer timer;
        timer.start();
        page.js("t.evaluate('for (var i = 0; i < 10000; ++i) probe.add(1, 2)')");
        // The time is taken around page.js, so it includes that call's overhead; 25 ms over 10,000
        // calls gives 2.5 us.
        table.values << timer.nsecsElapsed() / 1000.0 / 10000;
        timer.restart();
        // Runs the same loop with a script function, so the difference from the previous figure is
        // the table object's cost.
        page.js(
            "t.evaluate('function add(a, b) { return a + b; } for (var i = 0; i < 10000; ++i) add(1, 2)')");
        tableAnchor.values << timer.nsecsElapsed() / 1000.0 / 10000;
    }
    thread.print("thread.evaluate('1 + 2') from page script");
    workerTrip.print("Web Worker postMessage round trip, same page (anchor)");
    table.print("table object call from a script thread (goal < 50 us)");
    tableAnchor.print("script function call in the same engine (anchor)");

    // A window title of another program: api32 against xprop run as a process.
    QProcess recorder;
    recorder.start(QCoreApplication::applicationDirPath() + "/../tests/cvx-x-recorder", {"bench title"});
    if (!recorder.waitForReadyRead(5000))
        return 1;
    // The id is the text after the first space of the recorder's first line, up to the next space.
    const QString id = QString::fromUtf8(recorder.readLine()).section(' ', 1).trimmed();
    Figures title, xprop;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const QString got
            = page.js(QString("var r; for (var i = 0; i < 100; ++i) r = Corvanix.api32.getWindowTitle(%1); r")
                          .arg(id))
                  .toString();
        title.values << timer.nsecsElapsed() / 1000.0 / 100;
        // Only the last of the 100 results is compared to the expected title.
        if (got != "bench title")
            return 1;
        timer.restart();
        QProcess::execute("xprop", {"-id", id, "_NET_WM_NAME"});
        // The time includes starting the xprop process, and it is for one call, not divided.
        xprop.values << timer.nsecsElapsed() / 1000.0;
    }
    title.print("api32.getWindowTitle of another program's window");
    xprop.print("xprop -id <window> _NET_WM_NAME as a process (anchor)");
    recorder.kill();
    recorder.waitForFinished();
    return 0;
}

#include "bench_native.moc"
