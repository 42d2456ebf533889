// Full-page capture of a 1920 x 20000 page: CorvanixMe.screenshot() from page script against the
// plain C++ path (QWebFrame::render of the whole document into one image, PNG into memory).
// Each measurement runs in a child process of its own, so its peak memory is its own; the two
// sides alternate which goes first in each round. Prints median, min and max of time and of the
// peak memory the capture added, and the ratios (goals: time <= 1.15, memory <= 1.2).
#include "pagefixture.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QVector>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

const char *const longPage
    = "<body style='margin:0'><div style='width:1920px;height:20000px;"
      "background:repeating-linear-gradient(45deg,#fff 0,#fff 10px,#36c 10px,#36c 20px)'>"
      "<h1 style='margin:0;font-size:80px'>A long page</h1></div></body>";

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

// One capture in this process: prints "<seconds> <added peak MB> <result bytes>".
int child(const QString &side)
{
    PageFixture page;
    if (!page.loadHtml(QString::fromLatin1(longPage)))
        return 1;
    QWebPage *webPage = page.view()->page();
    if (webPage->mainFrame()->contentsSize() != QSize(1920, 20000))
        return 1;
    const double before = peakMegabytes();
    QElapsedTimer clock;
    clock.start();
    qint64 resultBytes = 0;
    if (side == QLatin1String("script")) {
        resultBytes = page.js(QStringLiteral("CorvanixMe.screenshot().length")).toLongLong();
    } else {
        QWebFrame *frame = webPage->mainFrame();
        const QSize viewport = webPage->viewportSize();
        const QSize size = frame->contentsSize();
        webPage->setViewportSize(size);
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        frame->render(&painter);
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        webPage->setViewportSize(viewport);
        resultBytes = png.size();
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("%.4f %.1f %lld\n", seconds, peakMegabytes() - before, static_cast<long long>(resultBytes));
    return resultBytes > 0 ? 0 : 1;
}

struct Figures
{
    QVector<double> seconds, megabytes;
};

void print(const char *name, QVector<double> values, const char *unit)
{
    std::sort(values.begin(), values.end());
    std::printf("  %-28s median %8.3f %s  (min %.3f, max %.3f)\n", name, values.at(values.size() / 2), unit,
        values.first(), values.last());
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("child"))
        return child(arguments.at(2));

    const int rounds = 5;
    Figures script, twin;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 2; ++i) {
            const bool scriptSide = (round + i) % 2 == 0;
            QProcess process;
            process.start(application.applicationFilePath(),
                {QStringLiteral("child"), scriptSide ? QStringLiteral("script") : QStringLiteral("twin")});
            if (!process.waitForFinished(300000) || process.exitCode() != 0) {
                std::fprintf(
                    stderr, "a capture run failed: %s\n", process.readAllStandardError().constData());
                return 1;
            }
            const QStringList fields
                = QString::fromLatin1(process.readAllStandardOutput()).simplified().split(' ');
            Figures &figures = scriptSide ? script : twin;
            figures.seconds << fields.value(0).toDouble();
            figures.megabytes << fields.value(1).toDouble();
        }
    }
    std::printf("Full-page capture, 1920 x 20000, %d rounds\n", rounds);
    print("screenshot() from script", script.seconds, "s");
    print("render + PNG in C++", twin.seconds, "s");
    print("screenshot() peak added", script.megabytes, "MB");
    print("render + PNG peak added", twin.megabytes, "MB");
    std::printf("  time ratio %.2f (goal <= 1.15), memory ratio %.2f (goal <= 1.2)\n",
        median(script.seconds) / median(twin.seconds), median(script.megabytes) / median(twin.megabytes));
    return 0;
}
