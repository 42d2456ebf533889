// Per-call cost of the shared slots, beside a trivial call made the same way. Figures are medians
// of many rounds, in nanoseconds per call.
#include "core/qxdataseg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

class Trivial : public QObject
{
    Q_OBJECT
public slots:
    QString echo(int index) { return m_text[index & 1]; }

private:
    QString m_text[2] = {QStringLiteral("a short shared value"), QStringLiteral("another value")};
};

double medianNs(const std::function<void()> &call)
{
    constexpr int Rounds = 31;
    constexpr int Calls = 20000;
    std::vector<double> perCall;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Calls; ++i)
            call();
        perCall.push_back(double(timer.nsecsElapsed()) / Calls);
    }
    std::nth_element(perCall.begin(), perCall.begin() + Rounds / 2, perCall.end());
    return perCall[Rounds / 2];
}

void print(const char *what, double ns, double baseline)
{
    std::printf("%-44s %9.1f ns  (%.2f x trivial)\n", what, ns, ns / baseline);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QxDataSeg seg;
    Trivial trivial;
    const QString value = QStringLiteral("a short shared value");
    seg.sharedSet(1, value);
    seg.memorySet(0, value);
    QString sink;

    const double direct = medianNs([&] { sink = trivial.echo(1); });
    const double invoked = medianNs([&] {
        QMetaObject::invokeMethod(
            &trivial, "echo", Qt::DirectConnection, Q_RETURN_ARG(QString, sink), Q_ARG(int, 1));
    });
    std::printf("trivial slot, direct call %28.1f ns\n", direct);
    std::printf("trivial slot, through the meta-object system %9.1f ns\n", invoked);
    print("sharedGet(1), direct", medianNs([&] { sink = seg.sharedGet(1); }), direct);
    print("sharedSet(1, 20 characters), direct", medianNs([&] { seg.sharedSet(1, value); }), direct);
    print("memoryGet(0) of 20 characters, direct", medianNs([&] { sink = seg.memoryGet(0); }), direct);
    const QString kilo(1000, QLatin1Char('k'));
    seg.memorySet(0, kilo);
    print("memoryGet(0) of 1000 characters, direct", medianNs([&] { sink = seg.memoryGet(0); }), direct);
    return sink.isEmpty() ? 1 : 0;
}

#include "bench_processslots.moc"
