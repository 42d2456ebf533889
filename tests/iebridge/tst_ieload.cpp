#include "pagefixture.h"
#include "peerprocess.h"
#include "processmaps.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSettings>

// The browser engine is loaded when the first browser widget is made, not before: pages that only
// embed other plug-ins load the small plug-in library and leave the engine unmapped. The plug-in
// folder is a copy, so the test can hold the engine library back and then put it in place.
class TestIeLoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pagesWithoutTheWidget_data();
    void pagesWithoutTheWidget();
    void widgetWithoutTheEngineLibrary();
    void widgetLoadsTheEngine();

private:
    static bool mapped(const QString &library) { return !cvxtest::mappedFiles(library).isEmpty(); }
    bool copyLibrary(const QString &name)
    {
        return QFile::copy(cvxtest::binDir() + QStringLiteral("/plugins/") + name, m_folder.filePath(name));
    }
    // Adds an element of the given type to the outer page, reachable under the given id.
    void addEmbed(const QString &id, const QString &type)
    {
        m_page->js(
            QStringLiteral("var e = document.createElement('embed'); e.id = '%1'; e.type = '%2';"
                           "e.width = 200; e.height = 100; document.body.appendChild(e); window.%1 = e;")
                .arg(id, type));
    }

    QTemporaryDir m_folder;
    PageFixture *m_page = nullptr;
};

void TestIeLoad::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(copyLibrary(QStringLiteral("libqiebridge.so")));
    QVERIFY(copyLibrary(QStringLiteral("libqnestview.so")));
    QCoreApplication::addLibraryPath(m_folder.path());
    QWebSettings::globalSettings()->setAttribute(QWebSettings::PluginsEnabled, true);
    m_page = new PageFixture;
    QVERIFY(m_page->loadHtml(QStringLiteral("<html><body></body></html>")));
    m_page->view()->show();
    QVERIFY(!mapped("libQt5WebEngineCore"));
}

void TestIeLoad::pagesWithoutTheWidget_data()
{
    QTest::addColumn<bool>("inside");
    QTest::newRow("a nested view") << false;
    // The nested page's own factory scans the plug-in folder as well.
    QTest::newRow("a nested view inside a nested view") << true;
}

void TestIeLoad::pagesWithoutTheWidget()
{
    QFETCH(bool, inside);
    QVERIFY(m_page->loadHtml(QStringLiteral("<html><body></body></html>")));
    addEmbed(QStringLiteral("view"), QStringLiteral("application/x-corvanix-webkit2"));
    QVERIFY(m_page->waitFor(QStringLiteral("typeof view.nav == 'function'"), 20000));
    if (inside) {
        m_page->js("view.eval(\"var e = document.createElement('embed');"
                   "e.type = 'application/x-corvanix-webkit2'; document.body.appendChild(e);\")");
        QVERIFY(m_page->waitFor(
            QStringLiteral("view.eval(\"typeof document.querySelector('embed').nav\") == 'function'"),
            20000));
    }
    // The plug-in library was loaded for the page's plug-in data; the engine was not.
    QVERIFY(mapped("libqiebridge.so"));
    QVERIFY(!mapped("libqiebridgeengine.so"));
    QVERIFY(!mapped("libQt5WebEngineCore"));
}

void TestIeLoad::widgetWithoutTheEngineLibrary()
{
    // No widget and no failure shown; a nested view after it, created in the same layout, shows
    // that the element has had its turn.
    addEmbed(QStringLiteral("missing"), QStringLiteral("application/x-corvanix-ie"));
    addEmbed(QStringLiteral("after"), QStringLiteral("application/x-corvanix-webkit2"));
    QVERIFY(m_page->waitFor(QStringLiteral("typeof after.nav == 'function'"), 20000));
    QTest::qWait(300);
    QCOMPARE(m_page->js("typeof missing.nav").toString(), QStringLiteral("undefined"));
    QVERIFY(!mapped("libQt5WebEngineCore"));
}

void TestIeLoad::widgetLoadsTheEngine()
{
    QVERIFY(copyLibrary(QStringLiteral("libqiebridgeengine.so")));
    addEmbed(QStringLiteral("ie"), QStringLiteral("application/x-corvanix-ie"));
    QVERIFY(m_page->waitFor(QStringLiteral("typeof ie.nav == 'function'"), 20000));
    QVERIFY(mapped("libqiebridgeengine.so"));
    QVERIFY(mapped("libQt5WebEngineCore"));
    // The widget works: it loads a document and reads it.
    m_page->js("window.loads = 0; ie.onLoadFinished.connect(function () { loads++; });"
               "ie.nav('data:text/html,<p>engine</p>')");
    QVERIFY(m_page->waitFor(QStringLiteral("loads > 0"), 30000));
    QVERIFY(m_page->js("ie.html()").toString().contains(QLatin1String("<p>engine</p>")));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestIeLoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ieload.moc"
