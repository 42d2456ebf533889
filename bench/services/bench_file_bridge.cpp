// Bridge latency: file.isExits from page script beside a synchronous trivial slot.
#include "core/qxcoreapplication.h"
#include "pagefixture.h"
#include "windows/qxdialogbase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Runs batches of calls from page script and returns the median time per call in microseconds.
double medianMicros(const PageFixture &page, const QString &call, int batches, int perBatch)
{
    // Each call sits in a loop of perBatch iterations that counts results other than undefined, so
    // a batch only matches when every call returned a value.
    const QString script = QStringLiteral(
        "(function() { var n = 0; for (var i = 0; i < %1; ++i) { if (%2 !== undefined) ++n; } return n; })()")
                               .arg(perBatch)
                               .arg(call);
    std::vector<double> times;
    for (int b = 0; b < batches; ++b) {
        QElapsedTimer timer;
        timer.start();
        // A short count means some call failed, and the whole figure becomes -1.
        if (page.js(script).toInt() != perBatch)
            return -1;
        // Converts nanoseconds to microseconds per call: 50 calls in 2,000,000 ns give 40 us.
        times.push_back(timer.nsecsElapsed() / 1e3 / perBatch);
    }
    std::sort(times.begin(), times.end());
    // With 20 batches this is the 11th fastest.
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    PageFixture page;
    if (!page.loadHtml(QStringLiteral("<html><body>bench</body></html>")))
        return 1;
    const QString name = dir.path() + QStringLiteral("/probe.txt");
    // The path is placed inside single quotes in the script text.
    const QString fileCall = QStringLiteral("Corvanix.file.isExits('%1')").arg(name);
    const QString slotCall = QStringLiteral("Corvanix.path.getFileSuffix('%1')").arg(name);
    // Two discarded batches warm up the file call before the measured ones.
    medianMicros(page, fileCall, 2, 50);
    const double file = medianMicros(page, fileCall, 20, 50);
    const double slot = medianMicros(page, slotCall, 20, 50);
    std::printf("bridge latency from page script, 1000 calls each (20 batches of 50), median per call\n");
    std::printf("  synchronous trivial slot (path.getFileSuffix): %8.1f us\n", slot);
    std::printf("  Corvanix.file.isExits (worker thread + wait) : %8.1f us  anchor %.1f us  ratio %.2f\n",
        file, slot, file / slot);
    return 0;
}
