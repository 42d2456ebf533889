// The page-control rules that a window's dialog object and the nested view share, run against
// both from page script: the cookie operations with their default domain, and the loading overlay.

#include "pagefixture.h"
#include "peerprocess.h"

#include "windows/qxcookierules.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSettings>
#include <QWebView>

// Counts the load events of a page-control object and notes whether its overlay showed then.
class LoadProbe : public QObject
{
    Q_OBJECT
public:
    // A guarded pointer: if the view is destroyed, it becomes null, and the overlay then counts as
    // not shown.
    QPointer<QWidget> view;
    // Both flags start at the values that fail the overlay test, so a load signal that never
    // arrives cannot make the test pass.
    bool shownAtStart = false;
    bool shownAtFinish = true;
    int finished = 0;

public slots:
    void started() { shownAtStart = overlayShown(); }
    void ended()
    {
        shownAtFinish = overlayShown();
        ++finished;
    }

private:
    bool overlayShown() const
    {
        // Looks for the overlay label by object name anywhere among the view's descendants. A
        // missing label counts as not shown.
        auto *label = view ? view->findChild<QLabel *>(QStringLiteral("corvanix-loading")) : nullptr;
        return label && label->isVisible();
    }
};

class PageControlTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cookies_data();
    void cookies();
    void overlay_data();
    void overlay();

private:
    // The outer page, from the loopback server, with one nested view "v" on its page.
    bool openOuter(PageFixture &page);
    // The script expression of the object under test, its view widget and its cookie file.
    struct Target
    {
        QString expression;
        QObject *object = nullptr;
        QWidget *view = nullptr;
        QString cookieFile;
    };
    // Fills target for kind "dialog" (the window's own object and view) or for any other kind (the
    // nested view in the outer page). Returns false when the outer page, the nested widget or the
    // nested load is missing.
    bool prepare(PageFixture &page, const QString &kind, Target *target);
    // An empty path gives the server root, ending in "/".
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
    }

    QTemporaryDir m_root;
    PeerProcess m_server;
    quint16 m_port = 0;
    // Path of the generated animation, created once in initTestCase and used by every overlay row.
    QString m_gif;
};

void PageControlTest::initTestCase()
{
    // The program's plug-in directory is put ahead of the existing library paths, and plug-ins are
    // enabled, so the page's embed element can become a nested view.
    QWebSettings::globalSettings()->setAttribute(QWebSettings::PluginsEnabled, true);
    QCoreApplication::setLibraryPaths(
        QStringList {cvxtest::binDir() + QStringLiteral("/plugins")} + QCoreApplication::libraryPaths());
    QFile page(m_root.filePath("a.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>A</title></head><body><p>page a</p></body></html>");
    page.close();
    // A 24 x 24 animation: its own size differs from every size the rows ask for.
    m_gif = m_root.filePath("spinner.gif");
    QProcess convert;
    // Two single-colour frames with a delay between them, looping forever. The QMovie check below
    // catches a missing or failing convert tool.
    convert.start("convert", {"-delay", "10", "-size", "24x24", "xc:red", "xc:blue", "-loop", "0", m_gif});
    QVERIFY(convert.waitForFinished(30000));
    QVERIFY2(QMovie(m_gif).isValid(), "convert made no GIF");
    QVERIFY(
        m_server.start("python3", {cvxtest::supportDir() + "/web_server.py", m_root.path()}, "listening"));
    m_port = m_server.readyLine().section(' ', 1).toUShort();
    QVERIFY(m_port > 0);
}

bool PageControlTest::openOuter(PageFixture &page)
{
    // The view is shown because isVisible on the overlay label is only true when all its ancestors
    // are shown.
    page.view()->show();
    const QString html
        = QStringLiteral("<html><body style='margin:0'>"
                         "<embed id='v' type='application/x-corvanix-webkit2' width='400' height='300'>"
                         "<script>var loaded = 0;</script></body></html>");
    if (!page.loadHtml(html, QUrl(url(QString()))))
        return false;
    // Waits until the plug-in exposes nav, then hooks a counter onto its load-finished signal. The
    // trailing 1 is the statement's value and proves that the connect ran without throwing.
    return page.waitFor("typeof document.getElementById('v').nav === 'function'")
        && page.js("document.getElementById('v').onLoadFinished.connect(function () { ++loaded; }); 1")
               .toInt()
        == 1;
}

bool PageControlTest::prepare(PageFixture &page, const QString &kind, Target *target)
{
    if (!openOuter(page))
        return false;
    if (kind == QLatin1String("dialog")) {
        target->expression = QStringLiteral("CorvanixMe");
        target->object = page.dialog();
        target->view = page.view();
        target->cookieFile = page.cookieFile();
        return true;
    }
    target->expression = QStringLiteral("document.getElementById('v')");
    // The nested view is found by object name under the window's view. When it is absent, the
    // check at the end returns false.
    target->view = page.view()->findChild<QWebView *>(QStringLiteral("corvanix-webkit"));
    target->object = target->view;
    // The counter gives each nested preparation its own cookie file, so cookies from earlier rows
    // cannot show up: the third nested preparation writes nested-3.dat.
    static int counter = 0;
    target->cookieFile = m_root.filePath(QStringLiteral("nested-%1.dat").arg(++counter));
    // The cookie path is set before navigating, so every cookie the row sets lands in this file.
    page.js(QStringLiteral("document.getElementById('v').setCookiePath('%1')").arg(target->cookieFile));
    // The nested view starts on about:blank, which has no host.
    const int before = page.js("loaded").toInt();
    page.js(QStringLiteral("document.getElementById('v').nav('%1')").arg(url("a.html")));
    return target->view && page.waitFor(QStringLiteral("loaded > %1").arg(before));
}

void PageControlTest::cookies_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("script"); // run with o as the object under test
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");

    // Some rows traced: setCookieString("a=1; b=x=y;junk") splits only on ";". It keeps the blank,
    // so the second name is " b", and it splits each part at its first "=", giving the value
    // "x=y". "junk" has no "=" and is dropped. clearCookie("127.0.0") removes the host's cookies
    // by substring and leaves example.org's, giving "|x=1".
    const QList<std::tuple<const char *, QString, QString, QString>> rules = {
        {"no domain: the page's host", "o.setCookie('session', 'abc')", "o.getCookie('session')", "abc"},
        {"no domain: stored for the host", "o.setCookie('session', 'abc')",
            "o.getCookie('session', '127.0.0.1')", "abc"},
        {"all of the host", "o.setCookie('a', '1'); o.setCookie('b', '2')", "o.getCookie()", "a=1;b=2"},
        {"domain by substring", "o.setCookie('a', '1')", "o.getCookie('a', '127.0.0')", "1"},
        {"other domain not matched", "o.setCookie('x', '1', 'example.org')", "o.getCookie('x')", ""},
        {"other domain by name", "o.setCookie('x', '1', 'example.org')", "o.getCookie('x', 'example.org')",
            "1"},
        {"string: blank starts a name", "o.setCookieString('a=1; b=x=y;junk')",
            "o.getCookie(' b') + '|' + o.getCookie('a')", "x=y|1"},
        {"string: part without = skipped", "o.setCookieString('a=1;junk')", "o.getCookie()", "a=1"},
        {"delete by name", "o.setCookie('a', '1'); o.setCookie('b', '2'); o.deleteCookie('a')",
            "o.getCookie()", "b=2"},
        {"delete with empty name", "o.setCookie('a', '1'); o.deleteCookie('')", "o.getCookie()", "a=1"},
        {"clear by domain",
            "o.setCookie('a', '1'); o.setCookie('x', '1', 'example.org'); o.clearCookie('127.0.0')",
            "o.getCookie() + '|' + o.getCookie('', 'example.org')", "|x=1"},
        {"clear without domain", "o.setCookie('a', '1'); o.clearCookie()", "o.getCookie()", ""},
    };
    for (const char *kind : {"dialog", "nested"}) {
        for (const auto &rule : rules)
            QTest::addRow("%s: %s", kind, std::get<0>(rule))
                << QString(kind) << std::get<1>(rule) << std::get<2>(rule) << std::get<3>(rule);
    }
}

void PageControlTest::cookies()
{
    QFETCH(QString, kind);
    QFETCH(QString, script);
    QFETCH(QString, expression);
    QFETCH(QString, expected);

    PageFixture page;
    Target target;
    QVERIFY(prepare(page, kind, &target));
    // o is declared in the page's global scope, so the row's script and its expression both reach
    // the same object.
    page.js(QStringLiteral("var o = %1; %2").arg(target.expression, script));
    QCOMPARE(page.js(expression).toString(), expected);

    // Every change is in the cookie file at once, as the jar holds it.
    QStringList inFile;
    // The file is read independently of the object. Only cookies whose domain holds the host are
    // kept, and their pairs joined by ";" must equal what getCookie reports for the host.
    for (const QNetworkCookie &cookie : QxCookieRules::readCookieFile(target.cookieFile)) {
        if (cookie.domain().contains(QLatin1String("127.0.0.1")))
            inFile << QString::fromLatin1(cookie.name() + '=' + cookie.value());
    }
    // (A name's leading blank does not survive the file's cookie syntax.)
    QCOMPARE(inFile.join(';').remove(' '), page.js("o.getCookie('', '127.0.0.1')").toString().remove(' '));
}

// A width and height of 0 mean the size is left out. The overlay then takes the animation's own 24
// x 24.
void PageControlTest::overlay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("expected");

    for (const char *kind : {"dialog", "nested"}) {
        QTest::addRow("%s: 64 x 64", kind) << QString(kind) << 64 << 64 << QSize(64, 64);
        QTest::addRow("%s: 40 x 30", kind) << QString(kind) << 40 << 30 << QSize(40, 30);
        QTest::addRow("%s: size left out", kind) << QString(kind) << 0 << 0 << QSize(24, 24);
    }
}

void PageControlTest::overlay()
{
    QFETCH(QString, kind);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, expected);

    PageFixture page;
    Target target;
    QVERIFY(prepare(page, kind, &target));
    page.js(QStringLiteral("%1.setLoadingVisible(true, '%2', %3, %4)")
                .arg(target.expression, m_gif)
                .arg(width)
                .arg(height));
    // The label must exist as soon as the script call returns. Its size and position may settle
    // later.
    auto *label = target.view->findChild<QLabel *>(QStringLiteral("corvanix-loading"));
    QVERIFY(label);

    // The size holds once the layout has placed the label, in the middle of the view.
    QTRY_COMPARE(label->size(), expected);
    QTRY_COMPARE(label->geometry().center(), QRect(QPoint(0, 0), target.view->size()).center());

    LoadProbe probe;
    probe.view = target.view;
    // String-based connects are used because the target is only known as a QObject. connect
    // returns false when the signal is missing, and that fails the test.
    QVERIFY(connect(target.object, SIGNAL(onLoadStarted(QObject *)), &probe, SLOT(started())));
    QVERIFY(connect(target.object, SIGNAL(onLoadFinished(QObject *, bool)), &probe, SLOT(ended())));
    // The document that follows keeps the object: the nested view is the element's, and the
    // dialog object stays with the trusted origin.
    if (kind == QLatin1String("dialog"))
        QMetaObject::invokeMethod(target.object, "setUrl", Q_ARG(QString, url("slow?ms=600")));
    else
        QMetaObject::invokeMethod(target.object, "nav", Q_ARG(QString, url("slow?ms=600")));
    QTRY_VERIFY_WITH_TIMEOUT(probe.finished > 0, 15000);
    QVERIFY2(probe.shownAtStart, "the overlay was not up when scripts heard of the load");
    QVERIFY2(!probe.shownAtFinish, "the overlay was still up when scripts heard the load end");
    // The label still exists after the load, but its animation has stopped.
    QCOMPARE(label->movie()->state(), QMovie::NotRunning);

    // Hiding is called directly, with an empty path and zero size. It must remove the label
    // altogether, not just hide it.
    QMetaObject::invokeMethod(target.object, "setLoadingVisible", Q_ARG(bool, false),
        Q_ARG(QString, QString()), Q_ARG(int, 0), Q_ARG(int, 0));
    // Waited for, because the label may only go once the event loop has run.
    QTRY_VERIFY(!target.view->findChild<QLabel *>(QStringLiteral("corvanix-loading")));
}

QTEST_MAIN(PageControlTest)
#include "tst_pagecontrol.moc"
