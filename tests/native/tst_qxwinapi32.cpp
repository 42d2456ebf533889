// The window helpers from page script against windows of another program (a small X client that
// records the events it receives), under a real window manager; effects checked with xprop,
// xdotool and wmctrl.

#include "pagefixture.h"
#include "peerprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <QWebView>
#include <memory>

namespace {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString xprop(quint32 window, const QString &property)
{
    return run("xprop", {"-id", QString::number(window), property});
}

// Another program's top-level window that prints each event it gets.
class Recorder
{
public:
    bool start(const QStringList &arguments)
    {
        m_process.start(QCoreApplication::applicationDirPath() + "/cvx-x-recorder", arguments);
        if (!m_process.waitForStarted(5000) || !waitForLine("window "))
            return false;
        m_id = m_taken.last().section(' ', 1).toUInt();
        // Managed and shown: the window manager has taken it into its client list.
        return QTest::qWaitFor(
            [this]() { return run("wmctrl", {"-l"}).contains(QString::asprintf("0x%08x", m_id)); }, 10000);
    }
    ~Recorder()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    quint32 id() const { return m_id; }
    qint64 pid() const { return m_process.processId(); }
    // Waits until the recorder printed a line containing text (taken lines are dropped).
    bool waitForLine(const QString &text, int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            m_lines += QString::fromUtf8(m_process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
            for (int i = 0; i < m_lines.size(); ++i) {
                if (m_lines.at(i).contains(text)) {
                    m_taken += m_lines.mid(0, i + 1);
                    m_lines = m_lines.mid(i + 1);
                    return true;
                }
            }
            if (deadline.hasExpired())
                return false;
            m_process.waitForReadyRead(50);
        }
    }
    // The events in their order, since the last clear.
    QStringList taken() const { return m_taken; }
    void clear()
    {
        m_taken.clear();
        m_lines.clear();
        m_process.readAllStandardOutput();
    }

private:
    QProcess m_process;
    QStringList m_lines, m_taken;
    quint32 m_id = 0;
};

} // namespace

class Api32Test : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void identity();
    void titleCutAt259();
    void processIdWithoutProperty();
    void badHandles_data();
    void badHandles();
    void foregroundAndFocus();
    void showWindow();
    void flashAndTopWindow();
    void styles_data();
    void styles();
    void layeredAttributes();
    void setParent();
    void messages_data();
    void messages();
    void negativeSleepDoesNotHang();
    void gui();

private:
    QVariant api(const QString &call) { return m_page->js("Corvanix.api32." + call); }
    QString withId(QString call, quint32 id) { return call.replace("$W", QString::number(id)); }

    PeerProcess m_windowManager;
    std::unique_ptr<PageFixture> m_page;
    std::unique_ptr<Recorder> m_recorder;
};

void Api32Test::initTestCase()
{
    QVERIFY(m_windowManager.start("openbox", {"--sm-disable"}));
    QVERIFY(QTest::qWaitFor(
        []() {
            return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
        },
        10000));
    m_page.reset(new PageFixture);
    QVERIFY(m_page->loadHtml("<body>api32</body>"));
    m_page->view()->setGeometry(400, 300, 300, 200);
    m_page->view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page->view()));
    m_recorder.reset(new Recorder);
    QVERIFY(m_recorder->start({"recorded window"}));
}

void Api32Test::cleanupTestCase()
{
    m_recorder.reset();
    m_page.reset();
}

void Api32Test::identity()
{
    const quint32 w = m_recorder->id();
    QCOMPARE(api(withId("getWindowTitle($W)", w)).toString(), QString("recorded window"));
    QCOMPARE(api(withId("getWindowClass($W)", w)).toString(), QString("CvxRecorder"));
    QCOMPARE(api(withId("getWindowProcessId($W)", w)).toLongLong(), m_recorder->pid());
    QCOMPARE(api(withId("isWindow($W)", w)).toInt(), 1);
}

void Api32Test::titleCutAt259()
{
    Recorder longTitle;
    QVERIFY(longTitle.start({"-", "--title-length", "10000"}));
    const QString title = api(withId("getWindowTitle($W)", longTitle.id())).toString();
    QCOMPARE(title.size(), 259);
    QVERIFY(title.startsWith("abcdefghijklmnopqrstuvwxyzabc"));
}

void Api32Test::processIdWithoutProperty()
{
    Recorder noPid;
    QVERIFY(noPid.start({"no pid", "--no-pid"}));
    QVERIFY(xprop(noPid.id(), "_NET_WM_PID").contains("not found"));
    // The server knows which client made the window, and that client's process.
    QCOMPARE(api(withId("getWindowProcessId($W)", noPid.id())).toLongLong(), noPid.pid());
}

void Api32Test::badHandles_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("json");
    for (const QString handle : {"0", "2147483632", "-5"}) {
        const QString tag = " of " + handle;
        auto row = [&](const QString &call, const QString &json) {
            QTest::newRow(qPrintable(call + tag)) << QString(call).replace("$H", handle) << json;
        };
        row("getWindowTitle($H)", "\"\"");
        row("getWindowClass($H)", "\"\"");
        row("getWindowProcessId($H)", "0");
        row("isWindow($H)", "0");
        row("setFocus($H)", "0");
        row("setParent($H, 0)", "0");
        row("showWindow($H, 5)", "false");
        row("getWindowStyleEx($H)", "0");
        row("setWindowStyleEx($H, 8)", "0");
        row("setLayeredWindowAttributes($H, 1, 2, 3, 4)", "0");
        row("setForegroundWindow($H)", "0");
        row("sendMsgKeyClick($H, 65)", "undefined");
        row("sendMsgLeftClick($H, 1, 2, 0)", "undefined");
        row("sendMessage($H, 16, 0, 0)", "undefined");
        row("flashWindow($H, true)", "undefined");
    }
}

void Api32Test::badHandles()
{
    QFETCH(QString, call);
    QFETCH(QString, json);
    QCOMPARE(m_page->js("String(JSON.stringify(Corvanix.api32." + call + "))").toString(), json);
    QVERIFY(m_page->js("1 + 1").toInt() == 2); // still alive and answering
}

void Api32Test::foregroundAndFocus()
{
    const quint32 w = m_recorder->id();
    const quint32 ours = static_cast<quint32>(m_page->view()->winId());
    QCOMPARE(api(withId("setForegroundWindow($W)", w)).toInt(), 1);
    QTRY_COMPARE(run("xdotool", {"getactivewindow"}), QString::number(w));
    QCOMPARE(api("getForegroundWindow()").toUInt(), w);
    api(withId("switchToThisWindow($W, false)", ours));
    QTRY_COMPARE(run("xdotool", {"getactivewindow"}), QString::number(ours));
    // setFocus hands back the window that had the focus before.
    const quint32 before = run("xdotool", {"getwindowfocus"}).toUInt();
    QCOMPARE(api(withId("setFocus($W)", w)).toUInt(), before);
    QTRY_COMPARE(run("xdotool", {"getwindowfocus"}), QString::number(w));
}

void Api32Test::showWindow()
{
    Recorder other;
    QVERIFY(other.start({"shown and hidden"}));
    const quint32 w = other.id();
    const QString listed = QString::asprintf("0x%08x", w);
    QCOMPARE(api(withId("showWindow($W, 0)", w)).toBool(), true); // visible before
    QTRY_VERIFY(!run("wmctrl", {"-l"}).contains(listed));
    QVERIFY(run("xwininfo", {"-id", QString::number(w)}).contains("IsUnMapped"));
    QCOMPARE(api(withId("showWindow($W, 5)", w)).toBool(), false); // hidden before, shown now
    QTRY_VERIFY(run("wmctrl", {"-l"}).contains(listed));
    QTRY_VERIFY(run("xwininfo", {"-id", QString::number(w)}).contains("IsViewable"));
    QCOMPARE(api(withId("showWindow($W, 6)", w)).toBool(), true);
    QTRY_VERIFY(xprop(w, "_NET_WM_STATE").contains("_NET_WM_STATE_HIDDEN"));
    QCOMPARE(api(withId("showWindow($W, 9)", w)).toBool(), false); // iconified is not viewable
    QTRY_VERIFY(!xprop(w, "_NET_WM_STATE").contains("_NET_WM_STATE_HIDDEN"));
    api(withId("showWindow($W, 3)", w));
    QTRY_VERIFY(xprop(w, "_NET_WM_STATE").contains("_NET_WM_STATE_MAXIMIZED_VERT"));
    QVERIFY(xprop(w, "_NET_WM_STATE").contains("_NET_WM_STATE_MAXIMIZED_HORZ"));
    api(withId("showWindow($W, 1)", w));
    QTRY_VERIFY(!xprop(w, "_NET_WM_STATE").contains("MAXIMIZED"));
}

void Api32Test::flashAndTopWindow()
{
    Recorder other;
    QVERIFY(other.start({"flashing"}));
    const quint32 w = other.id();
    // The window manager drops the request of a focused window at once: flash one in the background.
    api(withId("setForegroundWindow($W)", static_cast<quint32>(m_page->view()->winId())));
    QTRY_COMPARE(run("xdotool", {"getactivewindow"}), QString::number(m_page->view()->winId()));
    api(withId("flashWindow($W, true)", w));
    QTRY_VERIFY(xprop(w, "_NET_WM_STATE").contains("_NET_WM_STATE_DEMANDS_ATTENTION"));
    api(withId("flashWindow($W, false)", w));
    QTRY_VERIFY(!xprop(w, "_NET_WM_STATE").contains("DEMANDS_ATTENTION"));
    // For 0: the top of the window manager's stacking order.
    // (Compared again until both reads see the same, settled stacking order.)
    auto stackingTop = []() {
        return run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"}).section(' ', -1).toUInt(nullptr, 16);
    };
    QTRY_COMPARE(api("getTopWindow(0)").toUInt(), stackingTop());
    QCOMPARE(api(withId("getTopWindow($W)", w)).toInt(), 0); // the recorder has no children
}

void Api32Test::styles_data()
{
    QTest::addColumn<qint64>("style");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("seen");
    QTest::newRow("topmost") << qint64(0x8) << "_NET_WM_STATE"
                             << "_NET_WM_STATE_ABOVE";
    QTest::newRow("tool window") << qint64(0x80) << "_NET_WM_WINDOW_TYPE"
                                 << "_NET_WM_WINDOW_TYPE_UTILITY";
    QTest::newRow("tool window off the taskbar") << qint64(0x80) << "_NET_WM_STATE"
                                                 << "SKIP_TASKBAR";
    QTest::newRow("layered") << qint64(0x80000) << "_NET_WM_WINDOW_OPACITY"
                             << "4294967295";
    QTest::newRow("no activate") << qint64(0x08000000) << "WM_HINTS"
                                 << "input or input focus: False";
    QTest::newRow("transparent and kept bits")
        << qint64(0x20 | 0x100 | 0x200) << "_CORVANIX_EXSTYLE" << QString::number(0x320);
}

void Api32Test::styles()
{
    QFETCH(qint64, style);
    QFETCH(QString, property);
    QFETCH(QString, seen);
    Recorder other;
    QVERIFY(other.start({"styled"}));
    const quint32 w = other.id();
    const qint64 before = api(withId("getWindowStyleEx($W)", w)).toLongLong();
    QCOMPARE(api(withId("setWindowStyleEx($W, ", w) + QString::number(style) + ")").toLongLong(), before);
    QTRY_VERIFY2(xprop(w, property).contains(seen), qPrintable(xprop(w, property)));
    QTRY_COMPARE(api(withId("getWindowStyleEx($W)", w)).toLongLong(), style);
    QCOMPARE(api(withId("setWindowStyleEx($W, 0)", w)).toLongLong(), style);
    QTRY_COMPARE(api(withId("getWindowStyleEx($W)", w)).toLongLong(), qint64(0));
    if (property != "_CORVANIX_EXSTYLE")
        QTRY_VERIFY(!xprop(w, property).contains(seen));
}

void Api32Test::layeredAttributes()
{
    const quint32 w = m_recorder->id();
    QCOMPARE(api(withId("setLayeredWindowAttributes($W, 255, 0, 0, 128)", w)).toInt(), 1);
    QCOMPARE(xprop(w, "_NET_WM_WINDOW_OPACITY").section("= ", 1), QString::number(0x80808080u));
    // Colour key 0x0000FF, alpha 128, both flags.
    QCOMPARE(xprop(w, "_CORVANIX_LAYERED").section("= ", 1), QString("255, 128, 3"));
}

void Api32Test::setParent()
{
    const quint32 ours = static_cast<quint32>(m_page->view()->winId());
    const quint32 root
        = run("xwininfo", {"-root"}).section("Window id: ", 1).section(' ', 0, 0).toUInt(nullptr, 16);
    // A managed window's parent is the window manager's frame.
    Recorder managed;
    QVERIFY(managed.start({"managed"}));
    const quint32 frame = run("xwininfo", {"-tree", "-id", QString::number(managed.id())})
                              .section("Parent window id: ", 1)
                              .section(' ', 0, 0)
                              .toUInt(nullptr, 16);
    QVERIFY(frame != 0 && frame != root);
    QCOMPARE(api(withId("setParent($W, ", managed.id()) + QString::number(ours) + ")").toUInt(), frame);
    // A withdrawn window (no window manager involved) moves into ours and back out.
    Recorder child;
    QVERIFY(child.start({"adopted"}));
    const quint32 w = child.id();
    api(withId("showWindow($W, 0)", w));
    QTRY_COMPARE(run("xwininfo", {"-tree", "-id", QString::number(w)})
                     .section("Parent window id: ", 1)
                     .section(' ', 0, 0)
                     .toUInt(nullptr, 16),
        root);
    QCOMPARE(api(withId("setParent($W, ", w) + QString::number(ours) + ")").toUInt(), root);
    QVERIFY(
        run("xwininfo", {"-children", "-id", QString::number(ours)}).contains(QString::asprintf("0x%x", w)));
    QCOMPARE(api(withId("setParent($W, 0)", w)).toUInt(), ours);
    QVERIFY(
        !run("xwininfo", {"-children", "-id", QString::number(ours)}).contains(QString::asprintf("0x%x", w)));
}

void Api32Test::messages_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QStringList>("events");
    const QString tag = "client _CORVANIX_MESSAGE ";
    QTest::newRow("key click A") << "sendMsgKeyClick($W, 0x41)"
                                 << QStringList {tag + "0x100 0x41 0x1e0001", "key press sym=0x61 state=0",
                                        tag + "0x101 0x41 0x1e0001", "key release sym=0x61 state=0"};
    QTest::newRow("key down return") << "sendMsgKeyDown($W, 0x0D)"
                                     << QStringList {tag + "0x100 0xd 0x1c0001", "key press sym=0xff0d"};
    QTest::newRow("character B") << "sendMsgChar($W, 0x42)"
                                 << QStringList {tag + "0x102 0x42 0x300001", "key press sym=0x62 state=1",
                                        "key release sym=0x62 state=1"};
    QTest::newRow("left click") << "sendMsgLeftClick($W, 10, 20)"
                                << QStringList {tag + "0x201 0x1 0x14000a",
                                       "button press 1 at 10,20 state=256", tag + "0x200 0x1 0x14000a",
                                       "motion at 10,20 state=256", tag + "0x202 0x0 0x14000a",
                                       "button release 1 at 10,20 state=0"};
    QTest::newRow("right click") << "sendMsgRigthClick($W, 7, 3, 0)"
                                 << QStringList {tag + "0x204 0x2 0x30007", "button press 3 at 7,3",
                                        "motion at 7,3 state=1024", "button release 3 at 7,3"};
    QTest::newRow("close") << "sendMessage($W, 0x10, 0, 0)"
                           << QStringList {tag + "0x10 0x0 0x0", "client WM_PROTOCOLS WM_DELETE_WINDOW"};
    QTest::newRow("own message") << "sendMessageTimeout($W, 0x400, 7, 9, 0, 100)"
                                 << QStringList {tag + "0x400 0x7 0x9"};
}

void Api32Test::messages()
{
    QFETCH(QString, call);
    QFETCH(QStringList, events);
    m_recorder->clear();
    api(withId(call, m_recorder->id()));
    for (const QString &event : events)
        QVERIFY2(m_recorder->waitForLine(event),
            qPrintable(event + " not in: " + m_recorder->taken().join(" | ")));
}

void Api32Test::negativeSleepDoesNotHang()
{
    m_recorder->clear();
    api(withId("sendMsgLeftClick($W, 1, 2, -100000)", m_recorder->id()));
    QVERIFY(m_recorder->waitForLine("button release 1 at 1,2"));
    api("setWorkingSetSize(-1, -1)");
}

void Api32Test::gui()
{
    QCOMPARE(m_page->js("Corvanix.gui.accessibleObject(" + QString::number(m_recorder->id()) + ")"),
        QVariant(false));
}

QTEST_MAIN(Api32Test)
#include "tst_qxwinapi32.moc"
