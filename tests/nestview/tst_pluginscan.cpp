// The plug-in scan over a crafted library folder: text files, folders, a broken library, a
// library that is no Qt plug-in and a Qt plug-in of another kind lie beside the page plug-in. Both
// the windows' factory and the nested pages' factory must end up with exactly the page plug-in.

#include "pagefixture.h"
#include "peerprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSettings>

class PluginScanTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void onlyPagePluginsCount_data();
    void onlyPagePluginsCount();

private:
    QTemporaryDir m_folder;
};

void PluginScanTest::initTestCase()
{
    // As the program's start-up does: pages consult their plug-in factories.
    QWebSettings::globalSettings()->setAttribute(QWebSettings::PluginsEnabled, true);
    QDir folder(m_folder.path());
    QVERIFY(folder.mkpath("a-folder"));
    QVERIFY(folder.mkpath("folder.so"));
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("readme.txt", "plain text\n");
    write("broken.so",
        QByteArray("\x7f"
                   "ELF",
            4)
            + QByteArray(200, '\x01'));
    // A library that is no Qt plug-in: the runtime library itself lies in the program folder.
    QVERIFY(QFile::copy(cvxtest::binDir() + "/libcvx.so", folder.filePath("libcvx.so")));
    // A Qt plug-in that is no page plug-in.
    const QString otherPlugin
        = QLibraryInfo::location(QLibraryInfo::PluginsPath) + "/imageformats/libqgif.so";
    if (QFile::exists(otherPlugin))
        QVERIFY(QFile::copy(otherPlugin, folder.filePath("libqgif.so")));
    QVERIFY(QFile::copy(cvxtest::binDir() + "/plugins/libqnestview.so", folder.filePath("libqnestview.so")));
    // A Qt plug-in of another interface, once under a library's name and once under a text file's:
    // its identifier is read from its metadata, and its code never runs.
    const QString marker = QCoreApplication::applicationDirPath() + "/libcvxtestmarkerplugin.so";
    QVERIFY(QFile::copy(marker, folder.filePath("libmarker.so")));
    QVERIFY(QFile::copy(marker, folder.filePath("notes.txt")));
    qputenv("CVX_MARKER_FILE", QFile::encodeName(folder.filePath("marks")));
    QCoreApplication::setLibraryPaths({m_folder.path()});
}

void PluginScanTest::onlyPagePluginsCount_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("window page") << "outer";
    QTest::newRow("nested page") << "nested";
}

void PluginScanTest::onlyPagePluginsCount()
{
    QFETCH(QString, where);
    PageFixture page;
    page.view()->show();
    QVERIFY(
        page.loadHtml("<html><body><embed id='v' type='application/x-corvanix-webkit2' width='300' "
                      "height='200'><script>"
                      "function ours() { var t = []; for (var i = 0; i < navigator.mimeTypes.length; ++i)"
                      "  if (navigator.mimeTypes[i].type.indexOf('corvanix') >= 0)"
                      "    t.push(navigator.mimeTypes[i].type + '|' + navigator.mimeTypes[i].description);"
                      "  return t.join(','); }</script></body></html>"));
    QVERIFY(page.waitFor("typeof document.getElementById('v').eval === 'function'"));
    const QString expected = "application/x-corvanix-webkit2|corvanix-webkit2";
    if (where == "outer") {
        QCOMPARE(page.js("ours()").toString(), expected);
        QVERIFY(!QFile::exists(m_folder.filePath("marks")));
        return;
    }
    page.js("var v = document.getElementById('v'); v.html(\"<script>"
        + QString("function ours() {"
                  " var t = []; for (var i = 0; i < navigator.mimeTypes.length; ++i)"
                  " if (navigator.mimeTypes[i].type.indexOf('corvanix') >= 0)"
                  " t.push(navigator.mimeTypes[i].type + '|' + navigator.mimeTypes[i].description);"
                  " return t.join(','); }")
        + "</script>\")");
    QVERIFY(page.waitFor("v.eval('typeof ours') === 'function'"));
    QCOMPARE(page.js("v.eval('ours()')").toString(), expected);
    // Both scans have run: the other plug-in was neither loaded nor instantiated.
    QVERIFY(!QFile::exists(m_folder.filePath("marks")));
}

QTEST_MAIN(PluginScanTest)
#include "tst_pluginscan.moc"
