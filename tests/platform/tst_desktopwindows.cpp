// The desktop-window helpers on their own, against a window of this process seen through the
// runtime's own X connection (no window manager runs: states are written to the window's
// properties), and against ids that name no window.
#include "platform/desktopwindows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <QtTest>

using namespace DesktopWindows;

// Each test gets a fresh, shown Recorder from init and loses it in cleanup, so style bits written
// by one test never carry into the next.
class TestDesktopWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void describesTheWindow();
    void staleIdsAnswerNothing_data();
    void staleIdsAnswerNothing();
    void styleRoundTrip_data();
    void styleRoundTrip();
    void inputReachesTheWindow();

private:
    QWidget *m_window = nullptr;
    // Valid only between init and cleanup, since m_window is null outside them.
    WindowId id() const { return WindowId(m_window->winId()); }
};

namespace {

// A window that counts the key presses and the mouse presses it receives.
class Recorder final : public QWidget
{
public:
    int keys = 0;
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keys; }
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

} // namespace

void TestDesktopWindows::init()
{
    // Always a Recorder, which is what makes the static_cast in inputReachesTheWindow hold.
    m_window = new Recorder;
    m_window->setWindowTitle(QStringLiteral("Fenster Ü"));
    m_window->resize(200, 120);
    m_window->show();
    // The window must be mapped before its properties are read or input is sent to it.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestDesktopWindows::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void TestDesktopWindows::describesTheWindow()
{
    QVERIFY(isWindow(id()));
    QCOMPARE(title(id()), QStringLiteral("Fenster Ü"));
    QCOMPARE(className(id()), QCoreApplication::applicationName());
    QCOMPARE(processId(id()), QCoreApplication::applicationPid());
    // A window with no children has no topmost child.
    QCOMPARE(topChild(id()), WindowId(0));
}

void TestDesktopWindows::staleIdsAnswerNothing_data()
{
    QTest::addColumn<quint32>("window");
    QTest::newRow("zero") << 0u;
    // An id under which no window was made; every helper must answer with its empty value without
    // breaking the connection.
    QTest::newRow("never made") << 0x7ffffff0u;
}

void TestDesktopWindows::staleIdsAnswerNothing()
{
    QFETCH(quint32, window);
    QVERIFY(!isWindow(window));
    QCOMPARE(title(window), QString());
    QCOMPARE(className(window), QString());
    QCOMPARE(processId(window), qint64(0));
    QVERIFY(!activate(window));
    QVERIFY(!show(window, ShowCommand::Show));
    QCOMPARE(extendedStyle(window), quint32(0));
    // setExtendedStyle answers with the previous style, which is 0 when there is no window.
    QCOMPARE(setExtendedStyle(window, Style::TopMost), quint32(0));
    QVERIFY(!sendMessage(window, {0x400, 1, 2}));
    // The connection stays usable after the errors.
    QVERIFY(isWindow(id()));
}

void TestDesktopWindows::styleRoundTrip_data()
{
    QTest::addColumn<quint32>("style");
    QTest::newRow("top-most") << Style::TopMost;
    QTest::newRow("tool window") << Style::ToolWindow;
    QTest::newRow("layered") << Style::Layered;
    QTest::newRow("click-through") << Style::Transparent;
    QTest::newRow("no activation") << Style::NoActivate;
    // A bit that is none of the named styles must still round-trip unchanged.
    QTest::newRow("kept bits only") << quint32(0x100);
    QTest::newRow("several") << (Style::TopMost | Style::Layered | quint32(0x100));
}

void TestDesktopWindows::styleRoundTrip()
{
    QFETCH(quint32, style);
    // The first set returns 0 because each test starts with a fresh window. The second returns
    // what was just written: for "several", TopMost|Layered|0x100 goes in, is read back, and comes
    // out again when 0 is set.
    QCOMPARE(setExtendedStyle(id(), style), quint32(0));
    sync();
    QCOMPARE(extendedStyle(id()), style);
    QCOMPARE(setExtendedStyle(id(), 0), style);
    sync();
    QCOMPARE(extendedStyle(id()), quint32(0));
}

void TestDesktopWindows::inputReachesTheWindow()
{
    auto *recorder = static_cast<Recorder *>(m_window);
    // Each send carries its message triple alongside the native event. Only the widget's own
    // counters are checked.
    QVERIFY(sendCharacter(id(), 'a', {0x102, 'a', 0}));
    QVERIFY(sendPointer(id(), 1, true, QPoint(10, 10), 1, {0x201, 1, 0}));
    // The release is sent too, but only presses are counted, so the expected count stays 1.
    QVERIFY(sendPointer(id(), 1, false, QPoint(10, 10), 0, {0x202, 0, 0}));
    sync();
    // The events arrive through the event loop, so the counts are polled rather than read once.
    QTRY_COMPARE(recorder->keys, 1);
    QTRY_COMPARE(recorder->presses, 1);
}

QTEST_MAIN(TestDesktopWindows)
#include "tst_desktopwindows.moc"
