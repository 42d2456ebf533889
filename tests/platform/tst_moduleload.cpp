// Workbooks, script threads and the WebSocket hub are modules that the runtime loads on first use:
// a page that uses none of them never maps their libraries, and the first use loads the module and
// works. Links libcvx, as the program does, so the modules are really loaded from beside it.

#include "pagefixture.h"
#include "processmaps.h"

#include <QTest>

class TestModuleLoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pageUsingNoModuleMapsNone();
    void firstUseLoadsTheModule_data();
    void firstUseLoadsTheModule();

private:
    PageFixture *m_page = nullptr;
};

namespace {
const char *const moduleLibraries[] = {"libcvxspreadsheet", "libxlsxwriter", "libminizip", "libcvxscript",
    "libQt5Script", "libcvxwebsocket", "libQt5WebSockets"};
}

void TestModuleLoad::initTestCase()
{
    m_page = new PageFixture;
    QVERIFY(m_page->loadHtml(QStringLiteral("<html><body><form><input id=name value=Ada>"
                                            "<textarea id=notes>x</textarea><button>Send</button></form>"
                                            "</body></html>")));
}

void TestModuleLoad::pageUsingNoModuleMapsNone()
{
    // Windows, files, ciphers, the HTTP client object and a handler that throws: none needs a module.
    QCOMPARE(m_page->js(QStringLiteral(
                 "var client = Corvanix.http.createClient();"
                 "CorvanixMe.onTitleChanged.connect(function () { throw new Error('handler'); });"
                 "document.title = 'changed';"
                 "[typeof client, Corvanix.dialogs.count() >= 0, Corvanix.file.isExits('/nonexistent/file'),"
                 " Corvanix.cry.md5(document.getElementById('name').value).length].join(',')")),
        QVariant("object,true,false,32"));
    for (const char *library : moduleLibraries)
        QCOMPARE(cvxtest::mappedFiles(QLatin1String(library)), QStringList());
}

void TestModuleLoad::firstUseLoadsTheModule_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QStringList>("libraries");
    QTest::newRow("workbook") << QStringLiteral("var book = Corvanix.excel.createBook();"
                                                "book.write(1, 1, document.getElementById('name').value);"
                                                "book.read(1, 1)")
                              << QVariant("Ada")
                              << QStringList {"libcvxspreadsheet", "libxlsxwriter", "libminizip"};
    QTest::newRow("format") << QStringLiteral("typeof Corvanix.excel.createFormat()") << QVariant("object")
                            << QStringList {"libcvxspreadsheet"};
    QTest::newRow("script thread") << QStringLiteral("var worker = Corvanix.thread;"
                                                     "worker.evaluate('var n = 6; n * 7')")
                                   << QVariant(42) << QStringList {"libcvxscript", "libQt5Script"};
    QTest::newRow("websocket hub") << QStringLiteral("var hub = Corvanix.appliction.websocket(0);"
                                                     "hub !== null && hub.status()")
                                   << QVariant(true) << QStringList {"libcvxwebsocket", "libQt5WebSockets"};
}

void TestModuleLoad::firstUseLoadsTheModule()
{
    QFETCH(QString, script);
    QFETCH(QVariant, expected);
    QFETCH(QStringList, libraries);
    QCOMPARE(m_page->js(script), expected);
    for (const QString &library : libraries)
        QVERIFY2(!cvxtest::mappedFiles(library).isEmpty(), qPrintable(library));
}

QTEST_MAIN(TestModuleLoad)
#include "tst_moduleload.moc"
