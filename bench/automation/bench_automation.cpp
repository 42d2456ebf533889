// Per-call cost of a method call with a small argument on an automation object: from page script
// through the object Corvanix.com.createObject returns, directly with QtDBus in C++ (the anchor),
// the created object's method invoked from C++, and as a dbus-send process. Sides are interleaved
// in rounds; figures are the median of the rounds with min and max, in microseconds per call. Runs
// on a session bus of its own (dbus-run-session) and under a display (xvfb-run) for the page side.
#include "automation/automationbus.h"
#include "pagefixture.h"

#include <QApplication>
#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rounds = 21;
constexpr int Calls = 500;
constexpr int ProcessCalls = 10;

struct Figures
{
    std::vector<double> perCall;
    void print(const char *name, double anchor) const
    {
        std::vector<double> sorted = perCall;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        std::printf("%-34s median %9.1f us  min %9.1f  max %9.1f  (%.2fx QtDBus)\n", name, median,
            sorted.front(), sorted.back(), anchor > 0 ? median / anchor : 0.0);
    }
    double median() const
    {
        std::vector<double> sorted = perCall;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("CVX_BENCH_OWN_BUS")) {
        QCoreApplication launcher(argc, argv);
        QTemporaryDir data;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CVX_BENCH_OWN_BUS"), QStringLiteral("1"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QStringLiteral("dbus-run-session"), {"--", QCoreApplication::applicationFilePath()});
        child.waitForFinished(-1);
        return child.exitCode();
    }
    QApplication app(argc, argv);
    qputenv("CORVANIX_AUTOMATION_HOST", CVX_AUTOMATION_HOST);

    PageFixture page;
    page.loadHtml(QStringLiteral("<html><body>bench</body></html>"),
        QUrl::fromLocalFile(QStringLiteral("/tmp/bench.html")));
    if (!page.js(QStringLiteral("Corvanix.com.regDll('%1') && (window.c = "
                                "Corvanix.com.createObject('CorvanixTest.Calc')) !== null")
                     .arg(QStringLiteral(CVX_TEST_CALC_LIBRARY)))
             .toBool()) {
        std::fprintf(stderr, "bench_automation: the calculator cannot be created\n");
        return 1;
    }
    // The anchor talks to the same object, through its own QtDBus proxy.
    auto *proxy = qobject_cast<QDBusAbstractInterface *>(page.js("c").value<QObject *>());
    QDBusInterface direct(proxy->service(), proxy->path(), proxy->interface(), proxy->connection());
    const QStringList sendArguments {"--session", "--print-reply", "--dest=" + proxy->service(),
        proxy->path(), proxy->interface() + ".echo", "string:abc"};

    Figures script, twin, qtdbus, dbusSend;
    const QString loop
        = QStringLiteral("(function () { var t = performance.now(); for (var i = 0; i < %1; ++i) "
                         "c.echo('abc'); return (performance.now() - t) * 1000 / %1; })()")
              .arg(Calls);
    for (int round = 0; round < Rounds; ++round) {
        script.perCall.push_back(page.js(loop).toDouble());

        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Calls; ++i) {
            QDBusReply<QString> reply = direct.call(QStringLiteral("echo"), QStringLiteral("abc"));
            if (!reply.isValid())
                return 1;
        }
        qtdbus.perCall.push_back(timer.nsecsElapsed() / 1000.0 / Calls);

        // The created object's own method from C++: the script path without the page bridge.
        timer.restart();
        for (int i = 0; i < Calls; ++i) {
            QString answer;
            QMetaObject::invokeMethod(
                proxy, "echo", Q_RETURN_ARG(QString, answer), Q_ARG(QString, QStringLiteral("abc")));
        }
        twin.perCall.push_back(timer.nsecsElapsed() / 1000.0 / Calls);

        timer.restart();
        for (int i = 0; i < ProcessCalls; ++i) {
            QProcess send;
            send.setStandardOutputFile(QProcess::nullDevice());
            send.start(QStringLiteral("dbus-send"), sendArguments);
            send.waitForFinished();
        }
        dbusSend.perCall.push_back(timer.nsecsElapsed() / 1000.0 / ProcessCalls);
    }
    const double anchor = qtdbus.median();
    std::printf("echo('abc') on the calculator, %d rounds\n", Rounds);
    qtdbus.print("QtDBus direct (C++)", anchor);
    twin.print("created object from C++", anchor);
    script.print("page script, created object", anchor);
    dbusSend.print("dbus-send process", anchor);
    page.js(QStringLiteral("Corvanix.com.unregDll('%1')").arg(QStringLiteral(CVX_TEST_CALC_LIBRARY)));
    return 0;
}
