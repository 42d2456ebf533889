// The document layer on its own: references, values, sheets, damaged input and safe saving.
#include "spreadsheet/xlsx/cellrange.h"
#include "spreadsheet/xlsx/cellreference.h"
#include "spreadsheet/xlsx/chart.h"
#include "spreadsheet/xlsx/document.h"
#include "spreadsheet/xlsx/workbook.h"
#include "spreadsheet/xlsx/worksheet.h"
#include "spreadsheet/xlsx/xmlscanner.h"
#include "spreadsheet/xlsx/zipreader.h"

#include "peerprocess.h"
#include "xmltokens.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace CvxXlsx;

// Qt Test runs each private slot as one test, in the order declared; a slot with a matching _data
// slot runs once per row added there, and QFETCH reads that row's columns. Files go into m_dir
// under fixed names, so one test or data row overwrites what an earlier one left there.
class TestXlsxDocument : public QObject
{
    Q_OBJECT
private slots:
    void cellReference_data();
    void cellReference();
    void writeRead_data();
    void writeRead();
    void sheetRules();
    void damagedInput_data();
    void damagedInput();
    void saveReplacesOnlyWhenComplete();
    void craftedSheets_data();
    void craftedSheets();
    void scannerReadsAsQtReader_data();
    void scannerReadsAsQtReader();
    void scannerTakesOnlyPlainUtf8_data();
    void scannerTakesOnlyPlainUtf8();
    void staleTemporariesOfCrashedSavesGo();
    void ownRoundTrip_data();
    void ownRoundTrip();
    void formatsSurviveSaving_data();
    void formatsSurviveSaving();
    void picturesAndChartsSurviveLoading();
    void largeSheetsCopiedAndMerged();

private:
    // Builds a 500-row workbook with values, formats, row and column layout, a row group, document
    // properties and a defined name, and saves it into m_dir. Returns the path, or an empty string
    // if the save failed; ownRoundTrip checks for that, but damagedInput and
    // saveReplacesOnlyWhenComplete simply read whatever file is at the path.
    QString writeSample(const QString &name, bool withMerge);
    // One temporary directory shared by every test of this object. QTemporaryDir removes it with
    // its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

// Each row gives the reference text and the row and column it must parse to. A row of -1 marks
// text that must be rejected; cellReference only tests row > 0, so the column value of those rows
// is not read.
void TestXlsxDocument::cellReference_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("A1") << "A1" << 1 << 1;
    // Column letters count in base 26 with no zero digit, so AB is 1*26 + 2 = 28; the dollar signs
    // only mark the reference as absolute.
    QTest::newRow("absolute") << "$AB$12" << 12 << 28;
    QTest::newRow("lower case") << "c3" << 3 << 3;
    // XFD is 24*676 + 6*26 + 4 = 16384, the last column, and 1048576 is the last row; both bounds
    // are inclusive.
    QTest::newRow("last cell") << "XFD1048576" << 1048576 << 16384;
    // Rows start at 1, so row 0 is rejected, as are one past each bound and a row number placed
    // before the letters.
    QTest::newRow("row 0") << "A0" << -1 << -1;
    QTest::newRow("four letters") << "ZZZZ1" << -1 << -1;
    QTest::newRow("empty") << "" << -1 << -1;
    QTest::newRow("column past XFD") << "XFE1" << -1 << -1;
    QTest::newRow("row past limit") << "A1048577" << -1 << -1;
    QTest::newRow("garbage") << "1A" << -1 << -1;
}

// Validity is judged only by whether the row expects a positive row. For a valid reference the
// text built by toString must parse back to the same row, whatever form toString chooses. Writing
// through Document with the same text must succeed or fail exactly as the parse does.
void TestXlsxDocument::cellReference()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(int, column);
    const CellReference ref(text);
    QCOMPARE(ref.isValid(), row > 0);
    if (row > 0) {
        QCOMPARE(ref.row(), row);
        QCOMPARE(ref.column(), column);
        QCOMPARE(CellReference(ref.toString()).row(), row);
    }
    Document document;
    // The text is used as the target cell reference, so an invalid reference makes write return
    // false instead of writing somewhere.
    QCOMPARE(document.write(text, 1), row > 0);
}

// Columns: the value written, whether the workbook turns numeric text into numbers, the value
// expected back, and whether writing must also record a hyperlink on the cell.
void TestXlsxDocument::writeRead_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("stringsToNumbers");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("hyperlink");
    const QDateTime moment(QDate(2024, 2, 29), QTime(13, 45));
    QTest::newRow("null") << QVariant() << false << QVariant() << false;
    QTest::newRow("bool") << QVariant(true) << false << QVariant(true) << false;
    QTest::newRow("number") << QVariant(2.5) << false << QVariant(2.5) << false;
    // Numbers read back as double, so an int written as 7 is compared with 7.0.
    QTest::newRow("int") << QVariant(7) << false << QVariant(7.0) << false;
    QTest::newRow("string") << QVariant("abc") << false << QVariant("abc") << false;
    const QString accented = QString::fromUtf8("ab Gr\xC3\xBC\xC3\x9F"
                                               "e \xE2\x9C\x93 \xF0\x9F\x98\x80");
    QTest::newRow("text beyond ASCII") << QVariant(accented) << false << QVariant(accented) << false;
    // With conversion off, text that looks like a number stays a string; the next row turns the
    // same text into the number 12.5.
    QTest::newRow("numeric text kept") << QVariant("12.5") << false << QVariant("12.5") << false;
    QTest::newRow("numeric text converted") << QVariant("12.5") << true << QVariant(12.5) << false;
    QTest::newRow("formula") << QVariant("=A1+1") << false << QVariant("=A1+1") << false;
    // The braces of an array formula are not part of the value read back: "{=SUM(A1:A2)}" returns
    // as "=SUM(A1:A2)".
    QTest::newRow("array formula") << QVariant("{=SUM(A1:A2)}") << false << QVariant("=SUM(A1:A2)") << false;
    // A leap day with hours and minutes must come back as an equal QDateTime, both in memory and
    // after saving.
    QTest::newRow("date") << QVariant(moment) << false << QVariant(moment) << false;
    QTest::newRow("link") << QVariant("https://example.org/a") << false << QVariant("https://example.org/a")
                          << true;
    QTest::newRow("mailto") << QVariant("mailto:a@b.c") << false << QVariant("mailto:a@b.c") << true;
    // Schemes as f or h, t, an optional t, p, an optional s, then "://"; and file://.
    for (const char *link :
        {"ftp://h/a", "ftps://h/a", "http://h/a", "htps://h/a", "fttp://h/a", "file:///tmp/a"})
        QTest::newRow(link) << QVariant(link) << false << QVariant(link) << true;
    // Near misses of the accepted schemes: a missing slash, a wrong letter, a missing colon, a
    // capital first letter, nothing after the scheme, and too short. Each stays plain text with no
    // hyperlink.
    for (const char *text : {"ftp:/h", "hxtp://h", "http//h", "Http://h", "https:/", "ft"})
        QTest::newRow(text) << QVariant(text) << false << QVariant(text) << false;
    // A scheme is only recognised at the very start of the text, not somewhere inside it.
    QTest::newRow("mailto inside text")
        << QVariant("write to mailto:a@b.c") << false << QVariant("write to mailto:a@b.c") << false;
    // 40000 characters are cut to 32767, the most a cell may hold, and the shortened text is also
    // what a reload gives.
    QTest::newRow("too long") << QVariant(QString(40000, 'x')) << false << QVariant(QString(32767, 'x'))
                              << false;
}

// Writes the value to B2 and reads it back by row and column. It checks that the cell below stays
// empty, so write touches only its own cell, then repeats the checks on a saved and reloaded copy.
void TestXlsxDocument::writeRead()
{
    QFETCH(QVariant, value);
    QFETCH(bool, stringsToNumbers);
    QFETCH(QVariant, expected);
    QFETCH(bool, hyperlink);
    Document document;
    document.workbook()->setStringsToNumbersEnabled(stringsToNumbers);
    QVERIFY(document.write(QStringLiteral("B2"), value));
    QCOMPARE(document.read(2, 2), expected);
    // hyperlink returns an empty string for a cell without a link, so its emptiness is compared
    // with the row's flag.
    QCOMPARE(!document.currentWorksheet()->hyperlink(2, 2).isEmpty(), hyperlink);
    QCOMPARE(document.read(QStringLiteral("B3")), QVariant());

    // And the same after a save and a load.
    const QString file = m_dir.filePath(QStringLiteral("value.xlsx"));
    // Every data row saves to the same value.xlsx, so this saveAs must replace the file the
    // previous row left.
    QVERIFY(document.saveAs(file));
    Document loaded(file);
    QCOMPARE(loaded.read(2, 2), expected);
    QCOMPARE(!loaded.currentWorksheet()->hyperlink(2, 2).isEmpty(), hyperlink);
}

// A new document starts with the single sheet Sheet1. Generated names count the named sheet too,
// so the third addition is Sheet4, not Sheet3.
void TestXlsxDocument::sheetRules()
{
    Document document;
    QCOMPARE(document.sheetNames(), QStringList {"Sheet1"});
    QVERIFY(document.addSheet());
    QVERIFY(document.addSheet(QStringLiteral("Data")));
    QVERIFY(document.addSheet());
    QCOMPARE(document.sheetNames(), (QStringList {"Sheet1", "Sheet2", "Data", "Sheet4"}));
    // Sheet names clash regardless of case, so "data" is refused while "Data" exists.
    QVERIFY(!document.addSheet(QStringLiteral("data")));
    QVERIFY(!document.addSheet(QStringLiteral("a/b")));
    // A 32-character name is refused, as is the slash in the line above.
    QVERIFY(!document.addSheet(QString(32, 'n')));
    // Insertion past the end of the four existing sheets is refused rather than clamped.
    QVERIFY(!document.insertSheet(9, QStringLiteral("Far")));
    // A copy without a given name takes the source name with a counter in parentheses, and the
    // second copy moves on to (3) because (2) is taken.
    QVERIFY(document.copySheet(QStringLiteral("Sheet1")));
    QVERIFY(document.copySheet(QStringLiteral("Sheet1")));
    QVERIFY(document.sheetNames().contains("Sheet1(2)"));
    QVERIFY(document.sheetNames().contains("Sheet1(3)"));
    QVERIFY(document.moveSheet(QStringLiteral("Data"), 0));
    QCOMPARE(document.sheetNames().first(), QStringLiteral("Data"));
    // A target index of 99 is past the end, so the move is refused.
    QVERIFY(!document.moveSheet(QStringLiteral("Data"), 99));
    QVERIFY(document.renameSheet(QStringLiteral("Data"), QStringLiteral("Numbers")));
    // Renaming onto a name another sheet already has is refused.
    QVERIFY(!document.renameSheet(QStringLiteral("Numbers"), QStringLiteral("Sheet2")));

    QVERIFY(document.selectSheet(QStringLiteral("Sheet2")));
    Chart *chart = document.insertChart(1, 1, QSize(300, 200));
    // QPointer turns null when the QObject it watches is deleted. The null check further down
    // proves that deleting Sheet2 also deleted the chart placed on it.
    QPointer<Chart> guard(chart);
    // sheetNames returns a list that is held for the whole loop, so deleting sheets while
    // iterating does not disturb it.
    for (const QString &name : document.sheetNames()) {
        if (name != QLatin1String("Numbers"))
            QVERIFY(document.deleteSheet(name));
    }
    QVERIFY(guard.isNull());
    // The last remaining sheet cannot be deleted, and the current sheet has moved to the one that
    // is left.
    QVERIFY(!document.deleteSheet(QStringLiteral("Numbers")));
    QCOMPARE(document.currentWorksheet()->name(), QStringLiteral("Numbers"));
}

// One row per way of damaging the input file, from no file at all to a valid zip that holds no
// workbook.
void TestXlsxDocument::damagedInput_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind :
        {"missing", "empty", "not a zip", "truncated", "corrupted", "zip without workbook"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Each damaged file must load as a fresh workbook holding one empty Sheet1. Saving back to the
// damaged path is refused, so the unreadable bytes stay untouched, while saving elsewhere works. A
// missing file is the exception: there is nothing to protect, so save creates it.
void TestXlsxDocument::damagedInput()
{
    QFETCH(QString, kind);
    const QString good = writeSample(QStringLiteral("good.xlsx"), true);
    QFile source(good);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QString path = m_dir.filePath(QStringLiteral("damaged.xlsx"));
    // Removes the file an earlier row made, so "missing" really finds no file and the other kinds
    // start from nothing.
    QFile::remove(path);
    QFile file(path);
    if (kind != QLatin1String("missing")) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("not a zip"))
            file.write("just some text, not a workbook\n");
        else if (kind == QLatin1String("truncated"))
            file.write(bytes.left(bytes.size() / 2));
        else if (kind == QLatin1String("corrupted"))
            file.write(QByteArray(bytes).replace(bytes.size() / 3, 4096, QByteArray(4096, '\x5a')));
        file.close();
        if (kind == QLatin1String("zip without workbook")) {
            // Runs python3, which must be on PATH, to write a valid zip holding only a text entry.
            // Opening in 'w' mode replaces the empty file closed just above. QProcess::execute
            // returns the exit code, and 0 means success.
            QCOMPARE(QProcess::execute(QStringLiteral("python3"),
                         {"-c",
                             "import zipfile,sys; zipfile.ZipFile(sys.argv[1],'w').writestr("
                             "'docs/readme.txt','hello')",
                             path}),
                0);
        }
    }
    // Keeps the exact bytes found at the path before the document touches it, or an empty array
    // when no file exists.
    const QByteArray before = QFileInfo::exists(path) ? [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }()
                                                      : QByteArray();

    Document document(path);
    QCOMPARE(document.sheetNames(), QStringList {"Sheet1"});
    // An empty sheet has no used range, so its dimension is invalid.
    QVERIFY(!document.dimension().isValid());
    QCOMPARE(document.read(1, 1), QVariant());
    QVERIFY(document.write(1, 1, QStringLiteral("new")));
    if (kind == QLatin1String("missing")) {
        // With no file to protect, save creates the file, and a fresh load of it reads the new
        // value.
        QVERIFY(document.save());
        QCOMPARE(Document(path).read(1, 1), QVariant("new"));
    } else {
        // The unreadable file is not replaced by the empty workbook that stood in for it.
        QVERIFY(!document.save());
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
        // Only overwriting the unreadable source is blocked; the same document saves to another
        // path.
        QVERIFY(document.saveAs(m_dir.filePath(QStringLiteral("elsewhere.xlsx"))));
    }
}

// A save that cannot complete must leave the existing target byte for byte unchanged. A save that
// succeeds replaces the target with a file others can read and leaves no hidden files in m_dir.
// That check covers every save made into m_dir by tests declared before this one.
void TestXlsxDocument::saveReplacesOnlyWhenComplete()
{
    const QString target = writeSample(QStringLiteral("target.xlsx"), false);
    QFile original(target);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    Document document;
    document.write(1, 1, QStringLiteral("replacement"));
    // Unwritable places: below a regular file, and a path that is a directory.
    QVERIFY(!document.saveAs(target + QStringLiteral("/inside.xlsx")));
    QVERIFY(!document.saveAs(m_dir.path()));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), before);
    original.close();

    // The same document now saves over the existing file, and a fresh load sees the new content.
    QVERIFY(document.saveAs(target));
    QCOMPARE(Document(target).read(1, 1), QVariant("replacement"));
    // The replaced file must keep the ReadOther permission bit; the check fails if the save leaves
    // the file readable by its owner only.
    QCOMPARE(QFileInfo(target).permissions() & QFile::ReadOther, QFile::ReadOther);
    // No temporary files left beside it.
    const QStringList hidden
        = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\."));
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(' ')));
}

// Each row gives the sheetData and other markup placed inside a worksheet element, plus the label
// of the check craftedSheets runs after loading.
void TestXlsxDocument::craftedSheets_data()
{
    QTest::addColumn<QString>("sheetData");
    QTest::addColumn<QString>("check");
    // 200000 characters is far past the 32767 a cell may hold; the inline text row joins two such
    // runs in one cell.
    const QString big = QString(200000, 'x');
    // Twenty letters is no valid column. The check expects 7 at A3, so the reader keeps the value
    // in row 3, column A, instead of failing or dropping it.
    QTest::newRow("reference with 20 letters")
        << "<sheetData><row r=\"3\"><c r=\"AAAAAAAAAAAAAAAAAAAA3\"><v>7</v></c></row></sheetData>"
        << "A3 is 7";
    // Serial numbers this large in either sign are outside any date, so reading the cell must not
    // give a valid QDateTime.
    QTest::newRow("date serial 1e308")
        << "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>1e308</v></c></row></sheetData>"
        << "A1 no date";
    QTest::newRow("date serial -1e308")
        << "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>-1e308</v></c></row></sheetData>"
        << "A1 no date";
    // Of the two merges, the one covering every cell of the sheet is dropped and only C3:D4
    // survives.
    QTest::newRow("merged range of the whole sheet")
        << "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row></sheetData>"
           "<mergeCells><mergeCell ref=\"A1:XFD1048576\"/><mergeCell ref=\"C3:D4\"/></mergeCells>"
        << "one merge";
    QTest::newRow("inline text beyond the cell limit")
        << "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + big + "</t><t>" + big
            + "</t></is></c></row></sheetData>"
        << "A1 32767";
    // Single-quoted attributes, a comment before the root, a line break, entity and numeric
    // references, CDATA, a processing instruction between cells and a space before a closing
    // bracket. All of these must read as the ordinary markup would.
    QTest::newRow("markup as other producers write it")
        << "<!-- rows --><sheetData>\r\n<row r='1'><c r='A1' t='inlineStr'><is><t>a &amp; "
           "b&lt;&#x1F600;</t></is>"
           "</c><c r=\"B1\" t=\"inlineStr\"><is><t><![CDATA[x<y]]></t></is></c><?pi?><c r='C1' ><v>7</v></c"
           "></row></sheetData>"
        << "A1 B1 C1";
    // Formula string results (t="str") are cut to the cell limit as inline text is.
    QTest::newRow("formula text beyond the cell limit")
        << "<sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>" + big + "</v></c></row></sheetData>"
        << "A1 32767";
}

// Each row's sheet is written to sheet.xml. python3 then copies every entry of the seed workbook
// into crafted.xlsx, with sheet1.xml swapped for that file. The document must load the result,
// pass the check named by the row, and save it again without failing.
void TestXlsxDocument::craftedSheets()
{
    QFETCH(QString, sheetData);
    QFETCH(QString, check);
    // The seed workbook of the reader's fuzz corpus, with the sheet replaced.
    const QString path = m_dir.filePath(QStringLiteral("crafted.xlsx"));
    QFile sheet(m_dir.filePath(QStringLiteral("sheet.xml")));
    QVERIFY(sheet.open(QIODevice::WriteOnly));
    sheet.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        + sheetData.toUtf8() + "</worksheet>");
    sheet.close();
    // QProcess::execute waits for python3 and returns its exit code; non-zero means the crafted
    // workbook was not built.
    QCOMPARE(QProcess::execute(QStringLiteral("python3"),
                 {"-c",
                     "import zipfile,sys\n"
                     "src=zipfile.ZipFile(sys.argv[1])\n"
                     "out=zipfile.ZipFile(sys.argv[2],'w',zipfile.ZIP_DEFLATED)\n"
                     "for n in src.namelist():\n"
                     "  out.writestr(n, open(sys.argv[3],'rb').read() if n=='xl/worksheets/sheet1.xml'"
                     " else src.read(n))\n"
                     "out.close()",
                     cvxtest::sourceDir() + "/fuzz/corpus/workbook/small.xlsx", path, sheet.fileName()}),
        0);
    Document document(path);
    if (check == "A3 is 7") {
        QCOMPARE(document.read(3, 1), QVariant(7.0));
    } else if (check == "A1 no date") {
        QVERIFY(!document.read(1, 1).toDateTime().isValid());
    } else if (check == "one merge") {
        QCOMPARE(document.currentWorksheet()->mergedCells(), QList<CellRange> {CellRange("C3:D4")});
    } else if (check == "A1 B1 C1") {
        // The entity and numeric references in the markup decode to the characters given here as
        // UTF-8 bytes.
        QCOMPARE(document.read(1, 1).toString(), QString::fromUtf8("a & b<\xF0\x9F\x98\x80"));
        // CDATA content is taken verbatim, so "<" in it is text, not markup.
        QCOMPARE(document.read(1, 2).toString(), QStringLiteral("x<y"));
        QCOMPARE(document.read(1, 3), QVariant(7.0));
    } else if (check == "A1 32767") {
        QCOMPARE(document.read(1, 1).toString(), QString(32767, 'x'));
    }
    QVERIFY(document.saveAs(m_dir.filePath(QStringLiteral("resaved.xlsx"))));
}

// Documents range from a sheet as producers write it to many ill-formed ones. The test needs only
// that the scanner yields the same token list as QXmlStreamReader, whatever that reader makes of
// each input.
void TestXlsxDocument::scannerReadsAsQtReader_data()
{
    QTest::addColumn<QByteArray>("document");
    // Rows built from this 200000-byte text are above 4096 bytes, so scannerReadsAsQtReader feeds
    // them in the large steps.
    const QByteArray longText(200000, 'y');
    const QList<QPair<const char *, QByteArray>> rows = {
        {"a sheet as producers write it",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData>"
            "<row r=\"1\" spans=\"1:2\"><c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c><c r=\"B1\"><f>A1*2</f><v>4"
            "</v></c></row></sheetData><drawing r:id=\"rId1\"/></worksheet>"},
        {"prefixed elements and attributes",
            "<x:worksheet xmlns:x=\"urn:main\" xmlns:r=\"urn:relationships\"><x:drawing r:id=\"rId1\" "
            "id=\"plain\"/></x:worksheet>"},
        {"a prefix declared again inside",
            "<a xmlns:p=\"u1\"><b xmlns:p=\"u2\" p:x=\"1\"/><c p:x=\"2\"/></a>"},
        {"references in text and attributes",
            "<a b=\"1 &lt; 2 &amp;&#65;&#x42;&quot;&apos;&#x1F600;\">&lt;&gt;&amp;&quot;&apos;&#233;&#x1F600;"
            "&#0000065;x</a>"},
        {"CDATA sections", "<a><![CDATA[<b>&amp;]]]]><![CDATA[>]]>tail<![CDATA[]]></a>"},
        {"comments and processing instructions",
            "<?xml version=\"1.0\"?><!-- c --><?pi x?><a><!-- <b> -->t<?p?>u</a><!-- end -->\n"},
        {"empty elements and white space in tags", "<a ><b/><c x='1' /><d\n  y = \"2\"\t/><e></e></a >"},
        {"quotes inside the other quotes", "<a x='say \"hi\"' y=\"it's\"/>"},
        {"line ends and white space in values",
            "<a x=\"1\r\n2\t3\n4\r5\">l1\r\nl2\rl3\n<![CDATA[c1\r\nc2]]></a>"},
        {"non-ASCII names and text",
            "<\xC3\xA4 \xC3\xB6=\"\xC3\xBC\">\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80</\xC3\xA4>"},
        {"a byte order mark", "\xEF\xBB\xBF<a>x</a>"},
        {"xml:space", "<si><t xml:space=\"preserve\"> a </t></si>"},
        {"white space between elements", "<a>\n  <b>x</b>\n  <c> </c>\n</a>\n\n"},
        {"a long text", "<a><b>" + longText + "</b><c>&amp;" + longText + "</c></a>"},
        {"a long attribute", "<a v=\"" + longText + "\" w=\"&lt;" + longText + "\"/>"},
        {"a long comment", "<a><!--" + longText + "-->x</a>"},
        {"bytes that are not UTF-8", "<a>x\xE0\x98 y</a>"},
        {"a character cut at the end", "<a>x</a>\xE2\x82"},
        {"truncated", "<a><b>text"},
        {"truncated in a tag", "<a><b x=\"1"},
        {"truncated in a reference", "<a>x&am"},
        {"tags crossed", "<a><b></a></b>"},
        {"an entity nobody declared", "<a>&nbsp;</a>"},
        {"a character XML does not allow", "<a>&#0;</a>"},
        {"a control character in text", "<a>x\x01y</a>"},
        {"a control character in a value", "<a b=\"\x02\"/>"},
        {"a noncharacter", "<a>\xEF\xBF\xBE</a>"},
        {"a lone surrogate", "<a>&#xD800;</a>"},
        {"a reference past Unicode", "<a>&#x110000;</a>"},
        {"a reference without digits", "<a>&#x;</a>"},
        {"a reference without its semicolon", "<a>&amp</a>"},
        {"an undeclared prefix", "<p:a/>"},
        {"an undeclared attribute prefix", "<a p:x=\"1\"/>"},
        {"an attribute twice", "<a x=\"1\" x=\"2\"/>"},
        {"'<' in a value", "<a x=\"<\"/>"},
        {"an unquoted value", "<a x=1/>"},
        {"attributes without space between", "<a x=\"1\"y=\"2\"/>"},
        {"a second root", "<a/><b/>"},
        {"text after the root", "<a/>x"},
        {"text before the root", "x<a/>"},
        {"nothing", ""},
        {"only a declaration", "<?xml version=\"1.0\"?>"},
        {"']]>' in text", "<a>]]></a>"},
        {"an unterminated comment", "<a><!-- x</a>"},
        {"two colons in a name", "<a:b:c xmlns:a=\"u\"/>"},
        {"a name ending in a colon", "<a: xmlns:a=\"u\"/>"},
        {"an end tag alone", "</a>"},
    };
    for (const auto &row : rows)
        QTest::newRow(row.first) << row.second;
}

// The reference token list comes from QXmlStreamReader over the whole array. The scanner must
// yield the same list, first from a QBuffer holding everything, then from a TrickleDevice that
// hands out the bytes a few at a time.
void TestXlsxDocument::scannerReadsAsQtReader()
{
    QFETCH(QByteArray, document);
    QXmlStreamReader qt(document);
    const QStringList expected = cvxtest::tokensOf(qt);

    // The QBuffer reads the local document array directly, so that array must stay alive while the
    // scanner uses it.
    QBuffer whole(&document);
    whole.open(QIODevice::ReadOnly);
    XmlScanner scanner(&whole);
    QCOMPARE(cvxtest::tokensOf(scanner), expected);

    // Short documents are cut at every byte; long ones at odd places, whole bytes of a character
    // apart among them.
    const QList<int> steps = document.size() < 4096 ? QList<int> {1, 2, 3, 7} : QList<int> {4093, 65537};
    // Each step gets a fresh device and scanner, because a scanner cannot be rewound once it has
    // read its input.
    for (const int step : steps) {
        cvxtest::TrickleDevice trickle(document, step);
        XmlScanner cut(&trickle);
        QCOMPARE(cvxtest::tokensOf(cut), expected);
    }
}

// Columns: the leading bytes of a document, and whether canRead accepts them. Accepted are a bare
// root, a declaration without an encoding or naming UTF-8, a byte order mark and a leading
// comment. Other encodings, a document type, a prolog not finished within the head, and empty or
// non-XML input are refused.
void TestXlsxDocument::scannerTakesOnlyPlainUtf8_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("scanned");
    QTest::newRow("bare root") << QByteArray("<worksheet>") << true;
    QTest::newRow("declaration") << QByteArray("<?xml version=\"1.0\" standalone=\"yes\"?>\n<a>") << true;
    QTest::newRow("UTF-8 declared") << QByteArray("<?xml version='1.0' encoding='utf-8'?><a>") << true;
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?><a>") << true;
    QTest::newRow("comment first") << QByteArray("<!-- made by hand --><a>") << true;
    QTest::newRow("Latin-1 declared")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>") << false;
    // The length is given because the bytes contain zeros that would end a C string early.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE<\0a\0>\0", 8) << false;
    QTest::newRow("document type") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e 'x'>]><a>")
                                   << false;
    // The head ends inside an unclosed comment, so the root element cannot be reached within it
    // and canRead refuses.
    QTest::newRow("prolog longer than the head")
        << QByteArray("<?xml version=\"1.0\"?><!-- unclosed") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("text") << QByteArray("hello") << false;
}

void TestXlsxDocument::scannerTakesOnlyPlainUtf8()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, scanned);
    // canRead is static and judges from the given head bytes alone, without reading a device.
    QCOMPARE(XmlScanner::canRead(head), scanned);
}

// Temporaries are named after the target as a dot, the target name, a process id and a suffix.
// Saving book.xlsx must delete those whose process id the test expects not to be running. It must
// keep the one carrying this process's id and any name that does not follow that pattern.
void TestXlsxDocument::staleTemporariesOfCrashedSavesGo()
{
    // Temporaries a killed save left behind (a process id that no longer runs), beside one of a
    // save still running (this process) and an unrelated hidden file.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("book.xlsx"));
    QProcess ended;
    // Requires sleep on PATH. The short-lived process gives a real process id that has ended by
    // the time of the save.
    ended.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
    QVERIFY(ended.waitForStarted());
    // processId returns 0 once the process is no longer running, so it is read before waiting for
    // the end.
    const qint64 gone = ended.processId();
    QVERIFY(ended.waitForFinished());
    const QStringList stale
        = {QStringLiteral(".book.xlsx.%1.aB3dE9").arg(gone), QStringLiteral(".book.xlsx.999999999.zzzzzz")};
    const QStringList kept = {QStringLiteral(".book.xlsx.%1.aB3dE9").arg(QCoreApplication::applicationPid()),
        QStringLiteral(".book.xlsx.notes")};
    for (const QString &name : stale + kept) {
        // Opening for writing creates each file empty; only the names matter to the save.
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    Document document;
    document.write(1, 1, QStringLiteral("saved"));
    QVERIFY(document.saveAs(target));
    for (const QString &name : stale)
        QVERIFY2(!QFileInfo::exists(dir.filePath(name)), qPrintable(name));
    for (const QString &name : kept)
        QVERIFY2(QFileInfo::exists(dir.filePath(name)), qPrintable(name));
}

QString TestXlsxDocument::writeSample(const QString &name, bool withMerge)
{
    // Each row holds an integer, a text, a number with a money format, a date, a bool and a
    // formula in columns A to F. ownRoundTrip checks rows whose values follow from these formulas.
    Document document;
    Format bold;
    bold.setFontBold(true);
    bold.setFontColor(QColor("#AB12CD"));
    Format money;
    money.setNumberFormat(QStringLiteral("#,##0.00"));
    for (int row = 1; row <= 500; ++row) {
        document.write(row, 1, row);
        // row % 7 is zero only for multiples of 7, so rows 7, 14 and so on get bold text.
        document.write(row, 2, QStringLiteral("text %1").arg(row), row % 7 ? Format() : bold);
        // Row 8 gives 8 * 1.25 = 10.0, which ownRoundTrip reads back.
        document.write(row, 3, row * 1.25, money);
        // Row 5 gives 2020-01-01 plus 5 days at 06:30, which is 2020-01-06.
        document.write(row, 4, QDateTime(QDate(2020, 1, 1).addDays(row), QTime(6, 30)));
        document.write(row, 5, row % 2 == 0);
        document.write(row, 6, QStringLiteral("=A%1*2").arg(row));
    }
    // Range calls take a first and last index; here a single row 3 gets height 28, columns 2 to 3
    // get width 17 and column 7 is hidden.
    document.setRowHeight(3, 3, 28);
    document.setColumnWidth(2, 3, 17);
    document.setColumnHidden(7, 7, true);
    // ownRoundTrip reads row 11 back as hidden and row 13 as collapsed, so this group over rows 10
    // to 12 is stored collapsed.
    document.groupRows(10, 12);
    if (withMerge)
        document.mergeCells(CellRange(QStringLiteral("H1:I2")), bold);
    document.setDocumentProperty(QStringLiteral("title"), QStringLiteral("Sample"));
    document.setDocumentProperty(QStringLiteral("project"), QStringLiteral("cvx"));
    // The third argument becomes the defined name's comment, read back as "all".
    document.defineName(
        QStringLiteral("Amounts"), QStringLiteral("=Sheet1!$C$1:$C$500"), QStringLiteral("all"));
    const QString path = m_dir.filePath(name);
    if (!document.saveAs(path))
        return QString();
    return path;
}

void TestXlsxDocument::ownRoundTrip_data()
{
    QTest::addColumn<bool>("withMerge");
    // Without merged ranges the writer streams row by row; with them it builds its tables first.
    QTest::newRow("streamed") << false;
    QTest::newRow("tabled") << true;
}

void TestXlsxDocument::ownRoundTrip()
{
    QFETCH(bool, withMerge);
    const QString path = writeSample(QStringLiteral("sample.xlsx"), withMerge);
    QVERIFY(!path.isEmpty());
    Document document(path);
    // The file writeSample wrote must not be flagged as unreadable when loaded.
    QVERIFY(!document.isSourceUnreadable());
    QCOMPARE(
        document.dimension().toString(), withMerge ? QStringLiteral("A1:I500") : QStringLiteral("A1:F500"));
    QCOMPARE(document.read(7, 2), QVariant("text 7"));
    QVERIFY(document.currentWorksheet()->cellFormat(7, 2).fontBold());
    // QColor::name gives lower-case hex digits, so the comparison uses "#ab12cd".
    QCOMPARE(document.currentWorksheet()->cellFormat(7, 2).fontColor().name(), QStringLiteral("#ab12cd"));
    QCOMPARE(document.read(8, 3), QVariant(10.0));
    QCOMPARE(document.currentWorksheet()->cellFormat(8, 3).numberFormat(), QStringLiteral("#,##0.00"));
    QCOMPARE(document.read(5, 4), QVariant(QDateTime(QDate(2020, 1, 6), QTime(6, 30))));
    QCOMPARE(document.read(4, 5), QVariant(true));
    QCOMPARE(document.read(9, 6), QVariant("=A9*2"));
    QCOMPARE(document.rowHeight(3), 28.0);
    QCOMPARE(document.columnWidth(3), 17.0);
    QVERIFY(document.isColumnHidden(7));
    // Row 11 lies inside the collapsed group of rows 10 to 12, so it is hidden with outline level
    // 1.
    QVERIFY(document.isRowHidden(11));
    QCOMPARE(document.currentWorksheet()->rowInfo().value(11).outlineLevel, quint8(1));
    // The collapsed flag sits on row 13, just after the group; value gives a default entry for a
    // row with no stored info.
    QVERIFY(document.currentWorksheet()->rowInfo().value(13).collapsed);
    QCOMPARE(document.currentWorksheet()->mergedCells().size(), withMerge ? 1 : 0);
    QCOMPARE(document.documentProperty(QStringLiteral("title")), QStringLiteral("Sample"));
    QCOMPARE(document.documentProperty(QStringLiteral("project")), QStringLiteral("cvx"));
    QCOMPARE(document.workbook()->definedNames().size(), 1);
    QCOMPARE(document.workbook()->definedNames().first().comment, QStringLiteral("all"));
}

void TestXlsxDocument::formatsSurviveSaving_data()
{
    // One Format per row, each setting a group of related properties; black bold checks that an
    // explicit black font colour is not lost.
    QTest::addColumn<Format>("format");
    Format font;
    font.setFontName(QStringLiteral("Arial"));
    font.setFontSize(14);
    font.setFontItalic(true);
    font.setFontStrikeOut(true);
    font.setFontUnderline(Format::FontUnderlineDouble);
    font.setFontScript(Format::FontScriptSuper);
    font.setFontColor(QColor(QStringLiteral("#102030")));
    font.setFontOutline(true);
    QTest::newRow("font") << font;
    Format black;
    black.setFontColor(Qt::black);
    black.setFontBold(true);
    QTest::newRow("black bold") << black;
    Format alignment;
    alignment.setHorizontalAlignment(Format::AlignRight);
    alignment.setVerticalAlignment(Format::AlignVCenter);
    alignment.setTextWrap(true);
    alignment.setIndent(2);
    alignment.setRotation(45);
    QTest::newRow("alignment") << alignment;
    Format downward;
    downward.setRotation(135);
    downward.setShrinkToFit(true);
    QTest::newRow("rotation down, shrink") << downward;
    Format borders;
    borders.setBorderStyle(Format::Left, Format::BorderThick);
    borders.setBorderStyle(Format::Right, Format::BorderDashDot);
    borders.setBorderStyle(Format::Top, Format::BorderDouble);
    borders.setBorderStyle(Format::Bottom, Format::BorderSlantDashDot);
    borders.setBorderColor(Format::Top, QColor(QStringLiteral("#aa0000")));
    borders.setDiagonalBorderType(Format::DiagonalBorderUp);
    borders.setDiagonalBorderStyle(Format::BorderHair);
    borders.setDiagonalBorderColor(QColor(QStringLiteral("#00aa00")));
    QTest::newRow("borders") << borders;
    Format solid;
    solid.setFillPattern(Format::PatternSolid);
    solid.setPatternForegroundColor(QColor(QStringLiteral("#ffee00")));
    QTest::newRow("solid fill") << solid;
    Format pattern;
    pattern.setFillPattern(Format::PatternLightGrid);
    pattern.setPatternForegroundColor(QColor(QStringLiteral("#123456")));
    pattern.setPatternBackgroundColor(QColor(QStringLiteral("#654321")));
    QTest::newRow("pattern fill") << pattern;
    Format gray;
    gray.setFillPattern(Format::PatternGray0625);
    QTest::newRow("gray fill") << gray;
    Format protection;
    protection.setLocked(false);
    protection.setHidden(true);
    QTest::newRow("protection") << protection;
    Format numbers;
    numbers.setNumberFormat(QStringLiteral("[Red]0.000;-0.000"));
    QTest::newRow("custom number format") << numbers;
    Format builtin;
    // Only an index is set here, with no format string, so the index alone must survive saving.
    builtin.setNumberFormatIndex(10);
    QTest::newRow("built-in number format") << builtin;
}

void TestXlsxDocument::formatsSurviveSaving()
{
    // Writes 1.5 at row 2, column 3 with the row's format, saves, loads, and compares every
    // property the given format sets. Properties the loaded format has beyond those are not
    // checked.
    QFETCH(Format, format);
    Document document;
    QVERIFY(document.write(2, 3, 1.5, format));
    const QString file = m_dir.filePath(QStringLiteral("format.xlsx"));
    QVERIFY(document.saveAs(file));
    const Format loaded = Document(file).currentWorksheet()->cellFormat(2, 3);
    const QMap<int, QVariant> &given = format.properties();
    for (auto it = given.constBegin(); it != given.constEnd(); ++it)
        QVERIFY2(loaded.property(it.key()) == it.value(),
            qPrintable(QStringLiteral("property %1: %2 came back as %3")
                           .arg(it.key())
                           .arg(it.value().toString(), loaded.property(it.key()).toString())));
}

// Pictures and charts the layer wrote come back from the file with their place, size and data;
// formulas are saved without a result, so readers compute them.
void TestXlsxDocument::picturesAndChartsSurviveLoading()
{
    Document document;
    // A 30 by 20 pixel picture; after loading, its shown size must equal that pixel size.
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(document.write(1, 1, 3));
    QVERIFY(document.write(1, 2, QStringLiteral("=A1*2")));
    QVERIFY(document.insertImage(3, 2, image));
    Chart *chart = document.insertChart(6, 3, QSize(400, 250));
    QVERIFY(chart);
    chart->setChartType(Chart::CT_LineChart);
    chart->addSeries(CellRange(QStringLiteral("A1:B1")));
    Chart *bars = document.insertChart(20, 1, QSize(300, 200));
    bars->setChartType(Chart::CT_BarChart);
    bars->setHorizontal(true);
    bars->setGrouping(Chart::PercentStacked);
    bars->setTitle(QStringLiteral("Shares"));
    bars->addSeries(CellRange(QStringLiteral("A1:B1")));
    const QString first = m_dir.filePath(QStringLiteral("drawn.xlsx"));
    QVERIFY(document.saveAs(first));
    QByteArray sheetXml;
    // Reads the raw sheet XML out of the saved package. The formula cell must hold an empty value
    // element, so no cached result is stored.
    QVERIFY(ZipReader(first).readEntry(QStringLiteral("xl/worksheets/sheet1.xml"), &sheetXml));
    QVERIFY2(sheetXml.contains("<f>A1*2</f><v></v>"), sheetXml.constData());

    const QString second = m_dir.filePath(QStringLiteral("drawn-again.xlsx"));
    // The first pass loads the saved file and saves it again as second; the second pass loads that
    // copy. Pictures and charts must therefore survive a load and save cycle too.
    for (const QString &path : {first, second}) {
        Document loaded(path);
        QVERIFY(loaded.unkeptParts().isEmpty());
        const Worksheet *sheet = loaded.currentWorksheet();
        QCOMPARE(loaded.read(1, 2), QVariant("=A1*2"));
        QCOMPARE(sheet->images().size(), 1);
        const SheetImage &picture = sheet->images().first();
        QCOMPARE(picture.row, 3);
        QCOMPARE(picture.column, 2);
        // The PNG bytes must equal those the document that first wrote the picture holds in
        // memory.
        QCOMPARE(picture.png, document.currentWorksheet()->images().first().png);
        QCOMPARE(picture.shown, QSize(30, 20));
        QCOMPARE(sheet->charts().size(), 2);
        const Chart *shares = sheet->charts().last();
        QCOMPARE(shares->chartType(), Chart::CT_BarChart);
        QVERIFY(shares->isHorizontal());
        QCOMPARE(shares->grouping(), Chart::PercentStacked);
        QCOMPARE(shares->title(), QStringLiteral("Shares"));
        const Chart *back = sheet->charts().first();
        QCOMPARE(back->chartType(), Chart::CT_LineChart);
        QCOMPARE(back->row(), 6);
        QCOMPARE(back->column(), 3);
        // The chart size may differ by up to 2 in either direction rather than match exactly.
        QVERIFY2(qAbs(back->size().width() - 400) <= 2 && qAbs(back->size().height() - 250) <= 2,
            qPrintable(QStringLiteral("%1x%2").arg(back->size().width()).arg(back->size().height())));
        QCOMPARE(back->series().size(), 1);
        // The series values are compared with the chart still held by the original in-memory
        // document.
        QCOMPARE(back->series().first().values, chart->series().first().values);
        QVERIFY(loaded.saveAs(second));
    }
}

// QTEST_MAIN needs only the class declaration, so the slot defined after it still runs; the moc
// include at the end supplies the slot metadata.
QTEST_MAIN(TestXlsxDocument)
// A sheet big enough that its early rows have left memory: a merge with a format over them, a copy
// of the sheet and a save keep every cell and the format.
void TestXlsxDocument::largeSheetsCopiedAndMerged()
{
    // 20000 rows of a text and a number each, so the sheet is large.
    const int rows = 20000;
    Document document;
    for (int row = 1; row <= rows; ++row) {
        document.write(row, 1, QStringLiteral("r%1").arg(row));
        document.write(row, 2, row * 0.5);
    }
    Format red;
    red.setFontColor(QColor(Qt::red));
    // The red format covers the whole merged range, column C included, although no value was
    // written there.
    QVERIFY(document.mergeCells(CellRange(QStringLiteral("A10:C12")), red));
    QVERIFY(document.copySheet(QStringLiteral("Sheet1"), QStringLiteral("Copy")));
    const QString file = m_dir.filePath(QStringLiteral("large-copied.xlsx"));
    QVERIFY(document.saveAs(file));
    Document loaded(file);
    // Every check runs on the in-memory document and on the reloaded file, for both the original
    // sheet and its copy.
    for (Document *d : {&document, &loaded}) {
        for (const QString &sheet : {QStringLiteral("Sheet1"), QStringLiteral("Copy")}) {
            QVERIFY(d->selectSheet(sheet));
            // Sampled rows: the first, each row of the merge, the one just after it, one near the
            // middle, and the last two.
            for (int row : {1, 10, 11, 12, 13, 4099, rows / 2, rows - 1, rows}) {
                QCOMPARE(d->read(row, 1), QVariant(QStringLiteral("r%1").arg(row)));
                QCOMPARE(d->read(row, 2), QVariant(row * 0.5));
            }
            QCOMPARE(d->currentWorksheet()->cellFormat(11, 3).fontColor(), QColor(Qt::red));
            // An invalid QColor means no font colour is set, so the format did not spread below
            // the merge.
            QCOMPARE(d->currentWorksheet()->cellFormat(13, 1).fontColor(), QColor());
            QCOMPARE(d->currentWorksheet()->mergedCells(),
                QList<CellRange> {CellRange(QStringLiteral("A10:C12"))});
            // The used range reaches column C through the merge only, as no value was written in
            // column C.
            QCOMPARE(d->dimension(), CellRange(1, 1, rows, 3));
        }
    }
}

#include "tst_document.moc"
