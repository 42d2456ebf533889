// Throughput on the local test server, every side in this one process, sides taking turns in rounds
// (the order turns each round, so page-cache, write-back and allocator state favour none):
//   500 MB download to a file: libcurl's easy interface used directly, CurlClient::download.
//   1, 10 and 100 MB GET to memory: libcurl directly into a string, CurlClient::get from C++
//   (getContent after it timed apart), and from page script client.get followed by
//   client.getContent (the two also timed apart): the C++ getContent beside the page's shows what
//   the bridge adds, and a page call that only returns a ready string of 100 MB shows the bridge's
//   own cost. The peer is nginx on 127.0.0.1.
// Prints MB/s as median with min and max, and the ratio of the medians to libcurl (goal >= 0.9 from
// C++, >= 0.6 from page script, where the engine's own copy of the text bounds it).
//   bench_http_throughput [rounds]      (default 5)
#include "benchpeer.h"
#include "http/clibcurl.h"
#include "http/curlclient.h"
#include "pagefixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QVector>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <functional>
#include <string>

namespace {

constexpr qint64 fileSize = 500LL * 1000 * 1000;
// Bodies read into memory: the ratio to libcurl should not fall as they grow.
const QList<qint64> memorySizes = {1000LL * 1000, 10LL * 1000 * 1000, 100LL * 1000 * 1000};
constexpr qint64 readySize = 100LL * 1000 * 1000;

// Hands the page a string made beforehand: what the bridge alone costs for a body of that length.
class ReadyText final : public QObject
{
    Q_OBJECT
public:
    explicit ReadyText(const QString &text)
        : m_text(text)
    {
    }
public slots:
    QString text() const { return m_text; }

private:
    QString m_text;
};

size_t toString(char *data, size_t size, size_t count, void *user)
{
    static_cast<std::string *>(user)->append(data, size * count);
    return size * count;
}

// The plain program: one fresh easy handle, the body into a string or a file.
bool directGet(const QString &url, std::string *body, FILE *file)
{
    CURL *easy = curl_easy_init();
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    if (body) {
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, toString);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, body);
    } else {
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
    }
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return result == CURLE_OK;
}

double secondsOf(const std::function<bool()> &work)
{
    QElapsedTimer clock;
    clock.start();
    return work() ? clock.nsecsElapsed() / 1e9 : -1;
}

struct Rate
{
    double median = 0;
    double min = 0;
    double max = 0;
};

// MB/s of each run of bytes in seconds.
Rate rateOf(qint64 bytes, const QVector<double> &seconds)
{
    QVector<double> rates;
    for (const double s : seconds)
        rates.append(s > 0 ? bytes / 1e6 / s : 0);
    std::sort(rates.begin(), rates.end());
    return rates.isEmpty() ? Rate() : Rate {rates.at(rates.size() / 2), rates.first(), rates.last()};
}

void print(const QString &name, const Rate &rate, const Rate *anchor, const char *goal = "0.9")
{
    std::printf(
        "  %-44s: %8.1f MB/s (min %.1f, max %.1f)", qPrintable(name), rate.median, rate.min, rate.max);
    if (anchor)
        std::printf("  anchor %.1f MB/s  ratio %.2f (goal >= %s)", anchor->median,
            rate.median / anchor->median, goal);
    std::printf("\n");
}

// The figures of one body size read into memory.
struct MemorySide
{
    qint64 size = 0;
    QString url;
    QVector<double> direct, client, clientContent, page, pageGet, pageContent;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? qMax(3, atoi(argv[1])) : 5;
    CLibcurl::globalInit();
    BenchPeer peer;
    QTemporaryDir dir;
    if (!dir.isValid() || !peer.start(memorySizes, {fileSize})) {
        std::fprintf(stderr, "the test server did not start\n");
        return 1;
    }
    const QString fileUrl = peer.url(QStringLiteral("/bytes?size=%1").arg(fileSize));
    const QString target = dir.filePath(QStringLiteral("download.bin"));
    QVector<MemorySide> memory;
    for (const qint64 size : memorySizes) {
        MemorySide side;
        side.size = size;
        side.url = peer.url(QStringLiteral("/bytes?size=%1").arg(size));
        memory.append(side);
    }

    PageFixture page;
    if (!page.loadHtml(
            QStringLiteral("<html><body>benchmark</body></html>"), QUrl(peer.url(QStringLiteral("/"))))
        || !page.js(QStringLiteral("var client = Corvanix.http.createClient(); !!client")).toBool()) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    ReadyText ready(QString(int(readySize), QLatin1Char('x')));
    page.view()->page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("ready"), &ready);
    CurlClient client;
    QVector<double> pageReady, directFile, clientFile;
    bool failed = false;
    QVector<std::function<void()>> sides = {
        [&] {
            FILE *file = std::fopen(QFile::encodeName(target).constData(), "wb");
            directFile.append(secondsOf([&] { return file && directGet(fileUrl, nullptr, file); }));
            if (file)
                std::fclose(file);
            failed |= QFile(target).size() != fileSize;
            QFile::remove(target);
        },
        [&] {
            clientFile.append(secondsOf([&] { return client.download(fileUrl, target); }));
            failed |= QFile(target).size() != fileSize;
            QFile::remove(target);
        },
        [&] {
            const double ms = page.js(QStringLiteral("var t = performance.now(); var n = ready.text().length;"
                                                     " n == %1 ? performance.now() - t : -1")
                                          .arg(readySize))
                                  .toDouble();
            failed |= ms < 0;
            pageReady.append(ms / 1e3);
        },
    };
    for (MemorySide &side : memory) {
        sides.append([&] {
            std::string body;
            side.direct.append(secondsOf([&] { return directGet(side.url, &body, nullptr); }));
            failed |= qint64(body.size()) != side.size;
        });
        sides.append([&] {
            side.client.append(secondsOf([&] { return client.get(side.url); }));
            side.clientContent.append(secondsOf([&] { return client.getContent().size() == side.size; }));
            failed |= side.clientContent.last() < 0;
        });
        sides.append([&] {
            // The page reads its own clock around each call; the body's length checks the transfer.
            const QVariantList times
                = page.js(QStringLiteral("(function() { var t0 = performance.now();"
                                         "  var ok = client.get('%1');"
                                         "  var t1 = performance.now();"
                                         "  var n = client.getContent().length;"
                                         "  var t2 = performance.now();"
                                         "  return [ok && n == %2, t1 - t0, t2 - t1]; })()")
                              .arg(side.url)
                              .arg(side.size))
                      .toList();
            failed |= times.size() != 3 || !times.at(0).toBool();
            const double get = times.value(1).toDouble() / 1e3;
            const double content = times.value(2).toDouble() / 1e3;
            side.pageGet.append(get);
            side.pageContent.append(content);
            side.page.append(get + content);
        });
    }
    for (int round = 0; round < rounds && !failed; ++round) {
        for (int k = 0; k < sides.size(); ++k)
            sides.at((k + round) % sides.size())();
    }
    if (failed) {
        std::fprintf(stderr, "a transfer failed or gave the wrong size\n");
        return 1;
    }

    double load[3] = {};
    getloadavg(load, 3);
    std::printf(
        "HTTP bodies from nginx on 127.0.0.1, %d rounds, sides interleaved (load average %.2f %.2f %.2f)\n",
        rounds, load[0], load[1], load[2]);
    std::printf("500 MB download to a file, %d rounds, sides interleaved\n", rounds);
    const Rate fileAnchor = rateOf(fileSize, directFile);
    print(QStringLiteral("libcurl directly"), fileAnchor, nullptr);
    print(QStringLiteral("CurlClient.download from C++"), rateOf(fileSize, clientFile), &fileAnchor);
    for (const MemorySide &side : qAsConst(memory)) {
        const qint64 mb = side.size / 1000000;
        std::printf("%lld MB GET to memory, %d rounds, sides interleaved\n", mb, rounds);
        const Rate anchor = rateOf(side.size, side.direct);
        print(QStringLiteral("libcurl directly, %1 MB").arg(mb), anchor, nullptr);
        print(QStringLiteral("CurlClient.get from C++, %1 MB").arg(mb), rateOf(side.size, side.client),
            &anchor);
        print(QStringLiteral("  then getContent from C++, %1 MB").arg(mb),
            rateOf(side.size, side.clientContent), nullptr);
        print(QStringLiteral("get + getContent from page script, %1 MB").arg(mb),
            rateOf(side.size, side.page), &anchor, "0.6");
        print(QStringLiteral("  of which get, %1 MB").arg(mb), rateOf(side.size, side.pageGet), nullptr);
        print(QStringLiteral("  of which getContent, %1 MB").arg(mb), rateOf(side.size, side.pageContent),
            nullptr);
    }
    print(QStringLiteral("bridge alone, a ready string of 100 MB"), rateOf(readySize, pageReady), nullptr);
    return 0;
}

#include "bench_http_throughput.moc"
