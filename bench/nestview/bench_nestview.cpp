// Creating one nested view (embed inserted until its about:blank document is complete) against
// opening one secondary window with Corvanix.dialogs.add (until its about:blank document is
// complete), in the real program. The page measures both sides alternately, 20 rounds each,
// waiting the same way (a zero timeout poll), and reads its resident memory from /proc before and
// after each creation; the objects stay alive, so each delta is what one more costs. Prints the
// median with min and max.

#include "windows/qxcookierules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Runs inside the program. Each of the 20 rounds measures one nested view and one secondary
// window, the view first in odd rounds and the window first in even rounds, and records a
// [milliseconds, resident kB delta] pair for each. rss() yields 0 when the status text has no
// VmRSS line. When done, the page stores the JSON in a percent-escaped cookie and closes itself,
// which ends the parent's wait.
const char *page = R"(<html><body><script>
var me = CorvanixMe, app = Corvanix, rounds = 20, round = 0, results = {view: [], window: []};
function rss() {
  var m = /VmRSS:\s*(\d+)/.exec(app.file.readString('/proc/self/status'));
  return m ? parseInt(m[1], 10) : 0;
}
function poll(done, then) { if (done()) then(); else setTimeout(function () { poll(done, then); }, 0); }
function view(then) {
  var kb = rss(), t = performance.now();
  var e = document.createElement('embed');
  e.type = 'application/x-corvanix-webkit2'; e.width = 50; e.height = 50;
  document.body.appendChild(e);
  poll(function () { return typeof e.eval === 'function' && e.eval('document.readyState') === 'complete'; },
       function () { results.view.push([performance.now() - t, rss() - kb]); then(); });
}
function win(then) {
  var kb = rss(), t = performance.now();
  var d = app.dialogs.add('bench' + round, 'about:blank');
  poll(function () { return d.eval('document.readyState') === 'complete'; },
       function () { results.window.push([performance.now() - t, rss() - kb]); d.hide && d.hide(); then(); });
}
function next() {
  if (round === rounds) {
    me.setCookie('results', escape(JSON.stringify(results)), 'bench.test');
    setTimeout(function () { me.close(); }, 10);
    return;
  }
  ++round;
  if (round % 2) view(function () { win(next); }); else win(function () { view(next); });
}
setTimeout(next, 200);
</script></body></html>)";

// The median is the element at size/2, so with 20 values it is the 11th smallest, the upper of the
// two middle ones.
void report(const char *label, QVector<double> values, const char *unit)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return;
    std::printf("%-28s median %8.2f %s  (min %.2f, max %.2f, n=%d)\n", label, values.at(values.size() / 2),
        unit, values.first(), values.last(), int(values.size()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QString bin = QStringLiteral(CVX_BIN_DIR_LITERAL);
    QTemporaryDir app, home;
    // The plugin library has to sit in a plugins directory beside the copied binary and its
    // library.
    QDir(app.path()).mkpath(QStringLiteral("plugins"));
    for (const QString &file :
        {QStringLiteral("Corvanix"), QStringLiteral("libcvx.so"), QStringLiteral("plugins/libqnestview.so")})
        QFile::copy(bin + QLatin1Char('/') + file, app.filePath(file));
    // Makes the copied binary readable and executable by its owner so QProcess can start it.
    QFile::setPermissions(
        app.filePath(QStringLiteral("Corvanix")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile pageFile(home.filePath(QStringLiteral("bench.html")));
    pageFile.open(QIODevice::WriteOnly);
    pageFile.write(page);
    pageFile.close();

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the program's data directory at the temporary home, which is where the cookie file
    // read below lives.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(home.path());
    program.start(app.filePath(QStringLiteral("Corvanix")), {pageFile.fileName()});
    // Waits at most 180 seconds; the page closes the program itself once it has written its
    // cookie.
    if (!program.waitForFinished(180000)) {
        std::printf("the program did not finish\n");
        return 1;
    }
    QString json;
    for (const QNetworkCookie &cookie :
        QxCookieRules::readCookieFile(home.filePath(QStringLiteral("Corvanix/cache/cache.dat")))) {
        // Only the cookie named results carries the figures; its value is percent-decoded to undo
        // the page's escape().
        if (cookie.name() == "results")
            json = QUrl::fromPercentEncoding(cookie.value());
    }
    const QJsonObject results = QJsonDocument::fromJson(json.toUtf8()).object();
    // No cookie, a cookie that is not a JSON object, or an empty object all end here.
    if (results.isEmpty()) {
        std::printf("no results\n");
        return 1;
    }
    for (const QString &side : {QStringLiteral("view"), QStringLiteral("window")}) {
        QVector<double> ms, kb;
        // Each entry is a [time, delta] pair, split into ms and kb in page order.
        for (const QJsonValue &pair : results.value(side).toArray()) {
            ms.append(pair.toArray().at(0).toDouble());
            kb.append(pair.toArray().at(1).toDouble());
        }
        const QByteArray name = side == QLatin1String("view") ? "nested view" : "secondary window";
        report((name + " time").constData(), ms, "ms");
        report((name + " resident delta").constData(), kb, "kB");
    }
    return 0;
}
