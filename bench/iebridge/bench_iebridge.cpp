// The browser widget ("application/x-corvanix-ie", a Qt WebEngine view) against a nested view
// ("application/x-corvanix-webkit2") showing the same small page from a loopback server that this
// program serves. Page script inserts the element, waits for its methods, connects onLoadFinished
// and calls nav; the time runs from the insertion to the first onLoadFinished of that page. Memory
// is the proportional set size of the whole process tree (the process and every descendant, so the
// engine's helper processes count), read from /proc/PID/smaps_rollup once the page has loaded.
//
// The first widget of a process pays for loading the plug-in libraries (and for the browser widget,
// starting the engine), so each round runs one fresh child process per side, sides alternating in
// order; in each child the later widgets (kept alive) show what one more costs. A child with a
// nested view also reports whether the engine's library got mapped and the time from its start to
// the nested view's page: the start-up cost a page with only a nested view pays.
//   bench_iebridge [rounds]     (default 7)
// BENCH_PHASES=1 also prints each widget's creation and load times on stderr.

#include "base/qxtrustedorigins.h"
#include "windows/qxbasewin.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebFrame>
#include <QWebSettings>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int laterWidgets = 4;

const char *smallPage = "<!doctype html><html><head><title>small page</title></head><body>"
                        "<h1>A small page</h1><p>Served from the loopback interface.</p>"
                        "<ul><li>one</li><li>two</li><li>three</li></ul></body></html>";

// Serves the small page for every path but the icon, closing each connection after the answer.
class SmallServer final : public QTcpServer
{
public:
    SmallServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [socket]() {
                    const QByteArray request = socket->peek(socket->bytesAvailable());
                    if (!request.contains("\r\n\r\n"))
                        return;
                    socket->readAll();
                    const bool icon = request.startsWith("GET /favicon");
                    const QByteArray body = icon ? QByteArray() : QByteArray(smallPage);
                    socket->write((icon ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n")
                        + QByteArray("Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                                     "Connection: close\r\nContent-Length: ")
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
};

// Receives the page's report that the widget's page has loaded.
class Recorder final : public QObject
{
    Q_OBJECT
public:
    QElapsedTimer clock;
    qint64 loadedNs = -1;
    qint64 createdNs = -1;

public slots:
    void created() { createdNs = clock.nsecsElapsed(); }
    void loaded()
    {
        if (loadedNs < 0) {
            loadedNs = clock.nsecsElapsed();
            emit done();
        }
    }

signals:
    void done();
};

void processEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Proportional set size of this process and all its descendants, in kB.
qint64 treePssKb()
{
    QHash<qint64, QList<qint64>> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[fields.at(1).toLongLong()].append(pid);
    }
    qint64 total = 0;
    QList<qint64> pending {QCoreApplication::applicationPid()};
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeFirst();
        pending += children.value(pid);
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').first().toLongLong();
        }
    }
    return total;
}

bool engineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt5WebEngineCore");
}

// One side in a fresh process: the outer page, then the first and the later widgets.
int runChild(const QString &type, const QString &url, const QElapsedTimer &sinceStart)
{
    QCoreApplication::addLibraryPath(QStringLiteral(CVX_BIN_DIR_LITERAL "/plugins"));
    QWebSettings::globalSettings()->setAttribute(QWebSettings::PluginsEnabled, true);
    QTemporaryDir folder;
    QxBaseWin window(true, folder.filePath(QStringLiteral("cookies.dat")));
    window.resize(1000, 800);
    window.show();
    // setHtml may finish before it returns.
    bool outerLoaded = false;
    QEventLoop loop;
    QObject::connect(&window, &QWebView::loadFinished, &loop, [&]() {
        outerLoaded = true;
        loop.quit();
    });
    // The page stands for the application's own page, which plug-ins are only given to.
    QxTrustedOrigins::trust(url);
    window.setHtml(QStringLiteral("<html><body></body></html>"), QUrl(url));
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!outerLoaded)
        loop.exec();
    processEventsFor(300);
    Recorder recorder;
    window.page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("recorder"), &recorder);

    const bool nested = type.endsWith(QLatin1String("webkit2"));
    // The nested view loads about:blank first: only its load of the page counts.
    const QString wanted
        = nested ? QStringLiteral("e.eval('location.href') == target") : QStringLiteral("true");
    const QString insert
        = QStringLiteral("(function () {"
                         "  var e = document.createElement('embed'), target = '%1';"
                         "  e.type = '%2'; e.width = 240; e.height = 160; document.body.appendChild(e);"
                         "  function ready() {"
                         "    if (typeof e.nav !== 'function') { setTimeout(ready, 0); return; }"
                         "    recorder.created();"
                         "    e.onLoadFinished.connect(function () { if (%3) recorder.loaded(); });"
                         "    e.nav(target);"
                         "  }"
                         "  ready();"
                         "})()")
              .arg(url, type, wanted);

    QJsonArray widgets;
    qint64 before = treePssKb();
    for (int i = 0; i <= laterWidgets; ++i) {
        recorder.loadedNs = -1;
        QEventLoop wait;
        QObject::connect(&recorder, &Recorder::done, &wait, &QEventLoop::quit);
        QTimer::singleShot(60000, &wait, &QEventLoop::quit);
        recorder.clock.start();
        window.page()->mainFrame()->evaluateJavaScript(insert);
        if (recorder.loadedNs < 0)
            wait.exec();
        if (recorder.loadedNs < 0)
            return 1;
        const double ms = recorder.loadedNs / 1e6;
        const double sinceStartMs = sinceStart.nsecsElapsed() / 1e6;
        processEventsFor(500);
        const qint64 after = treePssKb();
        widgets.append(QJsonArray {ms, double(after - before), sinceStartMs, engineMapped()});
        if (qEnvironmentVariableIsSet("BENCH_PHASES"))
            std::fprintf(stderr, "phase: created %.1f ms, loaded %.1f ms\n", recorder.createdNs / 1e6, ms);
        before = after;
    }
    std::printf("%s\n", QJsonDocument(widgets).toJson(QJsonDocument::Compact).constData());
    return 0;
}

struct Figures
{
    QVector<double> values;
    double median() const { return values.isEmpty() ? 0 : sorted().at(values.size() / 2); }
    QVector<double> sorted() const
    {
        QVector<double> copy = values;
        std::sort(copy.begin(), copy.end());
        return copy;
    }
    QString text(const char *unit, int decimals = 1) const
    {
        const QVector<double> all = sorted();
        if (all.isEmpty())
            return QStringLiteral("no figures");
        return QStringLiteral("%1 %2 (min %3, max %4, n=%5)")
            .arg(median(), 0, 'f', decimals)
            .arg(QLatin1String(unit))
            .arg(all.first(), 0, 'f', decimals)
            .arg(all.last(), 0, 'f', decimals)
            .arg(all.size());
    }
};

struct Side
{
    Figures firstMs, firstMb, laterMs, laterMb, startToLoadedMs;
    int mappedAfterFirst = 0, children = 0;
};

bool runRound(const QString &side, const QString &url, Side &into)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(
        &child, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    QTimer::singleShot(180000, &loop, &QEventLoop::quit);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--side"), side, url});
    loop.exec();
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(5000);
        return false;
    }
    const QJsonArray widgets = QJsonDocument::fromJson(child.readAllStandardOutput()).array();
    if (child.exitCode() != 0 || widgets.size() != laterWidgets + 1)
        return false;
    ++into.children;
    for (int i = 0; i < widgets.size(); ++i) {
        const QJsonArray widget = widgets.at(i).toArray();
        if (i == 0) {
            into.firstMs.values.append(widget.at(0).toDouble());
            into.firstMb.values.append(widget.at(1).toDouble() / 1024);
            into.startToLoadedMs.values.append(widget.at(2).toDouble());
            into.mappedAfterFirst += widget.at(3).toBool() ? 1 : 0;
        } else {
            into.laterMs.values.append(widget.at(0).toDouble());
            into.laterMb.values.append(widget.at(1).toDouble() / 1024);
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (argc == 4 && QByteArray(argv[1]) == "--side") {
        QApplication application(argc, argv);
        const QString type = QByteArray(argv[2]) == "ie" ? QStringLiteral("application/x-corvanix-ie")
                                                         : QStringLiteral("application/x-corvanix-webkit2");
        return runChild(type, QString::fromUtf8(argv[3]), sinceStart);
    }
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    SmallServer server;
    if (!server.listen(QHostAddress::LocalHost)) {
        std::printf("no loopback server\n");
        return 1;
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/small.html").arg(server.serverPort());
    Side ie, view;
    for (int round = 0; round < rounds; ++round) {
        const bool ieFirst = round % 2 == 0;
        const QString first = ieFirst ? QStringLiteral("ie") : QStringLiteral("view");
        const QString second = ieFirst ? QStringLiteral("view") : QStringLiteral("ie");
        if (!runRound(first, url, ieFirst ? ie : view) || !runRound(second, url, ieFirst ? view : ie)) {
            std::printf("a child process failed in round %d\n", round + 1);
            return 1;
        }
    }

    const auto ratio
        = [](const Figures &a, const Figures &b) { return b.median() > 0 ? a.median() / b.median() : 0; };
    std::printf(
        "IE widget against a nested view, one small loopback page, %d rounds: one fresh process per side "
        "and round, sides alternating; %d later widgets per process\n",
        rounds, laterWidgets);
    std::printf("  first widget, insertion to loaded: IE %s; nested view %s; ratio %.2f\n",
        qPrintable(ie.firstMs.text("ms")), qPrintable(view.firstMs.text("ms")),
        ratio(ie.firstMs, view.firstMs));
    std::printf("  later widget, insertion to loaded: IE %s; nested view %s; ratio %.2f (goal <= 1.5)\n",
        qPrintable(ie.laterMs.text("ms")), qPrintable(view.laterMs.text("ms")),
        ratio(ie.laterMs, view.laterMs));
    std::printf("  first widget, process tree PSS added: IE %s; nested view %s\n",
        qPrintable(ie.firstMb.text("MB")), qPrintable(view.firstMb.text("MB")));
    std::printf("  later widget, process tree PSS added: IE %s; nested view %s\n",
        qPrintable(ie.laterMb.text("MB")), qPrintable(view.laterMb.text("MB")));
    std::printf("A page with one nested view, in a fresh process\n");
    std::printf("  process start to the nested view's page loaded: %s\n",
        qPrintable(view.startToLoadedMs.text("ms")));
    std::printf("  process tree PSS added by the nested view: %s\n", qPrintable(view.firstMb.text("MB")));
    std::printf("  Qt WebEngine library mapped afterwards: in %d of %d processes\n", view.mappedAfterFirst,
        view.children);
    return 0;
}

#include "bench_iebridge.moc"
