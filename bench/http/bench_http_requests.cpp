// Sequential small GETs (500, or the number given) from nginx on 127.0.0.1: libcurl's easy interface
// directly, CurlClient::get called from C++, and from page script (get, then getContent, as pages
// read what they fetched). Prints the median per request and the
// ratios to the direct figure (goal: at most 1.3). Over plain HTTP the direct side takes a fresh
// handle per request; over HTTPS it keeps one handle, and with it its connection, for all requests.
#include "base/qxtrustedorigins.h"
#include "benchpeer.h"
#include "core/qxcoreapplication.h"
#include "http/clibcurl.h"
#include "http/curlclient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QVector>
#include <QWebFrame>
#include <QWebView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

class BenchClock final : public QObject
{
    Q_OBJECT
public:
    BenchClock() { m_clock.start(); }
public slots:
    double now() const { return m_clock.nsecsElapsed() / 1e6; }

private:
    QElapsedTimer m_clock;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    CLibcurl::globalInit();
    BenchPeer peer;
    if (!peer.start()) {
        std::fprintf(stderr, "the test server did not start\n");
        return 1;
    }
    // An optional argument sets the number of requests per side (a multiple of the five rounds).
    const int count = argc > 1 ? qMax(5, QByteArray(argv[1]).toInt() / 5 * 5) : 500;

    QWebView view;
    new QxCoreApplication(&view, &view, QString(), QStringLiteral("Corvanix"));
    // The page comes from the test server's origin, which the application trusts as it would its
    // start URL; setHtml may finish loading before it returns.
    QxTrustedOrigins::trust(peer.url(QStringLiteral("/")));
    bool loaded = false;
    QObject::connect(&view, &QWebView::loadFinished, [&loaded]() { loaded = true; });
    view.setHtml(QStringLiteral("<html><body>benchmark</body></html>"), QUrl(peer.url(QStringLiteral("/"))));
    while (!loaded)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The page reads a monotonic clock with sub-millisecond resolution through a native object.
    BenchClock clock;
    QWebFrame *frame = view.page()->mainFrame();
    frame->addToJavaScriptWindowObject(QStringLiteral("benchClock"), &clock);
    frame->evaluateJavaScript(
        QStringLiteral("var client = Corvanix.http.createClient(); client.setSslVerify(false);"));

    const auto parse = [](const QString &text, QVector<double> &into) {
        for (const QString &time : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            into.append(time.toDouble());
    };
    CurlClient client;
    client.setSslVerify(false);
    for (const bool secure : {false, true}) {
        const QString url
            = secure ? peer.secureUrl(QStringLiteral("/small")) : peer.url(QStringLiteral("/small"));
        const QString directMode = secure ? QStringLiteral("reuse") : QStringLiteral("requests");
        // The three sides take turns in rounds of 100 requests, so a changing machine load weighs on
        // all of them alike.
        const int rounds = 5;
        const int perRound = count / rounds;
        QVector<double> direct, fromCpp, fromPage;
        for (int round = 0; round < rounds; ++round) {
            for (int side = 0; side < 3; ++side) {
                switch ((side + round) % 3) {
                case 0:
                    parse(BenchPeer::runDirect({directMode, url, QString::number(perRound)}), direct);
                    break;
                case 1:
                    for (int i = 0; i < perRound; ++i) {
                        QElapsedTimer timer;
                        timer.start();
                        if (!client.get(url))
                            return 1;
                        fromCpp.append(timer.nsecsElapsed() / 1e6);
                    }
                    break;
                case 2:
                    parse(frame
                              ->evaluateJavaScript(QStringLiteral(
                                  "(function() { var t = [];"
                                  "  for (var i = 0; i < %1; ++i) {"
                                  "    var start = benchClock.now();"
                                  "    if (!client.get('%2') || !client.getContent()) return '';"
                                  "    t.push(benchClock.now() - start); }"
                                  "  return t.join(' '); })()")
                                                       .arg(perRound)
                                                       .arg(url))
                              .toString(),
                        fromPage);
                    break;
                }
            }
        }
        if (direct.size() != count || fromCpp.size() != count || fromPage.size() != count) {
            std::fprintf(stderr, "some requests failed\n");
            return 1;
        }
        double load[3] = {};
        getloadavg(load, 3);
        std::printf(
            "%d sequential small GETs over %s, per request, %d rounds, sides interleaved (load average "
            "%.2f %.2f %.2f)\n",
            count, secure ? "HTTPS" : "HTTP", rounds, load[0], load[1], load[2]);
        const double anchor = BenchPeer::median(direct);
        const auto print = [anchor](const char *name, QVector<double> values, bool compared) {
            std::sort(values.begin(), values.end());
            std::printf("  %-34s: %.3f ms (min %.3f, max %.3f)", name, BenchPeer::median(values),
                values.first(), values.last());
            if (compared)
                std::printf(
                    "  anchor %.3f ms  ratio %.2f (goal <= 1.3)", anchor, BenchPeer::median(values) / anchor);
            std::printf("\n");
        };
        print(secure ? "libcurl directly, one handle kept" : "libcurl directly", direct, false);
        print("CurlClient.get from C++", fromCpp, true);
        print("get + getContent from page script", fromPage, true);
    }
    return 0;
}

#include "bench_http_requests.moc"
