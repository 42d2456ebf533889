// The dialog object and the registry, driven from page script in real windows.

#include "base/qxoption.h"
#include "core/qxcoreapplicationprivate.h"
#include "pagefixture.h"
#include "platform/copydata.h"
#include "windows/qxbasewin.h"
#include "windows/qxdialogbase.h"
#include "windows/qxdialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QFileDialog>
#include <QIcon>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebView>

// Drives the dialog object and the shared dialog registry from page script, in real windows,
// through PageFixture. Most tests load HTML, call the Corvanix and CorvanixMe objects with
// page.js, and check the effect on the QWebView (its URL, flags, geometry, icon) or on values the
// page keeps in window. The registry tests reach the single registry through
// QxCoreApplicationPrivate, add windows under keys and remove what they add, since that registry
// outlives each test. Other tests feed hostile numbers from script, re-entrant handlers, the close
// protocol, native file dialogs, copy-data messages and calls on a dialog whose view is already
// gone.
class DialogTest : public QObject
{
    Q_OBJECT

private slots:
    void objectsInstalledBeforePageScripts();
    void serviceIdentity();
    void setUrlNavigates_data();
    void setUrlNavigates();
    void pageContent();
    void messagingAndValueMap();
    void reentryEnds_data();
    void reentryEnds();
    void hostileGeometry_data();
    void hostileGeometry();
    void setDialogWH_data();
    void setDialogWH();
    void base64Icon();
    void windowFlags();
    void linkClickDoesNotNavigate();
    void closeProtocol();
    void throwingHandlerOnlyReportsItsError();
    void registryAddGetCount();
    void registryRemoveAndCloseAllSkipOnClose();
    void registryIndieCookieFile();
    void fileDialogsCancelled_data();
    void fileDialogsCancelled();
    void copyDataReachesPage_data();
    void copyDataReachesPage();
    void operationsOnDestroyedView();

private:
    // The registry held by the application's private object, which every test shares; keys added
    // by one test remain until something removes them.
    QxDialogs *dialogs() { return QxCoreApplicationPrivate::instance()->getDialogs(); }
};

void DialogTest::objectsInstalledBeforePageScripts()
{
    PageFixture page;
    // The script runs while the page is parsed, so it records whether both objects were there
    // before any page script ran.
    const QString html
        = QStringLiteral("<script>window.seen = typeof Corvanix + ',' + typeof CorvanixMe;</script>");
    QVERIFY(page.loadHtml(html));
    QCOMPARE(page.js("seen").toString(), QStringLiteral("object,object"));
    // A second load checks that the objects are installed again for each new document, not only
    // for the first.
    QVERIFY(page.loadHtml(html + "<p>second document</p>"));
    QCOMPARE(page.js("seen").toString(), QStringLiteral("object,object"));

    // setupJavascript runs before the objects are installed at the next navigation.
    page.js("Corvanix.setupJavascript('window.injected = (typeof Corvanix);')");
    QVERIFY(page.loadHtml("<script>window.atParse = window.injected;</script>"));
    // atParse holds the typeof result the injected script recorded, and 'undefined' shows that
    // Corvanix was not yet there when that script ran.
    QCOMPARE(page.js("atParse").toString(), QStringLiteral("undefined"));
}

void DialogTest::serviceIdentity()
{
    PageFixture a, b;
    QVERIFY(a.loadHtml("<p>a</p>"));
    QVERIFY(b.loadHtml("<p>b</p>"));
    // Reading Corvanix.dialogs twice within a page yields the same object.
    QCOMPARE(a.js("Corvanix.dialogs === Corvanix.dialogs").toBool(), true);
    auto *registryA = qvariant_cast<QObject *>(a.js("Corvanix.dialogs"));
    auto *registryB = qvariant_cast<QObject *>(b.js("Corvanix.dialogs"));
    QVERIFY(registryA);
    // Two separate pages reach one registry object.
    QCOMPARE(registryA, registryB);
}

void DialogTest::setUrlNavigates_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected");
    // An empty argument loads about:blank, and a path starting with '/' is resolved against the
    // program's folder, not the file system root.
    QTest::newRow("empty is about:blank") << ""
                                          << "about:blank";
    QTest::newRow("path below the program")
        << "/fixture.html"
        << QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/fixture.html").toString();
}

void DialogTest::setUrlNavigates()
{
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    // The fixture file is written beside the test program so that the path row has something to
    // load.
    QFile fixture(QCoreApplication::applicationDirPath() + "/fixture.html");
    QVERIFY(fixture.open(QIODevice::WriteOnly));
    fixture.write("<p>fixture</p>");
    fixture.close();
    PageFixture page;
    QVERIFY(page.loadHtml("<p>start</p>"));
    QSignalSpy finished(page.view(), &QWebView::loadFinished);
    page.dialog()->setUrl(argument);
    // loadFinished may already have fired during setUrl, so the spy is checked before waiting.
    QVERIFY(!finished.isEmpty() || finished.wait(10000));
    QCOMPARE(page.view()->url().toString(), expected);
    fixture.remove();
}

void DialogTest::pageContent()
{
    PageFixture page;
    QVERIFY(page.loadHtml("<p id='x'>hello</p>"));
    QCOMPARE(page.js("CorvanixMe.eval('1 + 2')").toInt(), 3);
    // toHtml returns the serialised DOM, so the single quotes of the source come back as double
    // quotes.
    QVERIFY(page.js("CorvanixMe.toHtml()").toString().contains("<p id=\"x\">hello</p>"));
    // getObject hands back the QWebView itself.
    QCOMPARE(qvariant_cast<QObject *>(page.js("CorvanixMe.getObject()")), page.view());

    page.js("CorvanixMe.setUserAgent('TestAgent/1.0')");
    QCOMPARE(page.js("navigator.userAgent").toString(), QStringLiteral("TestAgent/1.0"));
    QCOMPARE(page.js("CorvanixMe.getUserAgent()").toString(), QStringLiteral("TestAgent/1.0"));
    // An empty string restores the engine's own default agent, which contains AppleWebKit.
    page.js("CorvanixMe.setUserAgent('')");
    const QString engineDefault = page.js("CorvanixMe.getUserAgent()").toString();
    QVERIFY(engineDefault.contains("AppleWebKit"));
    // systemUserAgent is the engine default with the application name and the blank after it
    // removed, e.g. "tst_dialog Mozilla/5.0 ..." becomes "Mozilla/5.0 ...".
    const QString base = QCoreApplication::applicationName() + ' ';
    QCOMPARE(page.js("CorvanixMe.systemUserAgent()").toString(), QString(engineDefault).remove(base));
}

void DialogTest::messagingAndValueMap()
{
    PageFixture page;
    QVERIFY(page.loadHtml("<script>window.got = [];"
                          "CorvanixMe.onMessage.connect(function (s, c, m) {"
                          "  got.push([s === CorvanixMe, c, m, typeof m].join('|')); });</script>"));
    // Each handler call records whether the sender is CorvanixMe, plus the command, the message
    // and its type; a missing message arrives as an empty string, while 42 arrives as a number.
    page.js("CorvanixMe.postMessage('x')");
    page.js("CorvanixMe.postMessage('y', 42)");
    QCOMPARE(page.js("got.join(';')").toString(), QStringLiteral("true|x||string;true|y|42|number"));

    // After two appends under one key the last value reads back, and after remove the key reads as
    // empty.
    page.js("CorvanixMe.hasMapAppen('k', 'v1'); CorvanixMe.hasMapAppen('k', 'v2')");
    QCOMPARE(page.js("CorvanixMe.hasMapGet('k')").toString(), QStringLiteral("v2"));
    page.js("CorvanixMe.hasMapRemove('k')");
    QCOMPARE(page.js("CorvanixMe.hasMapGet('k')").toString(), QString());
    // A window made by a fixture rather than by the registry has no window key.
    QCOMPARE(page.js("CorvanixMe.getWindowKey()").toString(), QString());
}

void DialogTest::reentryEnds_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("done"); // true once the page's re-entry has ended
    // The handler posts the same message back, which would call itself without end; done checks
    // that the script after the first post still ran.
    QTest::newRow("message answered from onMessage")
        << "window.count = 0; CorvanixMe.onMessage.connect(function(s, cmd, msg) { ++window.count;"
           " CorvanixMe.postMessage(cmd, msg); }); CorvanixMe.postMessage('ping', 'x'); window.back = true;"
        << "window.back === true";
    // Two posts per call would double the calls at every level, so a count under 1024 shows the
    // chain was cut short.
    QTest::newRow("message answered twice from onMessage")
        << "window.count = 0; CorvanixMe.onMessage.connect(function(s, cmd, msg) { ++window.count;"
           " CorvanixMe.postMessage(cmd, msg); CorvanixMe.postMessage(cmd, msg); });"
           " CorvanixMe.postMessage('ping', 'x'); window.back = true;"
        << "window.back === true && window.count < 1024";
    // The load handler replaces the page, which raises the load handler again; the row passes once
    // the second document is in place.
    QTest::newRow("page replacing itself from its load handler")
        << "CorvanixMe.onLoadFinished.connect(function() { CorvanixMe.setHtml('<p id=again>again</p>'); });"
           " CorvanixMe.setHtml('<p>first</p>');"
        << "document.getElementById('again') !== null";
}

void DialogTest::reentryEnds()
{
    // A handler that re-enters the call that raised it ends or is refused: the page carries on.
    QFETCH(QString, script);
    QFETCH(QString, done);
    PageFixture page;
    QVERIFY(page.loadHtml("<p>re-entry</p>"));
    page.js(script);
    QVERIFY(page.waitFor(done, 20000));
    // The page's objects still answer after the re-entry.
    QCOMPARE(page.js("typeof CorvanixMe.isVisible").toString(), QString("function"));
}

void DialogTest::hostileGeometry_data()
{
    QTest::addColumn<QString>("calls");
    // The rows use values at and near the ends of the 32-bit int range, a negative maximum,
    // booleans with an extra argument, and a far move followed by a huge width.
    QTest::newRow("move to 2^31 - 1") << "CorvanixMe.move(2147483647, 2147483647)";
    QTest::newRow("move to -2^31") << "CorvanixMe.move(-2147483648, -2147483648)";
    QTest::newRow("huge minimum size") << "CorvanixMe.setMinimumSize(2147483647, 2147483647)";
    QTest::newRow("huge minimum sides")
        << "CorvanixMe.setMinimumWidth(2147483647); CorvanixMe.setMinimumHeight(2147483647)";
    QTest::newRow("negative maximum size") << "CorvanixMe.setMaximumSize(-2147483648, -1)";
    QTest::newRow("booleans and extra arguments") << "CorvanixMe.setMinimumSize(true, true, true)";
    QTest::newRow("far away, then huge")
        << "CorvanixMe.move(-2147483000, 5); CorvanixMe.setMinimumWidth(2147483647)";
}

void DialogTest::hostileGeometry()
{
    // Numbers from scripts are brought into the display's range before they become geometry: the
    // window's rectangle stays representable, and centring it afterwards works.
    QFETCH(QString, calls);
    PageFixture page;
    QVERIFY(page.loadHtml("<p>geometry</p>"));
    page.js(calls + "; CorvanixMe.centerScreen(); CorvanixMe.centerAvail();");
    const QRect geometry = page.view()->geometry();
    // left plus width is summed in 64 bits so the check itself cannot overflow, e.g. left
    // 2147483647 with width 100 gives 2147483747, far over the 65536 limit.
    QVERIFY2(qAbs(qint64(geometry.left()) + geometry.width()) <= 65536 && geometry.width() <= 32767
            && geometry.height() <= 32767,
        qPrintable(QStringLiteral("%1,%2 %3x%4")
                       .arg(geometry.x())
                       .arg(geometry.y())
                       .arg(geometry.width())
                       .arg(geometry.height())));
}

void DialogTest::setDialogWH_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QSize>("expected");
    // The resulting size is one larger in each direction, so 300 by 200 gives 301 by 201, and
    // fractions are cut toward zero before that.
    QTest::newRow("numbers") << "CorvanixMe.setDialogWH(300, 200)" << QSize(301, 201);
    QTest::newRow("fractions truncate") << "CorvanixMe.setDialogWH(300.9, 200.2)" << QSize(301, 201);
    // An argument that is not a finite number within int range leaves the 640 by 480 set by the
    // test unchanged; this covers numeric strings, null, objects and out-of-range numbers.
    QTest::newRow("strings ignored") << "CorvanixMe.setDialogWH('300', '200')" << QSize(640, 480);
    QTest::newRow("null ignored") << "CorvanixMe.setDialogWH(null, 200)" << QSize(640, 480);
    QTest::newRow("object ignored") << "CorvanixMe.setDialogWH({}, 200)" << QSize(640, 480);
    QTest::newRow("2^31 ignored") << "CorvanixMe.setDialogWH(2147483648, 200)" << QSize(640, 480);
    QTest::newRow("2^53 ignored") << "CorvanixMe.setDialogWH(300, 9007199254740992)" << QSize(640, 480);
    QTest::newRow("-2^31 ignored") << "CorvanixMe.setDialogWH(-2147483649, 200)" << QSize(640, 480);
    QTest::newRow("Infinity ignored") << "CorvanixMe.setDialogWH(Infinity, 200)" << QSize(640, 480);
}

void DialogTest::setDialogWH()
{
    QFETCH(QString, call);
    QFETCH(QSize, expected);
    PageFixture page;
    // The size is set before loading so the rejected rows have a known size to compare with.
    page.view()->resize(640, 480);
    QVERIFY(page.loadHtml("<p>size</p>"));
    page.js(call);
    QCOMPARE(page.view()->size(), expected);
}

void DialogTest::base64Icon()
{
    PageFixture page;
    QVERIFY(page.loadHtml("<p>icon</p>"));
    // A 40 by 20 red PNG, sent as base64 text, must come back as an icon whose first available
    // size is 16 by 16 rather than the image's own size.
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    page.js(QStringLiteral("CorvanixMe.setBase64Icon('%1')").arg(QString::fromLatin1(png.toBase64())));
    QVERIFY(!page.view()->windowIcon().isNull());
    QCOMPARE(page.view()->windowIcon().availableSizes().value(0), QSize(16, 16));
    // Text that does not decode to an image clears the icon instead of keeping the previous one.
    page.js("CorvanixMe.setBase64Icon('not an image at all!')");
    QVERIFY(page.view()->windowIcon().isNull());
}

void DialogTest::windowFlags()
{
    PageFixture page;
    QVERIFY(page.loadHtml("<p>flags</p>"));
    const Qt::WindowFlags boxes
        = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
    // A fresh dialog window starts frameless; showInTitlebar(true) drops that flag and adds
    // minimise, maximise and close buttons, and false reverses both.
    QVERIFY(page.view()->windowFlags() & Qt::FramelessWindowHint);
    page.js("CorvanixMe.showInTitlebar(true)");
    QVERIFY(!(page.view()->windowFlags() & Qt::FramelessWindowHint));
    QCOMPARE(page.view()->windowFlags() & boxes, boxes);
    page.js("CorvanixMe.showInTitlebar(false)");
    QVERIFY(page.view()->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(page.view()->windowFlags() & boxes, Qt::WindowFlags());
    // setTopHint turns the stay-on-top flag on and off without touching the others.
    page.js("CorvanixMe.setTopHint(true)");
    QVERIFY(page.view()->windowFlags() & Qt::WindowStaysOnTopHint);
    page.js("CorvanixMe.setTopHint(false)");
    QVERIFY(!(page.view()->windowFlags() & Qt::WindowStaysOnTopHint));
}

void DialogTest::linkClickDoesNotNavigate()
{
    PageFixture page;
    // The link points at a URL the view must never load; the page records what onLinkClicked
    // reports.
    QVERIFY(page.loadHtml("<a id='a' href='http://127.0.0.1:9/next'>next</a><script>window.clicked = '';"
                          "CorvanixMe.onLinkClicked.connect(function (s, url) { clicked = String(url); });"
                          "</script>"));
    // Each run of the injected script adds one to beforeNavigation.
    page.js("Corvanix.setupJavascript('window.beforeNavigation = (window.beforeNavigation || 0) + 1;')");
    page.js("var e = document.createEvent('MouseEvents'); e.initEvent('click', true, true);"
            "document.getElementById('a').dispatchEvent(e);");
    QVERIFY(page.waitFor("clicked !== ''"));
    QCOMPARE(page.js("clicked").toString(), QStringLiteral("http://127.0.0.1:9/next"));
    QCOMPARE(page.view()->url().toString(), QStringLiteral("http://127.0.0.1/"));
    // beforeNavigation ends at one, so the click did not lead to another run of the injected
    // script.
    QCOMPARE(page.js("window.beforeNavigation").toInt(), 1);
}

void DialogTest::closeProtocol()
{
    PageFixture page;
    QVERIFY(
        page.loadHtml("<script>window.asked = 0; window.allow = false;"
                      "CorvanixMe.onClose.connect(function (s, e) { asked++; e.exit(allow); });</script>"));
    QPointer<QWebView> view = page.view();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    page.js("CorvanixMe.close()");
    // Pending events are run so that a close that went ahead would already have hidden the view.
    QCoreApplication::processEvents();
    QVERIFY(view && view->isVisible());
    page.js("window.allow = false");
    view->close();
    // Deferred deletes are flushed so that a view removed through deleteLater would already be
    // null here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(view && view->isVisible());
    // Both the script close and the native window close went through onClose.
    QCOMPARE(page.js("asked").toInt(), 2);
    page.js("window.allow = true");
    page.js("CorvanixMe.close()");
    // Once allowed, the view is destroyed and the QPointer turns null; QTRY_VERIFY waits because
    // the deletion may be deferred.
    QTRY_VERIFY(view.isNull());
}

void DialogTest::throwingHandlerOnlyReportsItsError()
{
    PageFixture page;
    QVERIFY(page.loadHtml(
        "<script>window.n = 0; CorvanixMe.onMessage.connect(function (s, c) {"
        "  n++; if (c === 'boom') throw new Error('handler failed'); });"
        "CorvanixMe.onClose.connect(function (s, e) { n++; e.exit(false); throw 1; });</script>"));
    // Emitted from C++ with no script running: the handler's exception must not take the process down.
    page.dialog()->postMessage("boom");
    page.dialog()->postMessage("ok");
    // Two messages and two native closes run a handler once each, giving four; the onClose handler
    // refuses before it throws, so the view survives for the second close.
    page.view()->close();
    page.view()->close();
    QCOMPARE(page.js("n").toInt(), 4);
}

void DialogTest::registryAddGetCount()
{
    // count and remove return variants, read here with toInt and toBool.
    const int before = dialogs()->count().toInt();
    auto *dialog = qobject_cast<QxDialogBase *>(dialogs()->add("tst-add", "about:blank"));
    QVERIFY(dialog);
    QCOMPARE(dialogs()->count().toInt(), before + 1);
    QCOMPARE(dialogs()->get("tst-add"), dialog);
    QCOMPARE(dialog->getWindowKey(), QStringLiteral("tst-add"));
    // A second add under a key already in use returns null and leaves the count alone.
    QVERIFY(!dialogs()->add("tst-add", "about:blank"));
    QCOMPARE(dialogs()->count().toInt(), before + 1);
    // An unknown key gives null.
    QCOMPARE(dialogs()->get("no-such-key"), nullptr);

    // The new window has its own objects and can reach the registry from its page.
    auto *view = qobject_cast<QWebView *>(dialog->getObject());
    QSignalSpy finished(view, &QWebView::loadFinished);
    dialog->setHtml("<p>added</p>");
    QVERIFY(!finished.isEmpty() || finished.wait(10000));
    // From inside the page, the registry resolves the key to that window's own CorvanixMe.
    QCOMPARE(dialog->eval("Corvanix.dialogs.get('tst-add') === CorvanixMe").toBool(), true);

    // remove reports true once and false after that; the first call also cleans up the shared
    // registry for later tests.
    QCOMPARE(dialogs()->remove("tst-add").toBool(), true);
    QCOMPARE(dialogs()->remove("tst-add").toBool(), false);
}

void DialogTest::registryRemoveAndCloseAllSkipOnClose()
{
    QStringList closedKeys;
    QList<QPointer<QWebView>> views;
    // Each window's onClose handler records its key and refuses the close through exit(false).
    for (const QString key : {"tst-a", "tst-b", "tst-c"}) {
        auto *dialog = qobject_cast<QxDialogBase *>(dialogs()->add(key, "about:blank"));
        QVERIFY(dialog);
        // key is captured by value for each window, while closedKeys is captured by reference and
        // lives until the end of the test.
        connect(dialog, &QxDialogBase::onClose, this, [&closedKeys, key](QObject *, QObject *e) {
            closedKeys << key;
            QMetaObject::invokeMethod(e, "exit", Q_ARG(bool, false));
        });
        dialog->show();
        views << qobject_cast<QWebView *>(dialog->getObject());
    }
    // A page's refusal holds for an ordinary close ...
    qobject_cast<QxDialogBase *>(dialogs()->get("tst-a"))->close();
    QCOMPARE(closedKeys, QStringList {"tst-a"});
    QVERIFY(views[0]->isVisible());

    // ... but not for the registry's remove and closeAll.
    QVERIFY(dialogs()->remove("tst-a").toBool());
    dialogs()->closeAll();
    // All three views are destroyed even though every handler would refuse.
    QTRY_VERIFY(views[0].isNull() && views[1].isNull() && views[2].isNull());
    // No handler ran for remove or closeAll, so the list still holds only the ordinary close.
    QCOMPARE(closedKeys, QStringList {"tst-a"});
    // Windows closed by closeAll leave the registry, so their keys no longer resolve or remove.
    QTRY_COMPARE(dialogs()->get("tst-b"), nullptr);
    QCOMPARE(dialogs()->remove("tst-c").toBool(), false);
}

void DialogTest::registryIndieCookieFile()
{
    QTemporaryDir dir;
    const QString cookieFile = dir.filePath("indie.dat");
    // add takes the indie flag and cookie path when it builds the window, so both are reset
    // straight after it and the setting does not reach later tests.
    dialogs()->setIndieCookit(true);
    dialogs()->setCookiePath(cookieFile);
    auto *dialog = qobject_cast<QxDialogBase *>(dialogs()->add("tst-indie", "about:blank"));
    dialogs()->setIndieCookit(false);
    dialogs()->setCookiePath(QString());
    QVERIFY(dialog);
    QCOMPARE(dialog->getCookiePath(), cookieFile);
    dialog->setCookie("indie", "1", "example.org");
    // A file longer than the 17-byte header and count holds at least one string, so the cookie
    // went to the indie file.
    QVERIFY(QFileInfo(cookieFile).size() > 17);
    dialogs()->remove("tst-indie");
}

void DialogTest::fileDialogsCancelled_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("directory") << "Corvanix.dialogs.getExistingDirectory('/tmp', 'Pick a folder')";
    QTest::newRow("open") << "Corvanix.dialogs.getOpenFileName('/tmp', 'Open', 'Text (*.txt);;All (*)')";
    QTest::newRow("save") << "Corvanix.dialogs.getSaveFileName('/tmp', 'Save', 'Text (*.txt)')";
}

void DialogTest::fileDialogsCancelled()
{
    QFETCH(QString, call);
    PageFixture page;
    QVERIFY(page.loadHtml("<p>dialogs</p>"));
    QString title;
    // The dialog runs modally inside page.js, so a timer looks every 50 ms for a QFileDialog as
    // the active modal widget, records its title and rejects it.
    std::function<void()> cancel = [&]() {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->reject();
        } else {
            QTimer::singleShot(50, cancel);
        }
    };
    QTimer::singleShot(50, cancel);
    // A cancelled dialog gives the page an empty string.
    QCOMPARE(page.js(call).toString(), QString());
    // The title must be the one passed in the call and not empty, which shows that the right
    // dialog was cancelled.
    QVERIFY(call.contains(title) && !title.isEmpty());
}

void DialogTest::copyDataReachesPage_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("expected");
    // UTF-8 bytes arrive decoded, data after the first zero byte is dropped, and an empty payload
    // arrives as an empty string.
    QTest::newRow("utf-8 text") << QByteArray("\xe4\xbd\xa0\xe5\xa5\xbd, world")
                                << QStringLiteral("\u4f60\u597d, world");
    QTest::newRow("cut at the first zero") << QByteArray("before\0after", 12) << QStringLiteral("before");
    QTest::newRow("empty") << QByteArray() << QString();
}

void DialogTest::copyDataReachesPage()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, expected);
    PageFixture page;
    QVERIFY(page.loadHtml("<script>window.got = null; CorvanixMe.onCopyDataWinProc.connect("
                          "function (s, data) { got = (s === CorvanixMe) + '|' + data; });</script>"));
    // The view is shown before its winId is used as the message target.
    page.view()->show();
    QVERIFY(CopyData::send(page.view()->winId(), payload));
    // The handler is waited for rather than read at once, since delivery is not done by the time
    // send returns.
    QVERIFY(page.waitFor("got !== null"));
    QCOMPARE(page.js("got").toString(), "true|" + expected);
}

void DialogTest::operationsOnDestroyedView()
{
    // The dialog is built on a window that is deleted at once, and every call below must cope with
    // the missing view.
    auto *window = new QxBaseWin(false, QString());
    QxDialogBase dialog(nullptr, window, QString(), QStringLiteral("CorvanixMe"));
    delete window;
    // The getters return zero, false or empty values, and the setters that follow must return
    // without crashing.
    QCOMPARE(dialog.width(), 0);
    QCOMPARE(dialog.isVisible(), false);
    QCOMPARE(dialog.getUserAgent(), QString());
    QCOMPARE(dialog.getCookie(), QString());
    QCOMPARE(dialog.eval("1").toInt(), 0);
    QCOMPARE(dialog.getHandle(), 0);
    dialog.show();
    dialog.setUrl("about:blank");
    dialog.setDialogWH(10, 10);
}

QTEST_MAIN(DialogTest)
#include "tst_dialog.moc"
