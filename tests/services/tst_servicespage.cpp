/*
 * Tests the services that pages reach through the root object's properties. It loads one page for
 * the whole run, evaluates each data row's JavaScript expression in that page and compares the
 * result, turned into JSON text, with the expected string. initTestCase creates a temporary
 * directory holding a six-byte text file, and the rows refer to that directory through a $DIR
 * placeholder. A separate test checks that a blocking file read made from script still lets the
 * page's own timers run.
 */
#include "core/qxcoreapplication.h"
#include "pagefixture.h"
#include "windows/qxdialogbase.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <sys/stat.h>

// The services as pages reach them: through the root object's properties, from JavaScript.
class TestServicesPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void scriptApi_data();
    void scriptApi();
    void pageTimerFiresDuringSlowFileCall();

private:
    // The text is taken by value, so replace edits a copy, and every $DIR in it becomes the
    // temporary directory's path.
    QString script(QString text) const { return text.replace(QStringLiteral("$DIR"), m_dir.path()); }

    // Shared by all rows and by the FIFO test; QTemporaryDir removes it with its contents when the
    // test object is destroyed.
    QTemporaryDir m_dir;
    // Created in initTestCase and deleted in cleanupTestCase, so every row runs against the same
    // page and its window globals.
    PageFixture *m_page = nullptr;
};

void TestServicesPage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile file(m_dir.filePath(QStringLiteral("text.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Six bytes including the newline, which is what the size row and the readString row expect.
    file.write("hello\n");
    file.close();
    m_page = new PageFixture;
    QVERIFY(m_page->loadHtml(QStringLiteral("<html><body><p>services</p></body></html>")));
}

void TestServicesPage::cleanupTestCase()
{
    delete m_page;
}

void TestServicesPage::scriptApi_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("json");
    QTest::newRow("cry round trip")
        << "Corvanix.cry.decrypt(Corvanix.cry.encrypt('\u4e2d\u6587 text', 'k'), 'k')"
        << "\"\u4e2d\u6587 text\"";
    // Characters 3 to 18 of the longer key are exactly '0123456789abcdef', so this row expects the
    // offset and length arguments to select that window of the key.
    QTest::newRow("cry window overload") << "Corvanix.cry.encrypt('t', 'xyz0123456789abcdef', 3, 16) == "
                                            "Corvanix.cry.encrypt('t', '0123456789abcdef')"
                                         << "true";
    QTest::newRow("cry wrong key") << "Corvanix.cry.decrypt(Corvanix.cry.encrypt('t', 'a'), 'b')"
                                   << "\"\"";
    QTest::newRow("cry not base64") << "Corvanix.cry.decrypt('%%%', 'k')"
                                    << "\"\"";
    QTest::newRow("cry md5 16") << "Corvanix.cry.md5('', 16)"
                                << "\"e9800998ecf8427e\"";
    QTest::newRow("cry encodeURI default GB2312") << "Corvanix.cry.encodeURI('\u4e2d ')"
                                                  << "\"%D6%D0%20\"";
    QTest::newRow("cry decodeURI lone percent") << "Corvanix.cry.decodeURI('a%4')"
                                                << "\"a%4\"";
    QTest::newRow("cry system round trip") << "Corvanix.cry.systemDecrypt(Corvanix.cry.systemEncrypt('s'))"
                                           << "\"s\"";
    QTest::newRow("file readString") << "Corvanix.file.readString('$DIR/text.txt')"
                                     << "\"hello\\n\"";
    // A missing file is expected to give the number 0, while a non-string path gives an empty
    // string.
    QTest::newRow("file readString missing") << "Corvanix.file.readString('$DIR/missing')"
                                             << "0";
    QTest::newRow("file readString number") << "Corvanix.file.readString(12)"
                                            << "\"\"";
    QTest::newRow("file isExits null") << "Corvanix.file.isExits(null)"
                                       << "false";
    QTest::newRow("file isExits undefined") << "Corvanix.file.isExits(undefined)"
                                            << "false";
    // The text is written as GBK and read back as GBK, and the expected result has a trailing
    // newline the write did not pass in.
    QTest::newRow("file write and read back") << "Corvanix.file.write('$DIR/w.txt', '\u4e2d', 'GBK') && "
                                                 "Corvanix.file.readString('$DIR/w.txt', 'GBK')"
                                              << "\"\u4e2d\\n\"";
    QTest::newRow("file data round trip")
        << "Corvanix.file.writeData('$DIR/v.dat', {a: [1, 'two']}) && Corvanix.file.readData('$DIR/v.dat')"
        << "{\"a\":[1,\"two\"]}";
    QTest::newRow("file size") << "Corvanix.file.size('$DIR/text.txt')"
                               << "6";
    QTest::newRow("file info") << "JSON.parse(Corvanix.file.info('$DIR/text.txt')).fileName"
                               << "\"text.txt\"";
    QTest::newRow("file encoding") << "Corvanix.file.getEncodingName('$DIR/text.txt')"
                                   << "\"UTF-8\"";
    QTest::newRow("dir entryList") << "Corvanix.dir.entryList('$DIR', ['text.*'], 2)"
                                   << "[\"text.txt\"]";
    QTest::newRow("dir exists of a file") << "Corvanix.dir.exists('$DIR/text.txt')"
                                          << "false";
    QTest::newRow("path suffix") << "Corvanix.path.getFileSuffix('archive.tar.gz')"
                                 << "\"gz\"";
}

void TestServicesPage::scriptApi()
{
    QFETCH(QString, expression);
    QFETCH(QString, json);
    // The immediately invoked function lets a row use any expression, including && chains, and
    // JSON.stringify turns its result into comparable text, for example 6 becomes "6" and a string
    // keeps its quotes.
    const QString wrapped
        = QStringLiteral("JSON.stringify((function() { return %1; })())").arg(script(expression));
    QCOMPARE(m_page->js(wrapped).toString(), json);
}

void TestServicesPage::pageTimerFiresDuringSlowFileCall()
{
    // Reading a FIFO blocks until the test's writer, a timer of the GUI thread, fills it.
    const QString fifo = m_dir.filePath(QStringLiteral("slow.fifo"));
    // Opening a FIFO for reading blocks until a writer opens it, so the script call cannot finish
    // before the timer below runs.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    m_page->js(
        QStringLiteral("window.ticks = 0; window.ticker = setInterval(function() { ++window.ticks; }, 10);"));
    // This timer runs on the same thread as the script call, so the read returns only if the call
    // processes events while it waits. Over 300 ms, a 10 ms interval leaves room for well over the
    // 3 ticks required.
    QTimer::singleShot(300, this, [fifo]() {
        QFile file(fifo);
        if (file.open(QIODevice::WriteOnly))
            file.write("slow result");
    });
    const QVariant result = m_page->js(script(QStringLiteral(
        "(function() { var before = window.ticks; var text = Corvanix.file.readString('$DIR/slow.fifo');"
        " return JSON.stringify({text: text, ticks: window.ticks - before}); })()")));
    // Stops the interval so that it does not keep running after this test.
    m_page->js(QStringLiteral("clearInterval(window.ticker);"));
    // The script returned JSON text, which is parsed back here into a map holding the text and
    // tick count.
    const QVariantMap map = QJsonDocument::fromJson(result.toString().toUtf8()).toVariant().toMap();
    QCOMPARE(map.value("text").toString(), QStringLiteral("slow result"));
    // The page's own timer ran inside the call: JavaScript is single-threaded, so only a wait that
    // processes the page's events lets the counter move between the two reads.
    QVERIFY2(map.value("ticks").toInt() >= 3, qPrintable(result.toString()));
}

QTEST_MAIN(TestServicesPage)
#include "tst_servicespage.moc"
