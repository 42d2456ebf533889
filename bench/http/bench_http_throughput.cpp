// Throughput on the local test server: one 500 MB download to a file and one 100 MB GET to memory,
// CurlClient against libcurl's easy interface used directly. Each figure is the best of four runs.
// Prints MB/s and the ratio to the direct figure (goal: at least 0.9).
#include "benchpeer.h"
#include "http/clibcurl.h"
#include "http/curlclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr qint64 fileSize = 500LL * 1000 * 1000;
constexpr qint64 memorySize = 100LL * 1000 * 1000;

double megabytesPerSecond(qint64 bytes, double seconds)
{
    return seconds > 0 ? bytes / 1e6 / seconds : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    CLibcurl::globalInit();
    BenchPeer peer;
    QTemporaryDir dir;
    if (!dir.isValid() || !peer.start()) {
        std::fprintf(stderr, "the test server did not start\n");
        return 1;
    }
    const QString fileUrl = peer.url(QStringLiteral("/bytes?size=%1").arg(fileSize));
    const QString memoryUrl = peer.url(QStringLiteral("/bytes?size=%1").arg(memorySize));
    const QString target = dir.filePath(QStringLiteral("download.bin"));

    double directFile = 1e9, clientFile = 1e9, directMemory = 1e9, clientMemory = 1e9;
    CurlClient client;
    // Rounds alternate which side goes first, so page-cache and write-back state favour neither.
    for (int round = 0; round < 4; ++round) {
        for (int side = 0; side < 2; ++side) {
            if ((side + round) % 2 == 0) {
                directFile = qMin(
                    directFile, BenchPeer::runDirect({QStringLiteral("file"), fileUrl, target}).toDouble());
                QFile::remove(target);
                directMemory = qMin(directMemory,
                    BenchPeer::runDirect({QStringLiteral("memory"), memoryUrl})
                        .section(' ', 0, 0)
                        .toDouble());
            } else {
                QElapsedTimer clock;
                clock.start();
                if (!client.download(fileUrl, target) || QFile(target).size() != fileSize)
                    return 1;
                clientFile = qMin(clientFile, clock.nsecsElapsed() / 1e9);
                QFile::remove(target);
                clock.restart();
                if (!client.get(memoryUrl))
                    return 1;
                clientMemory = qMin(clientMemory, clock.nsecsElapsed() / 1e9);
            }
        }
    }

    const double directFileRate = megabytesPerSecond(fileSize, directFile);
    const double clientFileRate = megabytesPerSecond(fileSize, clientFile);
    const double directMemoryRate = megabytesPerSecond(memorySize, directMemory);
    const double clientMemoryRate = megabytesPerSecond(memorySize, clientMemory);
    std::printf("500 MB download to a file\n");
    std::printf("  libcurl directly    : %8.1f MB/s\n", directFileRate);
    std::printf("  CurlClient.download : %8.1f MB/s  ratio %.2f (goal >= 0.9)\n", clientFileRate,
        clientFileRate / directFileRate);
    std::printf("100 MB GET to memory\n");
    std::printf("  libcurl directly    : %8.1f MB/s\n", directMemoryRate);
    std::printf("  CurlClient.get      : %8.1f MB/s  ratio %.2f (goal >= 0.9)\n", clientMemoryRate,
        clientMemoryRate / directMemoryRate);
    return 0;
}
