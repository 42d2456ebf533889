// 500 sequential small GETs on the local test server: libcurl's easy interface directly, then
// CurlClient::get called from C++, then from page script. Prints the median per request and the
// ratios to the direct figure (goal: at most 1.3).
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
#include <cstdio>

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
    const int count = 500;
    const QString url = peer.url(QStringLiteral("/small"));

    const double direct
        = BenchPeer::runDirect({QStringLiteral("requests"), url, QString::number(count)}).toDouble();

    CurlClient client;
    QVector<double> times;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!client.get(url))
            return 1;
        times.append(clock.nsecsElapsed() / 1e6);
    }
    const double fromCpp = BenchPeer::median(times);

    QWebView view;
    new QxCoreApplication(&view, &view, QString(), QStringLiteral("Corvanix"));
    // setHtml may finish loading before it returns.
    bool loaded = false;
    QObject::connect(&view, &QWebView::loadFinished, [&loaded]() { loaded = true; });
    view.setHtml(QStringLiteral("<html><body>benchmark</body></html>"), QUrl(peer.url(QStringLiteral("/"))));
    while (!loaded)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The page reads a monotonic clock with sub-millisecond resolution through a native object.
    BenchClock clock;
    view.page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("benchClock"), &clock);
    const QString pageTimes = view.page()
                                  ->mainFrame()
                                  ->evaluateJavaScript(QStringLiteral(
                                      "(function() { var c = Corvanix.http.createClient(), t = [];"
                                      "  for (var i = 0; i < %1; ++i) {"
                                      "    var start = benchClock.now();"
                                      "    if (!c.get('%2')) return '';"
                                      "    t.push(benchClock.now() - start); }"
                                      "  return t.join(' '); })()")
                                                           .arg(count)
                                                           .arg(url))
                                  .toString();
    times.clear();
    for (const QString &time : pageTimes.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        times.append(time.toDouble());
    const double fromPage = times.size() == count ? BenchPeer::median(times) : 0;

    std::printf("%d sequential small GETs, median per request\n", count);
    std::printf("  libcurl easy interface directly : %.3f ms\n", direct);
    std::printf(
        "  CurlClient.get from C++         : %.3f ms  ratio %.2f (goal <= 1.3)\n", fromCpp, fromCpp / direct);
    std::printf("  CurlClient.get from page script : %.3f ms  ratio %.2f (goal <= 1.3)\n", fromPage,
        fromPage / direct);
    return direct > 0 && fromPage > 0 ? 0 : 1;
}

#include "bench_http_requests.moc"
