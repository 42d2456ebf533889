// Throughput on the local test server, every side in this one process, sides taking turns in rounds
// (the order turns each round, so page-cache, write-back and allocator state favour none):
//   500 MB download to a file: libcurl's easy interface used directly, CurlClient::download.
//   100 MB GET to memory: libcurl directly into a string, CurlClient::get from C++ (getContent
//   after it timed apart), and from page script client.get followed by client.getContent (the two
//   also timed apart): the C++ getContent beside the page's shows what the bridge adds, and a page
//   call that only returns a ready string of the body's length shows the bridge's own cost.
// Prints MB/s as median with min and max, and the ratio of the medians to libcurl (goal >= 0.9).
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
#include <curl/curl.h>
#include <functional>
#include <string>

namespace {

constexpr qint64 fileSize = 500LL * 1000 * 1000;
constexpr qint64 memorySize = 100LL * 1000 * 1000;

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

void print(const char *name, const Rate &rate, const Rate *anchor)
{
    std::printf("  %-38s: %8.1f MB/s (min %.1f, max %.1f)", name, rate.median, rate.min, rate.max);
    if (anchor)
        std::printf(
            "  anchor %.1f MB/s  ratio %.2f (goal >= 0.9)", anchor->median, rate.median / anchor->median);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? qMax(3, atoi(argv[1])) : 5;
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

    PageFixture page;
    if (!page.loadHtml(
            QStringLiteral("<html><body>benchmark</body></html>"), QUrl(peer.url(QStringLiteral("/"))))
        || !page.js(QStringLiteral("var client = Corvanix.http.createClient(); !!client")).toBool()) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    ReadyText ready(QString(int(memorySize), QLatin1Char('x')));
    page.view()->page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("ready"), &ready);
    CurlClient client;
    QVector<double> pageReady, directFile, clientFile, directMemory, clientMemory, clientContent, pageMemory,
        pageGet, pageContent;
    bool failed = false;
    const QVector<std::function<void()>> sides = {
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
            std::string body;
            directMemory.append(secondsOf([&] { return directGet(memoryUrl, &body, nullptr); }));
            failed |= qint64(body.size()) != memorySize;
        },
        [&] {
            clientMemory.append(secondsOf([&] { return client.get(memoryUrl); }));
            clientContent.append(secondsOf([&] { return client.getContent().size() == memorySize; }));
            failed |= clientContent.last() < 0;
        },
        [&] {
            // The page reads its own clock around each call; the body's length checks the transfer.
            const QVariantList times
                = page.js(QStringLiteral("(function() { var t0 = performance.now();"
                                         "  var ok = client.get('%1');"
                                         "  var t1 = performance.now();"
                                         "  var n = client.getContent().length;"
                                         "  var t2 = performance.now();"
                                         "  return [ok && n == %2, t1 - t0, t2 - t1]; })()")
                              .arg(memoryUrl)
                              .arg(memorySize))
                      .toList();
            failed |= times.size() != 3 || !times.at(0).toBool();
            const double get = times.value(1).toDouble() / 1e3;
            const double content = times.value(2).toDouble() / 1e3;
            pageGet.append(get);
            pageContent.append(content);
            pageMemory.append(get + content);
        },
        [&] {
            const double ms = page.js(QStringLiteral("var t = performance.now(); var n = ready.text().length;"
                                                     " n == %1 ? performance.now() - t : -1")
                                          .arg(memorySize))
                                  .toDouble();
            failed |= ms < 0;
            pageReady.append(ms / 1e3);
        },
    };
    for (int round = 0; round < rounds && !failed; ++round) {
        for (int k = 0; k < sides.size(); ++k)
            sides.at((k + round) % sides.size())();
    }
    if (failed) {
        std::fprintf(stderr, "a transfer failed or gave the wrong size\n");
        return 1;
    }

    std::printf("500 MB download to a file, %d rounds, sides interleaved\n", rounds);
    const Rate fileAnchor = rateOf(fileSize, directFile);
    print("libcurl directly", fileAnchor, nullptr);
    print("CurlClient.download from C++", rateOf(fileSize, clientFile), &fileAnchor);
    std::printf("100 MB GET to memory, %d rounds, sides interleaved\n", rounds);
    const Rate memoryAnchor = rateOf(memorySize, directMemory);
    print("libcurl directly", memoryAnchor, nullptr);
    print("CurlClient.get from C++", rateOf(memorySize, clientMemory), &memoryAnchor);
    print("  then getContent from C++", rateOf(memorySize, clientContent), nullptr);
    print("get + getContent from page script", rateOf(memorySize, pageMemory), &memoryAnchor);
    print("  of which get", rateOf(memorySize, pageGet), nullptr);
    print("  of which getContent", rateOf(memorySize, pageContent), nullptr);
    print("  bridge alone, a ready string", rateOf(memorySize, pageReady), nullptr);
    return 0;
}

#include "bench_http_throughput.moc"
