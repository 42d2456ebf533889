// Cost of one call from page script into a dialog-object method (CorvanixMe.hasMapGet).
#include "pagefixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVector>
#include <algorithm>
#include <cstdio>

// Times ten batches of 1000 page-script calls to CorvanixMe.hasMapGet, each batch run as one
// script evaluation, and prints the median per-call time.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    PageFixture page;
    page.loadHtml("<p>bridge</p>");
    // Stores the key first so every hasMapGet returns 'v', which the check below requires.
    page.js("CorvanixMe.hasMapAppen('k', 'v')");
    const int batches = 10, callsPerBatch = 1000;
    QVector<double> perCall;
    for (int batch = 0; batch < batches; ++batch) {
        QElapsedTimer timer;
        timer.start();
        const QVariant last
            = page.js(QStringLiteral("var r; for (var i = 0; i < %1; ++i) r = CorvanixMe.hasMapGet('k'); r")
                          .arg(callsPerBatch));
        // The timer spans the whole js() evaluation, so its fixed cost is spread over the 1000
        // calls.
        const double microseconds = timer.nsecsElapsed() / 1000.0 / callsPerBatch;
        if (last.toString() != QLatin1String("v"))
            return 1;
        perCall << microseconds;
    }
    // With 10 sorted figures, index 5 takes the upper of the two middle values.
    std::sort(perCall.begin(), perCall.end());
    std::printf(
        "CorvanixMe.hasMapGet from page script: median %.2f us per call over %d x %d calls (goal < 20 us)\n",
        perCall.at(perCall.size() / 2), batches, callsPerBatch);
    return 0;
}
