// Throughput of file.readString on a 50 MB UTF-8 file beside a plain QFile read and decode.
#include "services/qxfile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Runs the work the given number of times and times each run in milliseconds from the timer's
// nanoseconds. A wrong length is only reported on standard error; the run's time is still kept.
// The times are sorted and the one at index size/2 is returned: for 5 runs that is index 2, the
// middle one.
double medianMs(int runs, const std::function<qint64()> &work, qint64 expectedLength)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const qint64 length = work();
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (length != expectedLength)
            std::fprintf(stderr, "unexpected length %lld\n", static_cast<long long>(length));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("big.txt"));
    QString line = QStringLiteral("ASCII text mixed with \u4e2d\u6587\u5b57\u7b26 and numbers 0123456789\n");
    QByteArray block;
    // The block grows by whole lines until it reaches at least 1 MiB, so it always ends on a line
    // boundary and decodes to the same text each time.
    while (block.size() < 1024 * 1024)
        block += line.toUtf8();
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // Whole blocks are written until the file reaches at least 50 MiB, so the file holds a
        // whole number of identical blocks.
        while (file.size() < 50 * 1024 * 1024)
            file.write(block);
    }
    const double megabytes = QFileInfo(name).size() / (1024.0 * 1024.0);
    // The expected length is the UTF-16 length of one block times the number of blocks. This works
    // because the file is exactly that many copies of the block, and each block ends on a complete
    // line.
    const qint64 length = QString::fromUtf8(block).size() * qint64(QFileInfo(name).size() / block.size());

    // The same service object serves every timed run of its side.
    QxFile service;
    const double plain = medianMs(
        5,
        [&]() {
            QFile file(name);
            file.open(QIODevice::ReadOnly);
            return qint64(QString::fromUtf8(file.readAll()).size());
        },
        length);
    const double stream = medianMs(
        5,
        [&]() {
            QFile file(name);
            file.open(QIODevice::ReadOnly);
            QTextStream text(&file);
            text.setCodec("UTF-8");
            return qint64(text.readAll().size());
        },
        length);
    const double service_ms = medianMs(
        5, [&]() { return qint64(service.readString(name).toString().size()); }, length);

    std::printf("file.readString, %.1f MB UTF-8 file (median of 5)\n", megabytes);
    std::printf("  QFile::readAll + fromUtf8     %8.1f ms  %7.1f MB/s\n", plain, megabytes / plain * 1000);
    std::printf("  QFile + QTextStream::readAll  %8.1f ms  %7.1f MB/s\n", stream, megabytes / stream * 1000);
    std::printf("  QxFile::readString            %8.1f ms  %7.1f MB/s  (%.2fx plain)\n", service_ms,
        megabytes / service_ms * 1000, service_ms / plain);
    return 0;
}
