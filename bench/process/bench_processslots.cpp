// Per-call cost of the shared slots, beside a trivial slot called the same way: directly from C++,
// and from page script through the script bridge. Figures are medians of 31 rounds, in nanoseconds
// per call. Run under a display (xvfb-run) for the page figures.
#include "pagefixture.h"
#include "process/qxdataseg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Rounds = 31;

// Stands in for the application object: the slot methods are the same one-line forwards.
class SlotHost : public QObject
{
    Q_OBJECT
public slots:
    QString trivial(int index) { return m_text[index & 1]; }
    QString sharedGet(int index) { return m_seg.sharedGet(index); }
    void sharedSet(int index, const QString &str) { m_seg.sharedSet(index, str); }
    QString memoryGet(int index) { return m_seg.memoryGet(index); }

private:
    QxDataSeg m_seg;
    QString m_text[2] = {QStringLiteral("a short shared value"), QStringLiteral("another value")};
};

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double medianNs(const std::function<void()> &call)
{
    constexpr int Calls = 20000;
    std::vector<double> perCall;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Calls; ++i)
            call();
        perCall.push_back(double(timer.nsecsElapsed()) / Calls);
    }
    return median(perCall);
}

// Times `call` (an expression of the page using `slots`) in rounds inside the page.
double pageMedianNs(QWebFrame *frame, const QString &call)
{
    const QString script
        = QStringLiteral("(function() { var r = []; for (var k = 0; k < %1; ++k) {"
                         " var t = performance.now(); for (var i = 0; i < 40000; ++i) { %2; }"
                         " r.push((performance.now() - t) * 1e6 / 40000); } return r; })()")
              .arg(Rounds)
              .arg(call);
    std::vector<double> perCall;
    for (const QVariant &v : frame->evaluateJavaScript(script).toList())
        perCall.push_back(v.toDouble());
    return perCall.empty() ? 0 : median(perCall);
}

void print(const char *what, double ns, double baseline)
{
    std::printf("  %-40s %9.1f ns  (%.2f x trivial)\n", what, ns, ns / baseline);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QxDataSeg seg;
    SlotHost host;
    const QString value = QStringLiteral("a short shared value");
    seg.sharedSet(1, value);
    seg.memorySet(0, value);
    QString sink;

    std::printf("From C++, direct calls:\n");
    const double direct = medianNs([&] { sink = host.trivial(1); });
    print("trivial slot", direct, direct);
    print("sharedGet(1)", medianNs([&] { sink = seg.sharedGet(1); }), direct);
    print("sharedSet(1, 20 characters)", medianNs([&] { seg.sharedSet(1, value); }), direct);
    print("memoryGet(0), 20 characters", medianNs([&] { sink = seg.memoryGet(0); }), direct);

    std::printf("From C++, through the meta-object system:\n");
    auto invoke = [&](const char *method) {
        return medianNs([&] {
            QMetaObject::invokeMethod(
                &host, method, Qt::DirectConnection, Q_RETURN_ARG(QString, sink), Q_ARG(int, 1));
        });
    };
    const double invoked = invoke("trivial");
    print("trivial slot", invoked, invoked);
    print("sharedGet(1)", invoke("sharedGet"), invoked);
    print("memoryGet(0), 20 characters", invoke("memoryGet"), invoked);

    QWebView view;
    QWebFrame *frame = view.page()->mainFrame();
    QObject::connect(frame, &QWebFrame::javaScriptWindowObjectCleared,
        [&] { frame->addToJavaScriptWindowObject(QStringLiteral("slots"), &host); });
    bool loaded = false;
    QObject::connect(&view, &QWebView::loadFinished, [&loaded] { loaded = true; });
    view.setHtml(QStringLiteral("<html><body>bench</body></html>"));
    // The load may finish inside setHtml already.
    while (!loaded)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("From page script:\n");
    const double page = pageMedianNs(frame, QStringLiteral("slots.trivial(1)"));
    print("trivial slot", page, page);
    print("sharedGet(1)", pageMedianNs(frame, QStringLiteral("slots.sharedGet(1)")), page);
    print("sharedSet(1, 20 characters)",
        pageMedianNs(frame, QStringLiteral("slots.sharedSet(1, 'a short shared value')")), page);
    print("memoryGet(0), 20 characters", pageMedianNs(frame, QStringLiteral("slots.memoryGet(0)")), page);

    // The real object of a window's page.
    PageFixture window;
    window.loadHtml(QStringLiteral("<p>bench</p>"));
    QWebFrame *windowFrame = window.view()->page()->mainFrame();
    std::printf("From page script, Corvanix.appliction:\n");
    const double ver = pageMedianNs(windowFrame, QStringLiteral("Corvanix.appliction.ver()"));
    print("ver() (trivial)", ver, ver);
    print("sharedGet(1)", pageMedianNs(windowFrame, QStringLiteral("Corvanix.appliction.sharedGet(1)")), ver);
    print("sharedSet(1, 20 characters)",
        pageMedianNs(windowFrame, QStringLiteral("Corvanix.appliction.sharedSet(1, 'a short shared value')")),
        ver);
    print("memoryGet(0), 20 characters",
        pageMedianNs(windowFrame, QStringLiteral("Corvanix.appliction.memoryGet(0)")), ver);
    return sink.isEmpty() ? 1 : 0;
}

#include "bench_processslots.moc"
