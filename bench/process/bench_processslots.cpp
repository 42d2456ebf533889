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

struct Figure
{
    double median = 0;
    double min = 0;
    double max = 0;
};

Figure figureOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

// Times each call in every round, in an order that turns from round to round, so a changing machine
// load and warm-up weigh on all of them alike.
std::vector<Figure> medianNs(const std::vector<std::function<void()>> &calls)
{
    constexpr int Calls = 20000;
    std::vector<std::vector<double>> perCall(calls.size());
    for (int round = 0; round < Rounds; ++round) {
        for (size_t k = 0; k < calls.size(); ++k) {
            const size_t c = (k + size_t(round)) % calls.size();
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < Calls; ++i)
                calls[c]();
            perCall[c].push_back(double(timer.nsecsElapsed()) / Calls);
        }
    }
    std::vector<Figure> figures;
    for (const std::vector<double> &values : perCall)
        figures.push_back(figureOf(values));
    return figures;
}

// The same inside the page: each call is an expression of the page.
std::vector<Figure> pageMedianNs(QWebFrame *frame, const QStringList &calls)
{
    QString cases;
    for (int c = 0; c < calls.size(); ++c)
        cases += QStringLiteral("case %1: for (var i = 0; i < 40000; ++i) { %2; } break; ")
                     .arg(c)
                     .arg(calls.at(c));
    const QString script
        = QStringLiteral("(function() { var n = %2, r = []; for (var c = 0; c < n; ++c) r.push([]);"
                         " for (var k = 0; k < %1; ++k) for (var j = 0; j < n; ++j) {"
                         " var c = (j + k) %% n; var t = performance.now();"
                         " switch (c) { %3 }"
                         " r[c].push((performance.now() - t) * 1e6 / 40000); } return r; })()")
              .arg(Rounds)
              .arg(calls.size())
              .arg(cases)
              .replace(QLatin1String("%%"), QLatin1String("%"));
    std::vector<Figure> figures;
    for (const QVariant &list : frame->evaluateJavaScript(script).toList()) {
        std::vector<double> values;
        for (const QVariant &v : list.toList())
            values.push_back(v.toDouble());
        figures.push_back(figureOf(values));
    }
    return figures;
}

bool failed = false;

// Prints each figure beside the first (the trivial call, the anchor) of its group, with the goal of
// the ratio when the group has one.
void print(const QStringList &names, const std::vector<Figure> &figures, const char *goal = nullptr)
{
    if (figures.size() != size_t(names.size()) || figures.front().median <= 0) {
        failed = true;
        std::printf("  (no figures)\n");
        return;
    }
    for (int k = 0; k < names.size(); ++k) {
        const Figure &f = figures[size_t(k)];
        std::printf(
            "  %-36s: %9.1f ns (min %.1f, max %.1f)", qPrintable(names.at(k)), f.median, f.min, f.max);
        if (k > 0) {
            std::printf(
                "  anchor %.1f ns  ratio %.2f", figures.front().median, f.median / figures.front().median);
            if (goal)
                std::printf(" (goal %s)", goal);
        }
        std::printf("\n");
    }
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

    const QStringList names {QStringLiteral("trivial slot"), QStringLiteral("sharedGet(1)"),
        QStringLiteral("sharedSet(1, 20 characters)"), QStringLiteral("memoryGet(0), 20 characters")};
    std::printf("From C++, direct calls:\n");
    print(names,
        medianNs({[&] { sink = host.trivial(1); }, [&] { sink = seg.sharedGet(1); },
            [&] { seg.sharedSet(1, value); }, [&] { sink = seg.memoryGet(0); }}));

    std::printf("From C++, through the meta-object system:\n");
    auto invoke = [&](const char *method, int index) {
        return [&host, &sink, method, index] {
            QMetaObject::invokeMethod(
                &host, method, Qt::DirectConnection, Q_RETURN_ARG(QString, sink), Q_ARG(int, index));
        };
    };
    print({names.at(0), names.at(1), names.at(3)},
        medianNs({invoke("trivial", 1), invoke("sharedGet", 1), invoke("memoryGet", 0)}));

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
    print(names,
        pageMedianNs(frame,
            {QStringLiteral("slots.trivial(1)"), QStringLiteral("slots.sharedGet(1)"),
                QStringLiteral("slots.sharedSet(1, 'a short shared value')"),
                QStringLiteral("slots.memoryGet(0)")}),
        "<= 2");

    // The real object of a window's page.
    PageFixture window;
    window.loadHtml(QStringLiteral("<p>bench</p>"));
    QWebFrame *windowFrame = window.view()->page()->mainFrame();
    std::printf("From page script, Corvanix.appliction:\n");
    print({QStringLiteral("ver() (trivial)"), names.at(1), names.at(2), names.at(3)},
        pageMedianNs(windowFrame,
            {QStringLiteral("Corvanix.appliction.ver()"), QStringLiteral("Corvanix.appliction.sharedGet(1)"),
                QStringLiteral("Corvanix.appliction.sharedSet(1, 'a short shared value')"),
                QStringLiteral("Corvanix.appliction.memoryGet(0)")}),
        "<= 2");
    return failed || sink.isEmpty() ? 1 : 0;
}

#include "bench_processslots.moc"
