/*
 * Drives the browser widget from the outer page's script and checks what it reports and how it
 * behaves. initTestCase starts the Python server, reads its port from the ready line, turns on
 * plugins and builds a single page for the whole run, holding a widget named ie. Most tests reuse
 * ie in declaration order, so each one starts from wherever the previous one left it; other
 * widgets are added and removed along the way. addWidget sets up the load and link counters on
 * window that navAndWait polls, and engineHelpers counts the engine's child processes for the leak
 * check.
 */
#include "pagefixture.h"
#include "peerprocess.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWebSettings>

// The browser widget as page scripts use it: embedded in a real window of this process, steered
// from the outer page's JavaScript, against a loopback web server.
class TestIeBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readersBeforeNavigation();
    void navigationAndReaders();
    void widgetsPaintTheirDocuments();
    void cookies();
    void htmlIsCutOnACharacterBoundary();
    void historyAndStop();
    void userAgentForEveryWidget();
    void newWindows_data();
    void newWindows();
    void upperCaseMimeType();
    void createRemoveCycles();
    void windowChangesKeepWidgetWorking_data();
    void windowChangesKeepWidgetWorking();

private:
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    // Adds an element and waits until its script methods exist.
    bool addWidget(const QString &id, const QString &type = QStringLiteral("application/x-corvanix-ie"));
    bool navAndWait(const QString &id, const QString &path, int timeoutMs = 30000);
    int engineHelpers() const;

    PeerProcess m_server;
    quint16 m_port = 0;
    PageFixture *m_page = nullptr;
};

bool TestIeBridge::addWidget(const QString &id, const QString &type)
{
    // The embed's type selects the plugin widget; id becomes a global on window, along with
    // id_loads and id_links, so adding the same id again replaces the element and resets both
    // counters.
    m_page->js(QStringLiteral("var e = document.createElement('embed'); e.id = '%1'; e.type = '%2';"
                              "e.width = 320; e.height = 240; document.body.appendChild(e); window.%1 = e;"
                              "window.%1_loads = 0; window.%1_links = [];")
                   .arg(id, type));
    // The script methods appear only once the plugin has created its widget, so the signals are
    // connected only after nav exists, waiting up to 20 s.
    if (!m_page->waitFor(QStringLiteral("typeof %1.nav == 'function'").arg(id), 20000))
        return false;
    // Only loads that end with ok raise the counter, and each clicked link is stored as a string.
    m_page->js(QStringLiteral("%1.onLoadFinished.connect(function (s, ok) { if (ok) %1_loads++; });"
                              "%1.onLinkClicked.connect(function (s, u) { %1_links.push(String(u)); });")
                   .arg(id));
    return true;
}

bool TestIeBridge::navAndWait(const QString &id, const QString &path, int timeoutMs)
{
    // The count is taken before the navigation and the wait is for a higher one, so an earlier
    // load can't satisfy it; a failed load leaves the count unchanged and the wait times out.
    const int before = m_page->js(QStringLiteral("%1_loads").arg(id)).toInt();
    m_page->js(QStringLiteral("%1.nav('%2')").arg(id, url(path)));
    return m_page->waitFor(QStringLiteral("%1_loads > %2").arg(id).arg(before), timeoutMs);
}

int TestIeBridge::engineHelpers() const
{
    QProcess pgrep;
    // Lists direct children of this process whose command line matches the engine's helper name;
    // each output line is one process ID, and if pgrep can't run, the output is empty and the
    // count is 0.
    pgrep.start(QStringLiteral("pgrep"),
        {QStringLiteral("-P"), QString::number(QCoreApplication::applicationPid()), QStringLiteral("-f"),
            QStringLiteral("QtWebEngineProcess")});
    pgrep.waitForFinished(5000);
    return QString::fromLatin1(pgrep.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size();
}

void TestIeBridge::initTestCase()
{
    // start returns once the server prints a line containing "listening".
    QVERIFY(m_server.start(QStringLiteral("python3"),
        {cvxtest::sourceDir() + QStringLiteral("/tests/iebridge/ie_server.py")},
        QStringLiteral("listening")));
    // The port is the second space-separated word of that line, so "listening 8123" gives 8123;
    // anything that is not a number gives 0, which the next check rejects.
    m_port = m_server.readyLine().section(' ', 1).trimmed().toUShort();
    QVERIFY(m_port > 0);
    // The widget's plugin is looked up under the build's plugins directory, and the embed elements
    // only create widgets with plugins enabled.
    QCoreApplication::addLibraryPath(cvxtest::binDir() + QStringLiteral("/plugins"));
    QWebSettings::globalSettings()->setAttribute(QWebSettings::PluginsEnabled, true);
    m_page = new PageFixture;
    QVERIFY(m_page->loadHtml(QStringLiteral("<html><body></body></html>"), QUrl(url(QStringLiteral("/")))));
    // The view is shown at a fixed size so widgets get real geometry and paint on screen;
    // windowChangesKeepWidgetWorking puts this size back after each row.
    m_page->view()->resize(800, 600);
    m_page->view()->show();
    QVERIFY(addWidget(QStringLiteral("ie")));
}

void TestIeBridge::readersBeforeNavigation()
{
    QVERIFY(addWidget(QStringLiteral("fresh")));
    // Before any navigation, every reader returns an empty string while getObject already returns
    // the widget.
    QCOMPARE(m_page->js("fresh.getURL()").toString(), QString());
    QCOMPARE(m_page->js("fresh.getCookie('x')").toString(), QString());
    QCOMPARE(m_page->js("fresh.getIeCookie()").toString(), QString());
    QCOMPARE(m_page->js("fresh.html()").toString(), QString());
    QCOMPARE(m_page->js("fresh.eval('1+1')").toString(), QString());
    QCOMPARE(m_page->js("fresh.getObject() !== null").toBool(), true);
    // An empty or script address leaves the widget usable.
    m_page->js("fresh.nav(''); fresh.nav('javascript:void(0)');");
    QVERIFY(navAndWait(QStringLiteral("fresh"), QStringLiteral("/page?title=after")));
    QCOMPARE(m_page->js("fresh.getURL()").toString(), url(QStringLiteral("/page?title=after")));
    // The widget is removed so that later tests see only ie.
    m_page->js("fresh.parentNode.removeChild(fresh)");
}

void TestIeBridge::navigationAndReaders()
{
    QVERIFY(navAndWait(QStringLiteral("ie"), QStringLiteral("/page?title=first")));
    QCOMPARE(m_page->js("ie.getURL()").toString(), url(QStringLiteral("/page?title=first")));
    QVERIFY(m_page->js("ie.html()").toString().contains(QLatin1String("<p id=\"p\">first</p>")));
    // eval runs the code but gives nothing back; a throwing script gives "" too.
    QCOMPARE(m_page->js("ie.eval('document.getElementById(\"p\").textContent = \"changed\"; 42')").toString(),
        QString());
    QCOMPARE(m_page->js("ie.eval('throw new Error(\"x\")')").toString(), QString());
    QVERIFY(m_page->js("ie.html('ignored', 'ignored')").toString().contains(QLatin1String(">changed</p>")));
}

void TestIeBridge::widgetsPaintTheirDocuments()
{
    // What the screen shows at the middle of a widget's engine view.
    const auto shown = [this](const QString &id) {
        // getObject hands back a QObject, which must be a visible QWidget; otherwise the invalid
        // QColor never matches, so QTRY keeps polling.
        QWidget *control = qobject_cast<QWidget *>(m_page->js(id + ".getObject()").value<QObject *>());
        if (!control || !control->isVisible())
            return QColor();
        // A 1×1 grab at the widget's center from the whole screen reads what was actually
        // composed, not what the widget would render by itself.
        const QPoint middle = control->mapToGlobal(control->rect().center());
        return QColor(QGuiApplication::primaryScreen()
                          ->grabWindow(0, middle.x(), middle.y(), 1, 1)
                          .toImage()
                          .pixel(0, 0));
    };
    // The first widget of the process loads the engine, which then composes in OpenGL; a later one
    // comes into a window that composes already.
    QVERIFY(addWidget(QStringLiteral("painted")));
    m_page->js("painted.nav('data:text/html,<body style=\"background:rgb(18,171,52)\"></body>')");
    QTRY_COMPARE_WITH_TIMEOUT(shown(QStringLiteral("painted")), QColor(18, 171, 52), 30000);
    QVERIFY(addWidget(QStringLiteral("later")));
    m_page->js("later.nav('data:text/html,<body style=\"background:rgb(200,30,90)\"></body>')");
    QTRY_COMPARE_WITH_TIMEOUT(shown(QStringLiteral("later")), QColor(200, 30, 90), 30000);
    // The first widget must still show its own color after the second one has started painting.
    QCOMPARE(shown(QStringLiteral("painted")), QColor(18, 171, 52));
    m_page->js("painted.parentNode.removeChild(painted); later.parentNode.removeChild(later)");
}

void TestIeBridge::cookies()
{
    QVERIFY(navAndWait(QStringLiteral("ie"), QStringLiteral("/cookie")));
    // The document's cookie string, whole, whatever name is asked for; HttpOnly cookies stay out.
    const QString documentCookies = m_page->js("ie.getCookie('visible')").toString();
    QCOMPARE(documentCookies, QStringLiteral("visible=1"));
    // The store answers for the URL, HttpOnly cookies included.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_page->js("ie.getIeCookie()").toString().contains(QLatin1String("secret=2")), 10000);
    // Asked with a URL, the store returns the cookies for that URL; an unknown host gets an empty
    // string.
    const QString stored = m_page->js(QStringLiteral("ie.getIeCookie('%1')").arg(url("/page"))).toString();
    QVERIFY2(stored.contains(QLatin1String("visible=1")) && stored.contains(QLatin1String("secret=2")),
        qPrintable(stored));
    QCOMPARE(m_page->js("ie.getIeCookie('http://example.invalid/')").toString(), QString());
}

void TestIeBridge::htmlIsCutOnACharacterBoundary()
{
    QVERIFY(navAndWait(QStringLiteral("ie"), QStringLiteral("/big?mb=11"), 90000));
    const QByteArray html = m_page->js("ie.html()").toString().toUtf8();
    // 10 MiB less one, or one byte less where the limit splits a two-byte character.
    QVERIFY2(html.size() == 10485759 || html.size() == 10485758, qPrintable(QString::number(html.size())));
    QVERIFY(html.startsWith("<html>"));
    // Decoding and re-encoding must give back the same bytes, which holds only if the cut left no
    // partial UTF-8 sequence at the end.
    QVERIFY(QString::fromUtf8(html).toUtf8() == html);
}

void TestIeBridge::historyAndStop()
{
    QVERIFY(navAndWait(QStringLiteral("ie"), QStringLiteral("/page?title=one")));
    QVERIFY(navAndWait(QStringLiteral("ie"), QStringLiteral("/page?title=two")));
    // goBack and goForward are checked by polling getURL rather than the load counter.
    m_page->js("ie.goBack()");
    QTRY_COMPARE_WITH_TIMEOUT(
        m_page->js("ie.getURL()").toString(), url(QStringLiteral("/page?title=one")), 15000);
    m_page->js("ie.goForward()");
    QTRY_COMPARE_WITH_TIMEOUT(
        m_page->js("ie.getURL()").toString(), url(QStringLiteral("/page?title=two")), 15000);
    // stop with nothing loading must not keep autoNav from reaching its address.
    m_page->js("ie.stop(); ie.autoNav('" + url("/page?title=auto") + "')");
    QTRY_COMPARE_WITH_TIMEOUT(
        m_page->js("ie.getURL()").toString(), url(QStringLiteral("/page?title=auto")), 15000);
}

void TestIeBridge::userAgentForEveryWidget()
{
    QVERIFY(addWidget(QStringLiteral("second")));
    const QString original = m_page->js("ie.getUserAgent()").toString();
    QVERIFY(!original.isEmpty());
    // The agent set through ie is read back from second, so one setting applies to every widget.
    m_page->js("ie.setUserAgent('CorvanixTestAgent/1.0')");
    QCOMPARE(m_page->js("second.getUserAgent()").toString(), QStringLiteral("CorvanixTestAgent/1.0"));
    QVERIFY(navAndWait(QStringLiteral("ie"), QStringLiteral("/agent")));
    QVERIFY(navAndWait(QStringLiteral("second"), QStringLiteral("/agent")));
    // After one /agent load from each widget, the /agents page must contain the test agent exactly
    // twice.
    QVERIFY(navAndWait(QStringLiteral("second"), QStringLiteral("/agents")));
    const QString seen = m_page->js("second.html()").toString();
    QCOMPARE(seen.count(QStringLiteral("CorvanixTestAgent/1.0")), 2);
    // The original agent is restored and second removed, so later tests start from the defaults.
    m_page->js(QStringLiteral("ie.setUserAgent('%1'); second.parentNode.removeChild(second)").arg(original));
}

void TestIeBridge::newWindows_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected"); // "" when no signal may come
    // Rows with an address expect onLinkClicked to report it; the script and about:blank rows
    // expect no signal at all.
    QTest::newRow("target=_blank link")
        << "document.getElementById(\"blank\").click()" << url(QStringLiteral("/page?title=blank"));
    QTest::newRow("window.open of a web address")
        << QStringLiteral("window.open(\"%1\")").arg(url(QStringLiteral("/page?title=opened")))
        << url(QStringLiteral("/page?title=opened"));
    QTest::newRow("window.open of a script address") << "window.open(\"javascript:1\")" << QString();
    QTest::newRow("window.open of about:blank") << "window.open(\"about:blank\")" << QString();
}

void TestIeBridge::newWindows()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    QVERIFY(navAndWait(QStringLiteral("ie"), QStringLiteral("/links")));
    m_page->js("ie_links = []");
    const int windowsBefore = QApplication::topLevelWidgets().size();
    // The row's script goes inside a single-quoted ie.eval argument, which is why the rows quote
    // with double quotes.
    m_page->js(QStringLiteral("ie.eval('%1')").arg(script));
    if (expected.isEmpty()) {
        // With no signal to wait for, a fixed 1.5 s pause gives one time to arrive before checking
        // there was none.
        QTest::qWait(1500);
        QCOMPARE(m_page->js("ie_links.length").toInt(), 0);
    } else {
        QVERIFY(m_page->waitFor(QStringLiteral("ie_links.length > 0"), 15000));
        QCOMPARE(m_page->js("ie_links[0]").toString(), expected);
    }
    // A new-window request must open no top-level window and must leave the widget on /links.
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
    QCOMPARE(m_page->js("ie.getURL()").toString(), url(QStringLiteral("/links")));
}

void TestIeBridge::upperCaseMimeType()
{
    // An upper-case type must still create the widget, so the type is matched without regard to
    // case.
    QVERIFY(addWidget(QStringLiteral("upper"), QStringLiteral("APPLICATION/X-CORVANIX-IE")));
    QCOMPARE(m_page->js("upper.getObject() !== null").toBool(), true);
    m_page->js("upper.parentNode.removeChild(upper)");
}

void TestIeBridge::createRemoveCycles()
{
    const int helpersBefore = engineHelpers();
    // Twenty quick create–navigate–remove cycles 50 ms apart, then 2 s to settle; at most one more
    // helper process than before may remain.
    for (int i = 0; i < 20; ++i) {
        QVERIFY(addWidget(QStringLiteral("cycle")));
        m_page->js("cycle.nav('" + url("/page?title=cycle") + "'); cycle.parentNode.removeChild(cycle)");
        QTest::qWait(50);
    }
    QTest::qWait(2000);
    QVERIFY2(engineHelpers() <= helpersBefore + 1, qPrintable(QString::number(engineHelpers())));
}

void TestIeBridge::windowChangesKeepWidgetWorking_data()
{
    // Page script run one step at a time, with time between steps for the engine to paint.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("window hidden and shown") << QStringList {"CorvanixMe.hide()", "CorvanixMe.show()",
        "CorvanixMe.setVisible(false)", "CorvanixMe.setVisible(true)"};
    // The child is this test program, which lists its test functions and ends.
    QTest::newRow("child program while hidden") << QStringList {"CorvanixMe.hide()",
        "window.code = Corvanix.executeApp('-functions')", "CorvanixMe.setVisible(true)"};
    // Shrinks the window to 1×1 and then brings it back to 799×599.
    QTest::newRow("smallest window") << QStringList {"CorvanixMe.setMinimumSize(1, 1)",
        "CorvanixMe.setDialogWH(1, 1)", "CorvanixMe.setDialogWH(799, 599)"};
    QTest::newRow("zoomed far in") << QStringList {"CorvanixMe.setZoom(300)", "CorvanixMe.setZoom(1)"};
    QTest::newRow("zoomed far out") << QStringList {
        "CorvanixMe.setZoom(0.01)", "CorvanixMe.setZoom(0)", "CorvanixMe.setZoom(1)"};
    // Through its style: the element's width and height properties are the widget's, read-only.
    QTest::newRow("element larger than any screen")
        << QStringList {"ie.style.width = '200000px'; ie.style.height = '150000px'",
               "ie.style.width = ''; ie.style.height = ''"};
    QTest::newRow("widget hidden and shown")
        << QStringList {"ie.hide()", "ie.show()", "ie.getObject().hide()", "ie.getObject().show()"};
    QTest::newRow("all in a row") << QStringList {"CorvanixMe.hide()", "CorvanixMe.setVisible(true)",
        "window.code = Corvanix.executeApp('-functions')", "CorvanixMe.setMinimumSize(1, 1)",
        "CorvanixMe.setZoom(500)", "CorvanixMe.hide()", "CorvanixMe.show()", "CorvanixMe.setZoom(1)"};
}

void TestIeBridge::windowChangesKeepWidgetWorking()
{
    QFETCH(QStringList, steps);
    QVERIFY(navAndWait(QStringLiteral("ie"), QStringLiteral("/page?title=before")));
    // The engine's view inside the widget.
    const QPointer<QWidget> control
        = qobject_cast<QWidget *>(m_page->js("ie.getObject()").value<QObject *>());
    for (const QString &step : steps) {
        m_page->js(step);
        // Each step gets 400 ms for the engine to react and paint before the size check.
        QTest::qWait(400);
        // However large the element is laid out, the engine's view stays within what it can back.
        QVERIFY(control);
        QVERIFY2(control->width() <= 8192 && control->height() <= 8192, qPrintable(step));
    }
    QVERIFY(m_page->view()->isVisible());
    // The widget still navigates and answers for its document.
    QVERIFY(navAndWait(QStringLiteral("ie"), QStringLiteral("/page?title=after")));
    QCOMPARE(m_page->js("ie.getURL()").toString(), url(QStringLiteral("/page?title=after")));
    QVERIFY(m_page->js("ie.html()").toString().contains(QLatin1String("<p id=\"p\">after</p>")));
    // Steps may resize the shared view, so it is set back to 800×600 for the following rows.
    m_page->view()->resize(800, 600);
}

int main(int argc, char **argv)
{
    // The QApplication must exist before the page and widgets are built; qExec then runs the
    // private slots in declaration order, which the shared ie widget depends on.
    QApplication app(argc, argv);
    TestIeBridge test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_iebridge.moc"
