// Native window operations under a real window manager (openbox on the virtual display), checked
// from outside with xprop, xdotool and wmctrl.

#include "pagefixture.h"
#include "peerprocess.h"
#include "platform/windowops.h"

#include <QProcess>
#include <QTest>
#include <QWebView>

namespace {

// Runs a tool and returns its trimmed standard output, waiting up to ten seconds. A tool that
// fails to start, times out or prints nothing yields an empty string, which the callers' checks
// read as not yet true, so QTRY_ retries.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Formats the id as wmctrl -l lists it, 0x plus eight zero-padded hex digits: 0x1a00003 becomes
// 0x01a00003, so a substring match finds the window.
QString hexId(QWidget *window)
{
    return QStringLiteral("0x%1").arg(window->winId(), 8, 16, QLatin1Char('0'));
}

// xdotool's "getwindowgeometry --shell" as a rectangle.
QRect outsideGeometry(QWidget *window)
{
    // Each line is KEY=value; keys other than X, Y, WIDTH and HEIGHT go unused, and a missing key
    // reads as 0.
    QMap<QString, int> values;
    for (const QString &line :
        run("xdotool", {"getwindowgeometry", "--shell", QString::number(window->winId())}).split('\n')) {
        values.insert(line.section('=', 0, 0), line.section('=', 1).toInt());
    }
    return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
}

} // namespace

class WindowOpsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void managedWithTaskbarEntry();
    void alwaysOnTop();
    void activation();
    void geometry();
    void dragMovesWindow();
    void edgesResizeWindow();
    void minimiseAndRestore();

private:
    bool showPage(PageFixture &page, const QString &html = QString());
    // Openbox, started once in initTestCase and kept running for every test function after it.
    PeerProcess m_windowManager;
};

void WindowOpsTest::initTestCase()
{
    // Windows need a manager before they are shown; the wait polls the root window's
    // _NET_SUPPORTING_WM_CHECK, which an EWMH window manager sets once it manages the screen.
    QVERIFY(m_windowManager.start("openbox", {"--sm-disable"}));
    QVERIFY(QTest::qWaitFor(
        []() {
            return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
        },
        10000));
}

bool WindowOpsTest::showPage(PageFixture &page, const QString &html)
{
    // An empty html gives a one-word page with no margin. Each test then works on a 400×300 window
    // requested at 200,150. Any failed step returns false, so the caller's QVERIFY stops the test.
    if (!page.loadHtml(
            html.isEmpty() ? QStringLiteral("<body style='margin:0;background:#abc'>x</body>") : html))
        return false;
    page.view()->setGeometry(200, 150, 400, 300);
    page.view()->show();
    if (!QTest::qWaitForWindowExposed(page.view()))
        return false;
    // Settled: placed, focused and no longer moved by the window manager.
    page.dialog()->activateWindow();
    return QTest::qWaitFor([&page]() { return page.view()->isActiveWindow(); }, 5000);
}

void WindowOpsTest::managedWithTaskbarEntry()
{
    PageFixture page;
    QVERIFY(showPage(page));
    // Managed by the window manager (so it can take the focus), and not kept off the taskbar.
    QTRY_VERIFY(run("wmctrl", {"-l"}).contains(hexId(page.view())));
    QVERIFY(!run("xprop", {"-id", QString::number(page.view()->winId()), "_NET_WM_STATE"})
                 .contains("SKIP_TASKBAR"));
}

void WindowOpsTest::alwaysOnTop()
{
    PageFixture page;
    QVERIFY(showPage(page));
    const QStringList state = {"-id", QString::number(page.view()->winId()), "_NET_WM_STATE"};
    // The state is set through the script and read from outside with xprop, polled because the
    // manager applies it asynchronously.
    page.js("CorvanixMe.topMost(true)");
    QTRY_VERIFY(run("xprop", state).contains("_NET_WM_STATE_ABOVE"));
    QVERIFY(!WindowOps::setAlwaysOnTop(page.view(), true)); // already on top: nothing to do
    page.js("CorvanixMe.topMost(false)");
    QTRY_VERIFY(!run("xprop", state).contains("_NET_WM_STATE_ABOVE"));
}

void WindowOpsTest::activation()
{
    PageFixture first, second;
    QVERIFY(showPage(first));
    QVERIFY(showPage(second));
    first.js("CorvanixMe.activateWindow()");
    // xdotool getactivewindow prints the id in decimal, hence QString::number rather than hexId.
    QTRY_COMPARE(run("xdotool", {"getactivewindow"}), QString::number(first.view()->winId()));
    QTRY_VERIFY(first.js("CorvanixMe.isActiveWindow()").toBool());
    second.js("CorvanixMe.activateWindow()");
    QTRY_COMPARE(run("xdotool", {"getactivewindow"}), QString::number(second.view()->winId()));
}

void WindowOpsTest::geometry()
{
    PageFixture page;
    QVERIFY(showPage(page));
    // The move passes through the window manager asynchronously, so the position is polled; the
    // script's width and height must then match what xdotool measures.
    page.js("CorvanixMe.move(321, 234)");
    QTRY_COMPARE(outsideGeometry(page.view()).topLeft(), QPoint(321, 234));
    QCOMPARE(page.js("CorvanixMe.windowWidth()").toInt(), outsideGeometry(page.view()).width());
    QCOMPARE(page.js("CorvanixMe.windowHeight()").toInt(), outsideGeometry(page.view()).height());
    QTRY_COMPARE(page.js("CorvanixMe.getLeft()").toInt(), 321);
    page.js("CorvanixMe.centerScreen()");
    // Centring the 400×300 window in a 1920×1080 area gives (760, 390).
    QTRY_COMPARE(outsideGeometry(page.view()).topLeft(), QPoint((1920 - 400) / 2, (1080 - 300) / 2));
}

void WindowOpsTest::dragMovesWindow()
{
    PageFixture page;
    QVERIFY(showPage(page));
    // Where the window really is: the window manager may have placed it elsewhere than asked.
    const QPoint origin = outsideGeometry(page.view()).topLeft();
    // Presses 100 px right of and 20 px below the window's top-left, then makes five moves of (30,
    // 20): (150, 100) in all, the travel the final check expects.
    const QPoint start = origin + QPoint(100, 20);
    run("xdotool", {"mousemove", QString::number(start.x()), QString::number(start.y())});
    run("xdotool", {"mousedown", "1"});
    QTest::qWait(300);
    // What a page's mousedown handler on its title bar does while the button is held.
    page.js("CorvanixMe.move()");
    QTest::qWait(300); // the window manager takes the pointer over
    for (int step = 1; step <= 5; ++step) {
        run("xdotool",
            {"mousemove", QString::number(start.x() + 30 * step), QString::number(start.y() + 20 * step)});
        QTest::qWait(50);
    }
    run("xdotool", {"mouseup", "1"});
    QTRY_COMPARE(outsideGeometry(page.view()).topLeft(), origin + QPoint(150, 100));
}

void WindowOpsTest::edgesResizeWindow()
{
    PageFixture page;
    QVERIFY(showPage(page));
    page.js("CorvanixMe.setDragSzie(true)");
    // Two pixels inside the right edge, 150 px down. Four moves of 25 px widen the 400 px window
    // to 500, while its height must stay 300.
    const QPoint edge = outsideGeometry(page.view()).topLeft() + QPoint(page.view()->width() - 2, 150);
    run("xdotool", {"mousemove", QString::number(edge.x()), QString::number(edge.y())});
    QTest::qWait(100);
    QTest::qWait(200);
    run("xdotool", {"mousedown", "1"});
    QTest::qWait(500); // the press reaches the window, which hands the pointer to the window manager
    for (int step = 1; step <= 4; ++step) {
        run("xdotool", {"mousemove", QString::number(edge.x() + 25 * step), QString::number(edge.y())});
        QTest::qWait(50);
    }
    run("xdotool", {"mouseup", "1"});
    QTRY_COMPARE(page.view()->width(), 500);
    QCOMPARE(page.view()->height(), 300);
}

void WindowOpsTest::minimiseAndRestore()
{
    PageFixture page;
    QVERIFY(showPage(page));
    page.js("CorvanixMe.showMinimized()");
    QTRY_VERIFY(page.js("CorvanixMe.isMinimized()").toBool());
    page.js("CorvanixMe.showNormal()");
    QTRY_VERIFY(!page.js("CorvanixMe.isMinimized()").toBool());
    QTRY_VERIFY(page.view()->isVisible());
}

QTEST_MAIN(WindowOpsTest)
#include "tst_windowops.moc"
