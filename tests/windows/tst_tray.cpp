// The main window's tray icon with a real tray host (trayer) on the virtual display, clicked with
// xdotool like a user would.

#include "base/qxbase64image.h"
#include "pagefixture.h"
#include "peerprocess.h"
#include "windows/qxdialogbase.h"
#include "windows/qxsystemtray.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWebView>

namespace {

// Runs one xdotool command and waits up to 10 s. A timeout, a crash or a non-zero exit code all
// count as failure.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start("xdotool", arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// Moves the pointer, then clicks button repeat times, 60 ms apart. As X numbers them, 1 is the
// left button and 3 the right one.
bool clickAt(const QPoint &point, int button, int repeat = 1)
{
    // No --sync: it would wait forever when the pointer is already there.
    return xdotool({"mousemove", QString::number(point.x()), QString::number(point.y())})
        && xdotool({"click", "--repeat", QString::number(repeat), "--delay", "60", QString::number(button)});
}

// A solid-colour image of the given size, encoded as base64 PNG. Only its size matters to the
// tests.
QString pngBase64(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return QxBase64Image::encodePng(image);
}

} // namespace

// A real tray host runs for the whole test case, so icons get a screen position and receive real
// clicks.
class TrayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void iconsAndVisibility();
    void clicksAndMenu();
    void menuTextsFromScript_data();
    void menuTextsFromScript();
    void goesAwayWithTheWindow();

private:
    PeerProcess m_trayer;
};

void TrayTest::initTestCase()
{
    // The tray host docks as a 120 x 24 pixel strip at the top right of the screen. The icon's
    // place is therefore inside it.
    QVERIFY(m_trayer.start("trayer",
        {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--heighttype",
            "pixel", "--height", "24", "--SetDockType", "true", "--transparent", "false"}));
    // Up to 15 s for the host to register as the system tray.
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 15000);
}

void TrayTest::cleanupTestCase()
{
    m_trayer.stop();
}

void TrayTest::iconsAndVisibility()
{
    PageFixture page;
    QVERIFY(page.loadHtml("<p>tray</p>"));
    QPointer<QxSystemTray> tray = new QxSystemTray(QIcon(), "Window title", page.dialog());
    QSystemTrayIcon *icon = tray->trayIcon();
    QVERIFY(icon);
    // The icon stays hidden until a script asks for it.
    QCOMPARE(icon->isVisible(), false);
    QCOMPARE(icon->toolTip(), QString("Window title"));

    // A large image becomes a 16 x 16 icon.
    page.js(QStringLiteral("CorvanixMe.setTrayBase64Icon('%1')").arg(pngBase64({200, 120}, Qt::red)));
    // A 200 x 120 image is scaled into a single 16 x 16 size.
    QCOMPARE(icon->icon().availableSizes(), QList<QSize> {QSize(16, 16)});
    // The cache key changes whenever the icon is replaced. Comparing it afterwards shows that none
    // of the three bad inputs changed the icon.
    const qint64 key = icon->icon().cacheKey();
    // Empty and non-image input leave it as it was.
    page.js("CorvanixMe.setTrayIcon('')");
    page.js("CorvanixMe.setTrayBase64Icon('')");
    // Valid base64 whose bytes are not an image.
    page.js("CorvanixMe.setTrayBase64Icon('bm90IGFuIGltYWdl')");
    QCOMPARE(icon->icon().cacheKey(), key);

    page.js("CorvanixMe.setTrayToolTip('New tip')");
    QCOMPARE(icon->toolTip(), QString("New tip"));
    page.js("CorvanixMe.setTrayVisible(true)");
    QCOMPARE(icon->isVisible(), true);
    page.js("CorvanixMe.setTrayVisible(false)");
    QCOMPARE(icon->isVisible(), false);
    // A message on a hidden tray shows the icon first.
    page.js("CorvanixMe.showTrayMessage('Title', 'Message', 500)");
    QCOMPARE(icon->isVisible(), true);
    delete tray.data();
}

void TrayTest::clicksAndMenu()
{
    PageFixture page;
    QVERIFY(page.loadHtml("<script>var seen = [];"
                          "CorvanixMe.onTrayIconTrigger.connect(function() { seen.push('trigger'); });"
                          "CorvanixMe.onTrayIconDoubleClick.connect(function() { seen.push('double'); });"
                          "CorvanixMe.onTrayIconMenuShowWindow.connect(function() { seen.push('show'); });"
                          "CorvanixMe.onTrayIconMenuQuit.connect(function() { seen.push('quit'); });"
                          "</script>"));
    auto *tray = new QxSystemTray(QIcon(), "Clicks", page.dialog());
    QSystemTrayIcon *icon = tray->trayIcon();
    page.js(QStringLiteral("CorvanixMe.setTrayBase64Icon('%1')").arg(pngBase64({16, 16}, Qt::blue)));
    page.js("CorvanixMe.setTrayVisible(true)");
    // Docked: the tray host (at the top right of the screen) gives the icon its place.
    QTRY_VERIFY_WITH_TIMEOUT(icon->geometry().x() > 0 && !icon->geometry().isEmpty(), 15000);
    const QPoint centre = icon->geometry().center();

    QVERIFY(clickAt(centre, 1));
    QVERIFY(page.waitFor("seen.indexOf('trigger') >= 0"));
    QTest::qWait(600); // past the double-click interval
    page.js("seen = []");
    // Two left clicks 60 ms apart must count as a double click.
    QVERIFY(clickAt(centre, 1, 2));
    QVERIFY(page.waitFor("seen.indexOf('double') >= 0"));
    QTest::qWait(600);

    // A context-menu request emits nothing and shows the two entries with a separator.
    page.js("seen = []");
    QMenu *menu = tray->menu();
    QVERIFY(clickAt(centre, 3));
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 10000);
    QCOMPARE(page.js("seen.length").toInt(), 0);
    const QList<QAction *> actions = menu->actions();
    // Three entries: the show-window text, a separator and the quit text, both texts being the
    // built-in ones.
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("显示主窗口"));
    QVERIFY(actions.at(1)->isSeparator());
    QCOMPARE(actions.at(2)->text(), QStringLiteral("退出"));

    // Choosing the quit entry only tells the scripts.
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    // The action's rectangle in menu coordinates is mapped to the screen, so the click lands on
    // the quit entry.
    QVERIFY(clickAt(menu->mapToGlobal(menu->actionGeometry(actions.at(2)).center()), 1));
    QVERIFY(page.waitFor("seen.indexOf('quit') >= 0"));
    // A short grace period gives any quit a chance to happen before the count is checked.
    QTest::qWait(100);
    QCOMPARE(quitting.count(), 0);
    // Only "quit" was recorded: the click on the menu entry did not also count as a click on the
    // icon.
    QCOMPARE(page.js("seen.join()").toString(), QString("quit"));

    // Triggered directly: a click is not needed to see the show-window signal reach scripts.
    actions.at(0)->trigger();
    QVERIFY(page.waitFor("seen.indexOf('show') >= 0"));
    delete tray;
}

// Each row runs one script call and gives the expected first and last menu texts. An empty string
// keeps the built-in text, and empty strings after custom ones restore the built-in texts. "%1"
// and "&" are kept as given. A non-string object becomes its string form, while null leaves the
// built-in quit text.
void TrayTest::menuTextsFromScript_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("showWindow");
    QTest::addColumn<QString>("quit");
    QTest::newRow("both") << "CorvanixMe.setTrayMenuTexts('Open Notes', 'Quit Notes')"
                          << "Open Notes"
                          << "Quit Notes";
    QTest::newRow("one kept") << "CorvanixMe.setTrayMenuTexts('', 'Quit %1 & co')"
                              << QStringLiteral("显示主窗口") << "Quit %1 & co";
    QTest::newRow("back to built-in")
        << "CorvanixMe.setTrayMenuTexts('A', 'B'); CorvanixMe.setTrayMenuTexts('', '')"
        << QStringLiteral("显示主窗口") << QStringLiteral("退出");
    QTest::newRow("not texts") << "CorvanixMe.setTrayMenuTexts({}, null)"
                               << "[object Object]" << QStringLiteral("退出");
}

void TrayTest::menuTextsFromScript()
{
    QFETCH(QString, call);
    QFETCH(QString, showWindow);
    QFETCH(QString, quit);
    PageFixture page;
    QVERIFY(page.loadHtml("<p>main</p>"));
    auto *tray = new QxSystemTray(QIcon(), "Texts", page.dialog());
    page.js(call);
    const QList<QAction *> actions = tray->menu()->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.at(0)->text(), showWindow);
    QCOMPARE(actions.at(2)->text(), quit);
    delete tray;
}

// The tray takes the page's dialog as its parent, so both the tray and its icon must go when the
// page fixture ends.
void TrayTest::goesAwayWithTheWindow()
{
    QPointer<QxSystemTray> tray;
    QPointer<QSystemTrayIcon> icon;
    {
        PageFixture page;
        QVERIFY(page.loadHtml("<p>main</p>"));
        tray = new QxSystemTray(QIcon(), "Gone", page.dialog());
        icon = tray->trayIcon();
        page.js("CorvanixMe.setTrayVisible(true)");
        QVERIFY(icon->isVisible());
    }
    QVERIFY(tray.isNull());
    // The icon may go only after the event loop runs, hence the retry.
    QTRY_VERIFY(icon.isNull());
}

QTEST_MAIN(TrayTest)
#include "tst_tray.moc"
