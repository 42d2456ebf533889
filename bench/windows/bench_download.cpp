// 200 MB from the loopback web server into a file: a page's download through its window's download
// folder (CorvanixMe.setDownloadPath, then a frame navigating to the file) against the HTTP client's file
// download (CurlClient::download). Rounds alternate which side goes first. Prints MB/s as median,
// min and max, and the ratio of the medians (goal: at least 0.9). A third side, Qt's network access
// alone writing the reply to the file, shows what the window's path costs on top of it.
#include "http/clibcurl.h"
#include "http/curlclient.h"
#include "pagefixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector>
#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 size = 200LL * 1000 * 1000;

void print(const char *name, QVector<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("  %-32s median %7.1f MB/s  (min %.1f, max %.1f)\n", name, values.at(values.size() / 2),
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
    CLibcurl::globalInit();
    QTemporaryDir served, folder;
    QProcess server;
    server.start(QStringLiteral("python3"), {QStringLiteral(CVX_WEB_SERVER), served.path()});
    if (!server.waitForReadyRead(15000))
        return 1;
    const QString port = QString::fromLatin1(server.readLine()).section(' ', 1).trimmed();
    const QString url = QStringLiteral("http://127.0.0.1:%1/file?size=%2&name=big.bin").arg(port).arg(size);
    const QString target = folder.filePath(QStringLiteral("big.bin"));

    PageFixture page;
    page.loadHtml(
        QStringLiteral("<script>var done = 0, ok = false;"
                       "CorvanixMe.onDownloadFinished.connect(function(s, u, f, k) { ok = k; ++done; });"
                       "function fetchInFrame(url) { var f = document.createElement('iframe');"
                       "  f.src = url; document.body.appendChild(f); }"
                       "</script>"));
    page.js(QStringLiteral("CorvanixMe.setDownloadPath('%1')").arg(folder.path()));
    CurlClient client;
    QVector<double> window, http, plain;
    QNetworkAccessManager network;
    const int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer clock;
            clock.start();
            const int side = (round + i) % 3;
            if (side == 2) {
                // Anchor: Qt's network access alone, the reply written to the file as it arrives.
                QFile file(target);
                if (!file.open(QIODevice::WriteOnly))
                    return 1;
                QNetworkReply *reply = network.get(QNetworkRequest(QUrl(url)));
                QObject::connect(reply, &QNetworkReply::readyRead, [&]() { file.write(reply->readAll()); });
                QEventLoop loop;
                QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
                loop.exec();
                file.write(reply->readAll());
                file.close();
                reply->deleteLater();
                plain << size / 1e6 / (clock.nsecsElapsed() / 1e9);
            } else if (side == 0) {
                // Waits in an event loop, as the program does: QTest::qWait sleeps between its
                // rounds of event processing and would starve the transfer.
                bool ok = false;
                QEventLoop loop;
                const auto connection = QObject::connect(page.dialog(), &QxDialogBase::onDownloadFinished,
                    &loop, [&](QObject *, const QString &, const QString &, bool success, const QString &) {
                        ok = success;
                        loop.quit();
                    });
                page.js(QStringLiteral("fetchInFrame('%1')").arg(url));
                QTimer::singleShot(300000, &loop, &QEventLoop::quit);
                loop.exec();
                QObject::disconnect(connection);
                if (!ok)
                    return 1;
                window << size / 1e6 / (clock.nsecsElapsed() / 1e9);
            } else {
                if (!client.download(url, target))
                    return 1;
                http << size / 1e6 / (clock.nsecsElapsed() / 1e9);
            }
            if (QFile(target).size() != size)
                return 1;
            QFile::remove(target);
        }
    }
    std::printf("200 MB download to a file, %d rounds\n", rounds);
    print("window download folder", window);
    print("HTTP client file download", http);
    print("anchor: plain QNetworkAccessManager", plain);
    std::printf("  ratio %.2f (goal >= 0.9)\n", median(window) / median(http));
    server.kill();
    server.waitForFinished();
    return 0;
}
