// The excel script objects, checked by independent readers (openpyxl, LibreOffice).
#include "spreadsheet/qxexcel.h"
#include "spreadsheet/qxxlsx.h"
#include "spreadsheet/qxxlsxchart.h"
#include "spreadsheet/qxxlsxformat.h"
#include "spreadsheet/xlsx/cellreference.h"
#include "spreadsheet/xlsx/document.h"
#include "spreadsheet/xlsx/worksheet.h"

#include "pagefixture.h"
#include "xlsxprobe.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// Drives the spreadsheet script objects both from C++ and through JavaScript run in a PageFixture
// page, then checks what they save against outside readers: the xlsxprobe helpers, which use
// Python with openpyxl, and LibreOffice run headless. initTestCase writes one small PNG into the
// shared temporary folder and loads the page once, and every test reaches that folder and picture
// through the $DIR and $PNG placeholders that js() substitutes. Workbooks and formats made from
// C++ come from one QxExcel instance through book() and format(). dump() turns a saved file into a
// JSON object of facts that the comparisons walk. Tests that need openpyxl or LibreOffice skip
// themselves, or end early, when the tool is absent.
class TestQxExcel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void roundTripReadByOpenpyxl_data();
    void roundTripReadByOpenpyxl();
    void workbookMadeByOpenpyxl();
    void picturesChartsAndColoursSurviveSaving();
    void damagedDrawingsKeepCells();
    void libreOfficeOpensSavedWorkbook();
    void defaultSaveName();
    void nullAndForeignFormats();
    void colours_data();
    void colours();
    void switchesWithoutArgument();
    void base64ImageEqualsFileImage();
    void chartWithoutChart();
    void largeTablesInAnyOrder_data();
    void largeTablesInAnyOrder();
    void cellFormsFromScript_data();
    void cellFormsFromScript();
    void rowFormatsFromScript();

private:
    // Returns a new workbook: with a null path it uses the no-argument createBook, and otherwise
    // it uses the one tied to path, which the tests use to read existing files. A null QString and
    // an empty one are told apart by isNull.
    QxXlsx *book(const QString &path = QString());
    QxXlsxFormat *format();
    QJsonObject dump(const QString &file);
    QVariant js(const QString &script);

    // Holds the picture and every workbook saved during the run, shared by all tests. It is
    // removed when the test object is destroyed.
    QTemporaryDir m_dir;
    // Factory behind book() and format().
    QxExcel m_excel;
    // Path of the 16 by 12 picture made in initTestCase; js() puts it wherever a script says $PNG.
    QString m_png;
    // Created in initTestCase and deleted in cleanupTestCase, so it is null before the first test
    // starts.
    PageFixture *m_page = nullptr;
};

// Makes the one picture that the image tests insert and compare. It has one solid colour and a
// known 16 by 12 size, which base64ImageEqualsFileImage checks. It then loads a minimal page in
// which all the tests' scripts run.
void TestQxExcel::initTestCase()
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 90));
    m_png = m_dir.filePath(QStringLiteral("picture.png"));
    QVERIFY(image.save(m_png));
    m_page = new PageFixture;
    QVERIFY(m_page->loadHtml(QStringLiteral("<html><body><p>spreadsheet</p></body></html>")));
}

void TestQxExcel::cleanupTestCase()
{
    delete m_page;
}

// Runs page JavaScript with $DIR and $PNG standing for the test folder and picture.
QVariant TestQxExcel::js(const QString &script)
{
    QString text = script;
    // Plain text replacement, every occurrence included, so scripts put the placeholders inside
    // their own quotes, as in '$DIR/x.xlsx'.
    text.replace(QStringLiteral("$DIR"), m_dir.path()).replace(QStringLiteral("$PNG"), m_png);
    return m_page->js(text);
}

QxXlsx *TestQxExcel::book(const QString &path)
{
    // createBook hands back a QObject, so the result is cast; book() and book(QString()) take the
    // same branch.
    return qobject_cast<QxXlsx *>(path.isNull() ? m_excel.createBook() : m_excel.createBook(path));
}

QxXlsxFormat *TestQxExcel::format()
{
    return qobject_cast<QxXlsxFormat *>(m_excel.createFormat());
}

// Returns openpyxl's facts about file. If openpyxl cannot read it, the result is an empty object
// and a warning with the reason is logged. A warning does not fail a test, so callers check
// isEmpty themselves.
QJsonObject TestQxExcel::dump(const QString &file)
{
    QString error;
    const QJsonObject facts = xlsxprobe::dump(file, &error);
    if (facts.isEmpty())
        qWarning("openpyxl could not read %s: %s", qPrintable(file), qPrintable(error));
    return facts;
}

// The entry of a column in openpyxl's column list that covers column.
static QJsonObject columnEntry(const QJsonObject &columns, int column)
{
    // Each entry spans min to max inclusive, and the first entry covering column is returned. With
    // entries {min 2, max 2} and {min 5, max 5}, column 5 gives the second one and column 3 gives
    // an empty object, whose fields then read as 0 or false.
    for (const QJsonValue &value : columns) {
        const QJsonObject entry = value.toObject();
        if (entry.value("min").toInt() <= column && column <= entry.value("max").toInt())
            return entry;
    }
    return QJsonObject();
}

// Each row runs the whole round trip; only the merge step differs, and the check on the sheet's
// merged list follows withMerge.
void TestQxExcel::roundTripReadByOpenpyxl_data()
{
    QTest::addColumn<bool>("withMerge");
    QTest::newRow("with merged range") << true;
    QTest::newRow("streamed, no merged range") << false;
}

// Builds a workbook through page script and saves it, then has openpyxl read it back. The checks
// cover cells, columns, rows, outline groups, defined names, document properties, the picture, the
// chart and the view flags.
void TestQxExcel::roundTripReadByOpenpyxl()
{
    QFETCH(bool, withMerge);
    // The skip comes before the script, so nothing is written when openpyxl is absent.
    if (xlsxprobe::python().isEmpty())
        QSKIP("python3-openpyxl is not installed");
    // Built from page JavaScript, the way applications use it.
    const QString built = js(QStringLiteral(R"(
        (function () {
            var excel = Corvanix.excel;
            var book = excel.createBook();
            var fancy = excel.createFormat();
            fancy.setFontBold(true);
            fancy.setFontColor('#FF0000');
            fancy.setNumberFormat('0.00');
            fancy.setHorizontalAlignment(2);
            fancy.setBorderStyle(1);
            fancy.setBorderColor('#00FF00');
            fancy.setFillPattern(1);
            fancy.setPatternForegroundColor('#FFFF00');
            var steps = [
                book.write('A1', 'text'),
                book.write(1, 2, 3.5, fancy),
                book.write('C1', true),
                book.write('D1', '=B1*2'),
                book.write('E1', new Date(2023, 6, 14, 9, 15, 30)),
                book.write('F1', 'https://example.org/page')];
            // The format was copied at the call: changing it now leaves B1 bold.
            fancy.setFontBold(false);
            steps.push(book.write('B2', 2, fancy), book.write(2, 3, 4), book.write(3, 2, 5));
            if (%1)
                steps.push(book.mergeCells('A4:C5', fancy));
            steps.push(book.setColumnWidth(2, 21), book.setColumnHidden('E:E', true), book.setRowHidden(6, true),
                       book.setRowHeight(7, 30), book.groupRows(8, 10), book.groupColumns(7, 8, false),
                       book.defineName('Total', '=Sheet1!$B$1', 'the total', 'Sheet1'),
                       book.defineName('FirstLine', '=Sheet1!$A$1:$F$1'));
            book.setDocumentProperty('title', 'Report');
            book.setDocumentProperty('creator', 'cvx tests');
            book.setDocumentProperty('company', 'Corvanix');
            book.setDocumentProperty('project', 'spreadsheet');
            steps.push(book.insertImage(12, 1, '$PNG'));
            var chart = book.insertChart(12, 4, 400, 300);
            chart.setChartType(11);
            chart.addSeries('B1:B3');
            book.setGridLinesVisible(false);
            book.setRowColumnHeadersVisible(false);
            steps.push(book.addSheet('Data'), book.moveSheet('Data', 0), book.selectSheet('Sheet1'),
                       book.saveAs('$DIR/roundtrip.xlsx'));
            var failed = steps.indexOf(false);
            return failed < 0 ? 'ok' : 'step ' + failed + ' failed';
        })())")
                                 .arg(withMerge ? "true" : "false"))
                              .toString();
    // The script keeps each call's boolean result in steps and reports the index of the first
    // false one, so a failure names its step. The %1 in the script is replaced by true or false
    // from withMerge before the script runs.
    QCOMPARE(built, QStringLiteral("ok"));

    const QString file = m_dir.filePath(QStringLiteral("roundtrip.xlsx"));
    const QJsonObject facts = dump(file);
    // An empty object means openpyxl failed to read the file, and dump has already warned with the
    // reason.
    QVERIFY(!facts.isEmpty());

    // moveSheet('Data', 0) put the added sheet first. selectSheet('Sheet1') before saving is what
    // makes Sheet1 the active sheet here.
    QCOMPARE(facts.value("sheets").toArray(), (QJsonArray {"Data", "Sheet1"}));
    QCOMPARE(facts.value("active").toString(), QStringLiteral("Sheet1"));
    const QJsonObject sheet = facts.value("worksheets").toObject().value("Sheet1").toObject();
    const QJsonObject cells = sheet.value("cells").toObject();
    // Cell keys are A1-style names. B1 is the write(1, 2, ...) call, which takes the row first and
    // then the column.
    QCOMPARE(cells["A1"].toObject()["value"].toString(), QStringLiteral("text"));
    const QJsonObject b1 = cells["B1"].toObject();
    QCOMPARE(b1["value"].toDouble(), 3.5);
    // B1 is still bold although fancy was later set not bold, because write took the format as it
    // was at the call. B2, written after that change, is not bold.
    QCOMPARE(b1["bold"].toBool(), true);
    // Colours come back as lower-case hex, though they were given as '#FF0000'.
    QCOMPARE(b1["fontColor"].toString(), QStringLiteral("#ff0000"));
    QCOMPARE(b1["numberFormat"].toString(), QStringLiteral("0.00"));
    // setHorizontalAlignment(2) is read by openpyxl as center.
    QCOMPARE(b1["horizontal"].toString(), QStringLiteral("center"));
    // setBorderStyle(1) comes back as thin; only the left side is checked.
    QCOMPARE(b1["borderLeft"].toString(), QStringLiteral("thin"));
    QCOMPARE(b1["borderLeftColor"].toString(), QStringLiteral("#00ff00"));
    // Fill pattern 1 reads as solid, and the pattern foreground colour becomes the fill colour.
    QCOMPARE(b1["fill"].toString(), QStringLiteral("solid"));
    QCOMPARE(b1["fillColor"].toString(), QStringLiteral("#ffff00"));
    QCOMPARE(cells["B2"].toObject()["bold"].toBool(), false);
    QCOMPARE(cells["C1"].toObject()["value"].toBool(), true);
    QCOMPARE(cells["D1"].toObject()["value"].toString(), QStringLiteral("=B1*2"));
    // JavaScript months count from zero, so new Date(2023, 6, 14, ...) is 14 July, read as
    // 2023-07-14.
    QCOMPARE(
        cells["E1"].toObject()["value"].toObject()["date"].toString(), QStringLiteral("2023-07-14T09:15:30"));
    QCOMPARE(cells["F1"].toObject()["link"].toString(), QStringLiteral("https://example.org/page"));
    // Without the merge step, openpyxl reports an empty list.
    QCOMPARE(sheet["merged"].toArray(), withMerge ? QJsonArray {"A4:C5"} : QJsonArray());

    const QJsonObject columns = sheet["columns"].toObject();
    // setColumnWidth(2, 21) comes back from openpyxl as 21.71 for column B, so the check allows
    // 0.01 either way around that.
    QVERIFY(qAbs(columnEntry(columns, 2)["width"].toDouble() - 21.71) < 0.01);
    // setColumnHidden('E:E', true) hid column 5.
    QCOMPARE(columnEntry(columns, 5)["hidden"].toBool(), true);
    // groupColumns(7, 8, false) gives columns 7 and 8 outline level 1, and with false as its third
    // argument column 8 stays shown.
    QCOMPARE(columnEntry(columns, 7)["level"].toInt(), 1);
    QCOMPARE(columnEntry(columns, 8)["hidden"].toBool(), false);
    const QJsonObject rows = sheet["rows"].toObject();
    // openpyxl's row map uses 1-based row numbers as string keys.
    QCOMPARE(rows["6"].toObject()["hidden"].toBool(), true);
    QCOMPARE(rows["7"].toObject()["height"].toDouble(), 30.0);
    // groupRows(8, 10) set level 1 on rows 8 to 10 and hid them. The row after the group, 11,
    // carries the collapsed mark.
    for (const char *row : {"8", "9", "10"}) {
        QCOMPARE(rows[row].toObject()["level"].toInt(), 1);
        QCOMPARE(rows[row].toObject()["hidden"].toBool(), true);
    }
    QCOMPARE(rows["11"].toObject()["collapsed"].toBool(), true);

    // Defined names arrive as a list, so each one is found by its name and their order does not
    // matter.
    QJsonObject total;
    QJsonObject firstLine;
    for (const QJsonValue &name : facts["names"].toArray()) {
        if (name["name"] == "Total")
            total = name.toObject();
        if (name["name"] == "FirstLine")
            firstLine = name.toObject();
    }
    QCOMPARE(total["comment"].toString(), QStringLiteral("the total"));
    QCOMPARE(total["scope"].toString(), QStringLiteral("Sheet1"));
    // The leading '=' given to defineName does not appear in the formula openpyxl reports.
    QCOMPARE(total["formula"].toString(), QStringLiteral("Sheet1!$B$1"));
    // FirstLine was defined without a scope argument, so its scope reads as null.
    QVERIFY(firstLine["scope"].isNull());

    const QJsonObject properties = facts["properties"].toObject();
    QCOMPARE(properties["title"].toString(), QStringLiteral("Report"));
    QCOMPARE(properties["creator"].toString(), QStringLiteral("cvx tests"));
    QCOMPARE(properties["company"].toString(), QStringLiteral("Corvanix"));
    // 'project' ends up among the custom properties, while title, creator and company are read
    // from the standard ones.
    QCOMPARE(facts["custom"].toObject()["project"].toString(), QStringLiteral("spreadsheet"));

    QCOMPARE(facts["pictures"].toInt(), 1);
    const QJsonArray charts = sheet["charts"].toArray();
    QCOMPARE(charts.size(), 1);
    // Chart type 11 reads back as openpyxl's BarChart. The series 'B1:B3' gains the sheet name and
    // absolute marks.
    QCOMPARE(charts[0]["type"].toString(), QStringLiteral("BarChart"));
    QCOMPARE(charts[0]["values"].toArray(), QJsonArray {"Sheet1!$B$1:$B$3"});
    // Both view switches were turned off while Sheet1 was the current sheet, and Sheet1 is the
    // sheet read here.
    QCOMPARE(sheet["view"]["showGridLines"].toBool(), false);
    QCOMPARE(sheet["view"]["showRowColHeaders"].toBool(), false);
}

// Works the other way round: openpyxl writes a workbook and the page reads it. The book is then
// edited, saved by this code, and read by openpyxl again.
void TestQxExcel::workbookMadeByOpenpyxl()
{
    if (xlsxprobe::python().isEmpty())
        QSKIP("python3-openpyxl is not installed");
    const QString file = m_dir.filePath(QStringLiteral("made.xlsx"));
    QString error;
    QVERIFY2(xlsxprobe::make(file, &error), qPrintable(error));

    // The book is kept as window.made so that later js() calls, each a separate script, can reach
    // it.
    js(QStringLiteral("window.made = Corvanix.excel.createBook('$DIR/made.xlsx');"));
    QCOMPARE(js(QStringLiteral("made.sheetNames().join('|')")), QVariant("Data|Second"));
    QCOMPARE(js(QStringLiteral("made.read('A1')")), QVariant("text"));
    QCOMPARE(js(QStringLiteral("made.read(1, 2)")), QVariant(42.5));
    QCOMPARE(js(QStringLiteral("made.read('C1')")), QVariant(true));
    QCOMPARE(js(QStringLiteral("made.read('D1')")), QVariant("=B1*2"));
    // The date arrives as a JavaScript Date, so the two are compared through getTime(). Month 1 is
    // February, matching the 2024-02-29 read back after saving.
    QCOMPARE(js(QStringLiteral("made.read('E1').getTime() == new Date(2024, 1, 29, 13, 45).getTime()")),
        QVariant(true));
    QCOMPARE(js(QStringLiteral("made.read('F1')")), QVariant(QStringLiteral("Ünïcode ✓")));
    QCOMPARE(js(QStringLiteral("made.read('A7')")), QVariant("https://example.org/x"));
    // An empty cell may read as either undefined or null; both pass.
    QCOMPARE(
        js(QStringLiteral("made.read('Z99') === undefined || made.read('Z99') === null")), QVariant(true));
    // openpyxl's file gives column B a width of 20.71, checked within 0.01.
    QCOMPARE(js(QStringLiteral("Math.abs(made.columnWidth(2) - 20.71) < 0.01")), QVariant(true));
    QCOMPARE(js(QStringLiteral("made.isColumnHidden(3) && made.isRowHidden(5) && !made.isRowHidden(4)")),
        QVariant(true));
    QCOMPARE(js(QStringLiteral("made.rowHeight(6)")), QVariant(30.0));
    // The used range of the first sheet is 7 rows by 6 columns.
    QCOMPARE(js(QStringLiteral("made.rowCount() + 'x' + made.columnCount()")), QVariant("7x6"));
    QCOMPARE(js(QStringLiteral("made.documentProperty('title')")), QVariant("Made by openpyxl"));
    QCOMPARE(js(QStringLiteral("made.documentProperty('creator')")), QVariant("probe"));
    // selectSheet returns true on success, so && yields the read from Second. Second stays the
    // current sheet afterwards.
    QCOMPARE(js(QStringLiteral("made.selectSheet('Second') && made.read(2, 2)")), QVariant(7.0));
    // The script object comes back to C++ as a QObject pointer and is cast to reach the C++
    // methods.
    QxXlsx *xlsx = qobject_cast<QxXlsx *>(js(QStringLiteral("made")).value<QObject *>());
    QVERIFY(xlsx);

    // Edited and saved again, everything read survives.
    QVERIFY(xlsx->write(QStringLiteral("C3"), QStringLiteral("added")));
    const QString again = m_dir.filePath(QStringLiteral("made-again.xlsx"));
    QVERIFY(xlsx->saveAs(again));
    const QJsonObject facts = dump(again);
    const QJsonObject data = facts["worksheets"]["Data"].toObject();
    // What was read from Data comes through the second save: the date, bold and colour of A4, the
    // link, the merge and the defined name.
    QCOMPARE(data["cells"]["E1"]["value"]["date"].toString(), QStringLiteral("2024-02-29T13:45:00"));
    QCOMPARE(data["cells"]["A4"]["bold"].toBool(), true);
    QCOMPARE(data["cells"]["A4"]["fontColor"].toString(), QStringLiteral("#1234ab"));
    QCOMPARE(data["cells"]["A7"]["link"].toString(), QStringLiteral("https://example.org/x"));
    QCOMPARE(data["merged"].toArray(), QJsonArray {"A2:C3"});
    QCOMPARE(facts["worksheets"]["Second"]["cells"]["C3"]["value"].toString(), QStringLiteral("added"));
    QCOMPARE(facts["names"][0]["name"].toString(), QStringLiteral("Total"));
}

// Every cell value of every sheet of original is in saved, and so are the merged ranges.
static void compareWorkbooks(const QJsonObject &original, const QJsonObject &saved)
{
    // Both dumps must be non-empty; two empty dumps would otherwise pass every comparison below.
    QVERIFY(!original.isEmpty());
    QVERIFY(!saved.isEmpty());
    // Sheet names and their order must match.
    QCOMPARE(saved["sheets"], original["sheets"]);
    const QJsonObject sheets = original["worksheets"].toObject();
    for (auto sheet = sheets.begin(); sheet != sheets.end(); ++sheet) {
        const QJsonObject before = sheet.value().toObject();
        const QJsonObject after = saved["worksheets"][sheet.key()].toObject();
        const QJsonObject cells = before["cells"].toObject();
        for (auto cell = cells.begin(); cell != cells.end(); ++cell) {
            // Cells without a value are skipped. Only cells of original are looked up, so extra
            // values in saved are not checked.
            if (cell.value()["value"].isNull())
                continue;
            // The failure message names the cell as Sheet!A1.
            QVERIFY2(after["cells"][cell.key()]["value"] == cell.value()["value"],
                qPrintable(sheet.key() + QLatin1Char('!') + cell.key()));
        }
        QCOMPARE(after["merged"], before["merged"]);
    }
}

// The pictures are the same files at the same places; charts keep kind, data, names, title, place.
static void compareDrawings(const QJsonObject &before, const QJsonObject &after)
{
    // After saving there must be exactly one picture, and the whole picture list must equal the
    // original's.
    QCOMPARE(after["images"].toArray().size(), 1);
    QCOMPARE(after["images"], before["images"]);
    const QJsonArray charts = after["charts"].toArray();
    const QJsonArray original = before["charts"].toArray();
    QCOMPARE(charts.size(), 2);
    QCOMPARE(original.size(), 2);
    // Charts are matched by position, so saving must keep their order; only the listed keys are
    // compared.
    for (int i = 0; i < charts.size(); ++i) {
        for (const char *key : {"type", "values", "categories", "names", "title", "anchor"})
            QVERIFY2(charts[i][key] == original[i][key], key);
    }
}

// A loaded file's pictures, charts and colours given through the theme or the palette are
// written again; what cannot be (a comment) keeps save() from replacing the file.
void TestQxExcel::picturesChartsAndColoursSurviveSaving()
{
    if (xlsxprobe::python().isEmpty())
        QSKIP("python3-openpyxl is not installed");
    const QString file = m_dir.filePath(QStringLiteral("rich.xlsx"));
    QString error;
    // The third argument chooses which workbook make writes; this one is read back below with its
    // pictures, charts and coloured cells.
    QVERIFY2(xlsxprobe::make(file, &error, QStringLiteral("rich")), qPrintable(error));
    // The file's bytes are kept to show later that the refused save() left the file untouched.
    QFile source(file);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();

    js(QStringLiteral("window.rich = Corvanix.excel.createBook('$DIR/rich.xlsx');"));
    QCOMPARE(js(QStringLiteral("rich.read('A1') + '|' + rich.read('E1') + '|' + rich.read(5, 2)")),
        QVariant("month|=SUM(B2:B5)|40"));
    QCOMPARE(js(QStringLiteral("rich.write('G1', 'added')")), QVariant(true));
    // save() refuses because the file has a part, the comment, that cannot be written again.
    QCOMPARE(js(QStringLiteral("rich.save()")), QVariant(false));
    // readAll left the position at the end, so the file is rewound before reading it again.
    QVERIFY(source.seek(0));
    QCOMPARE(source.readAll(), bytes);
    // saveAs to a new name still succeeds despite the part that is not kept.
    QCOMPARE(js(QStringLiteral("rich.saveAs('$DIR/rich-again.xlsx')")), QVariant(true));

    auto *xlsx = qobject_cast<QxXlsx *>(js(QStringLiteral("rich")).value<QObject *>());
    QVERIFY(xlsx);
    // unkeptParts names each part the loader could not carry over; here that is only the comments
    // of Data.
    QCOMPARE(xlsx->document()->unkeptParts(), QStringList {QStringLiteral("comments of sheet 'Data'")});
    const CvxXlsx::Worksheet *sheet = xlsx->document()->currentWorksheet();
    // Theme 4 is the theme's first accent; theme 1 its dark text colour, here lightened by half.
    QCOMPARE(sheet->cellFormat(1, 1).fontColor(), QColor(QStringLiteral("#4f81bd")));
    QCOMPARE(sheet->cellFormat(1, 2).fontColor(), QColor(QStringLiteral("#808080")));
    // (1, 3) is C1, whose fill and font colours are checked again in the saved file below.
    QCOMPARE(sheet->cellFormat(1, 3).patternForegroundColor(), QColor(QStringLiteral("#ff0000")));
    QCOMPARE(sheet->cellFormat(1, 3).fontColor(), QColor(QStringLiteral("#0000ff")));
    // The current sheet holds one picture and two charts after loading.
    QCOMPARE(sheet->images().size(), 1);
    QCOMPARE(sheet->charts().size(), 2);

    // Both files are read by openpyxl, so any difference comes from saving and not from the
    // reader.
    const QJsonObject before = dump(file);
    const QJsonObject after = dump(m_dir.filePath(QStringLiteral("rich-again.xlsx")));
    compareWorkbooks(before, after);
    const QJsonObject data = after["worksheets"]["Data"].toObject();
    QCOMPARE(data["cells"]["G1"]["value"].toString(), QStringLiteral("added"));
    QCOMPARE(data["cells"]["A1"]["fontColor"].toString(), QStringLiteral("#4f81bd"));
    QCOMPARE(data["cells"]["A1"]["bold"].toBool(), true);
    QCOMPARE(data["cells"]["C1"]["fillColor"].toString(), QStringLiteral("#ff0000"));
    QCOMPARE(data["cells"]["C1"]["fontColor"].toString(), QStringLiteral("#0000ff"));
    compareDrawings(before["worksheets"]["Data"].toObject(), data);
    // The first chart's title survives the save.
    QCOMPARE(data["charts"][0]["title"].toString(), QStringLiteral("Sales"));
}

// Drawings and charts that are missing or broken cost only themselves: the cells load, and the
// saved file opens in openpyxl.
void TestQxExcel::damagedDrawingsKeepCells()
{
    if (xlsxprobe::python().isEmpty())
        QSKIP("python3-openpyxl is not installed");
    const QString file = m_dir.filePath(QStringLiteral("broken.xlsx"));
    QString error;
    // 'damage' works on the file just made; the file opened next is broken-damaged.xlsx beside it.
    QVERIFY2(xlsxprobe::make(file, &error, QStringLiteral("rich")), qPrintable(error));
    QVERIFY2(xlsxprobe::make(file, &error, QStringLiteral("damage")), qPrintable(error));
    const QString damaged = m_dir.filePath(QStringLiteral("broken-damaged.xlsx"));
    QxXlsx *xlsx = book(damaged);
    QCOMPARE(xlsx->read(QStringLiteral("A5")), QVariant("Apr"));
    QCOMPARE(xlsx->read(QStringLiteral("E1")), QVariant("=SUM(B2:B5)"));
    const CvxXlsx::Worksheet *sheet = xlsx->document()->currentWorksheet();
    // Both charts are dropped, while the cells A5 and E1 still read.
    QCOMPARE(sheet->charts().size(), 0);
    const QStringList unkept = xlsx->document()->unkeptParts();
    QVERIFY(unkept.contains(QStringLiteral("a chart of sheet 'Data'")));
    QVERIFY(unkept.contains(QStringLiteral("pictures and charts of sheet 'Data'")));
    // save() refuses to overwrite a file whose parts were not all kept, but saveAs to a new name
    // works.
    QVERIFY(!xlsx->save());
    const QString again = m_dir.filePath(QStringLiteral("broken-again.xlsx"));
    QVERIFY(xlsx->saveAs(again));
    // Cells are compared against the undamaged file, so the damage must not have touched any cell
    // value or merge.
    compareWorkbooks(dump(file), dump(again));
}

// LibreOffice: soffice in a private profile, all files of one conversion in one call.
static QString runOffice(const QString &office, const QString &profile, const QStringList &arguments)
{
    QProcess process;
    // Output and errors are merged, so the text returned on failure holds both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // -env:UserInstallation gives soffice a profile folder as a file URL, so it uses that folder
    // and not the user's own profile.
    process.start(office,
        QStringList {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
            QStringLiteral("--headless"), QStringLiteral("--norestore")}
            + arguments);
    // Waits up to 180000 ms, three minutes. On timeout the process is killed and waited for before
    // returning a message.
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("soffice did not finish");
    }
    // An empty string means success; otherwise the captured output is returned.
    return process.exitCode() == 0 ? QString() : QString::fromLocal8Bit(process.readAll());
}

// Returns the file's lines with surrounding whitespace, newline included, trimmed. A file that
// cannot be opened gives an empty list, so value(0) yields an empty QByteArray and the comparisons
// fail.
static QList<QByteArray> csvLines(const QString &file)
{
    QFile csv(file);
    if (!csv.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines;
    while (!csv.atEnd())
        lines.append(csv.readLine().trimmed());
    return lines;
}

// An office suite nobody here wrote computes the formulas of our files, opens what we save of
// files from other programs, and writes files we read and save again.
void TestQxExcel::libreOfficeOpensSavedWorkbook()
{
    // soffice is looked for first, then libreoffice.
    QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    if (office.isEmpty())
        QSKIP("LibreOffice (soffice, Debian libreoffice-calc-nogui) is not installed: office suite checks "
              "skipped");
    // Without openpyxl only the formula file is converted, and the test returns before the checks
    // that need dumps or files made by make.
    const bool withOpenpyxl = !xlsxprobe::python().isEmpty();
    // The profile and all output live in a fresh folder that is removed at the end.
    QTemporaryDir work;
    const QString profile = work.filePath(QStringLiteral("profile"));
    const QString out = work.filePath(QStringLiteral("out"));

    // Formulas of every kind, written from a page.
    const QString built = js(QStringLiteral(R"(
        (function () {
            var book = Corvanix.excel.createBook();
            var steps = [book.write('A1', 'name'), book.write('B1', 12.5), book.write('C1', '=B1*2'),
                book.mergeCells('A2:B2'), book.write('A3', '=SUM(B1:C1)'), book.write('B3', '=A1&"-"&B1'),
                book.write('C3', '{=B1*4}'), book.write('D3', '=IF(B1>10,"big","small")'),
                book.addSheet('Data'), book.selectSheet('Data'), book.write('A1', 7),
                book.selectSheet('Sheet1'), book.write('D1', '=Data!A1+1'),
                book.saveAs('%1/lo-formulas.xlsx')];
            return steps.indexOf(false) < 0 ? 'ok' : 'step ' + steps.indexOf(false) + ' failed';
        })())")
                                 .arg(work.path()))
                              .toString();
    // The script's steps are checked the same way as in roundTripReadByOpenpyxl, through the index
    // of the first false result.
    QCOMPARE(built, QStringLiteral("ok"));
    // All files for one conversion are passed in a single soffice call.
    QStringList toCsv {work.filePath(QStringLiteral("lo-formulas.xlsx"))};
    if (withOpenpyxl) {
        // openpyxl's file with pictures and charts, whole and damaged, saved again by us.
        QString error;
        const QString rich = work.filePath(QStringLiteral("lo-rich.xlsx"));
        QVERIFY2(xlsxprobe::make(rich, &error, QStringLiteral("rich")), qPrintable(error));
        QVERIFY2(xlsxprobe::make(rich, &error, QStringLiteral("damage")), qPrintable(error));
        // The undamaged file and the damaged copy, lo-rich-damaged.xlsx written by 'damage', are
        // both saved again by this code before LibreOffice reads them.
        QVERIFY(book(rich)->saveAs(work.filePath(QStringLiteral("lo-rich-again.xlsx"))));
        QVERIFY(book(work.filePath(QStringLiteral("lo-rich-damaged.xlsx")))
                    ->saveAs(work.filePath(QStringLiteral("lo-damaged-again.xlsx"))));
        toCsv << work.filePath(QStringLiteral("lo-rich-again.xlsx"))
              << work.filePath(QStringLiteral("lo-damaged-again.xlsx"));
    }
    // Each file is exported to out under the same base name with .csv, as the reads below expect.
    QString failure = runOffice(office, profile,
        QStringList {QStringLiteral("--convert-to"), QStringLiteral("csv"), QStringLiteral("--outdir"), out}
            + toCsv);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QList<QByteArray> formulas = csvLines(out + QStringLiteral("/lo-formulas.csv"));
    // Row 1: A1 is 'name', B1 is 12.5, C1 =B1*2 gives 25, and D1 =Data!A1+1 gives 7 + 1 = 8.
    QCOMPARE(formulas.value(0), QByteArray("name,12.5,25,8"));
    // Row 3, at index 2: =SUM(B1:C1) is 12.5 + 25 = 37.5, the join gives name-12.5, {=B1*4} gives
    // 50, and IF with 12.5 > 10 gives big. Row 2, the merge, is not checked.
    QCOMPARE(formulas.value(2), QByteArray("37.5,name-12.5,50,big"));
    if (withOpenpyxl) {
        for (const char *name : {"/lo-rich-again.csv", "/lo-damaged-again.csv"}) {
            const QList<QByteArray> lines = csvLines(out + QLatin1String(name));
            // Only the starts of rows 1 and 5 are checked, the same for the re-saved whole file
            // and the re-saved damaged one.
            QVERIFY2(lines.value(0).startsWith("month,sales,costs,,100"), lines.value(0).constData());
            QVERIFY2(lines.value(4).startsWith("Apr,40,8"), lines.value(4).constData());
        }
    }

    // Files LibreOffice writes: from a UTF-8 CSV and from an OpenDocument file made here.
    QFile csv(work.filePath(QStringLiteral("lo-plain.csv")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // Written as UTF-8, with non-ASCII text in a field and a quoted field holding a comma.
    csv.write(QStringLiteral("name,amount,note\nGrüße ✓,12.5,x\nzweite,3,\"a, b\"\n").toUtf8());
    csv.close();
    QStringList toXlsx {csv.fileName()};
    if (withOpenpyxl) {
        QString error;
        QVERIFY2(xlsxprobe::make(work.filePath(QStringLiteral("lo-hand.ods")), &error, QStringLiteral("ods")),
            qPrintable(error));
        // LibreOffice's own writing of openpyxl's file with pictures and charts.
        toXlsx << work.filePath(QStringLiteral("lo-hand.ods"))
               << work.filePath(QStringLiteral("lo-rich.xlsx"));
    }
    // One call converts everything in toXlsx to xlsx in out, with the CSV input read through the
    // given filter options.
    failure = runOffice(office, profile,
        QStringList {QStringLiteral("--infilter=CSV:44,34,76,1"), QStringLiteral("--convert-to"),
            QStringLiteral("xlsx"), QStringLiteral("--outdir"), out}
            + toXlsx);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QxXlsx *plain = book(out + QStringLiteral("/lo-plain.xlsx"));
    // The non-ASCII text survives LibreOffice's CSV import and its xlsx writing.
    QCOMPARE(plain->read(QStringLiteral("A2")), QVariant(QStringLiteral("Grüße ✓")));
    QCOMPARE(plain->read(QStringLiteral("B2")), QVariant(12.5));
    // The quoted 'a, b' stays one field, in C3.
    QCOMPARE(plain->read(QStringLiteral("C3")), QVariant("a, b"));
    QVERIFY(plain->saveAs(work.filePath(QStringLiteral("plain-again.xlsx"))));
    // Everything after this needs openpyxl, for the dumps or for the files that make wrote.
    if (!withOpenpyxl)
        return;
    compareWorkbooks(dump(out + QStringLiteral("/lo-plain.xlsx")),
        dump(work.filePath(QStringLiteral("plain-again.xlsx"))));
    QxXlsx *hand = book(out + QStringLiteral("/lo-hand.xlsx"));
    // The file LibreOffice wrote from the ods has one sheet, with a non-ASCII name.
    QCOMPARE(hand->sheetNames(), QStringList {QStringLiteral("Tabelle é")});
    QCOMPARE(hand->read(QStringLiteral("A1")), QVariant(QStringLiteral("Grüße ✓")));
    QCOMPARE(hand->read(QStringLiteral("B1")), QVariant(2.5));
    // C1 reads back as the formula text =B1*4.
    QCOMPARE(hand->read(QStringLiteral("C1")), QVariant("=B1*4"));
    QCOMPARE(hand->read(QStringLiteral("A2")), QVariant("merged"));
    QVERIFY(hand->saveAs(work.filePath(QStringLiteral("hand-again.xlsx"))));
    compareWorkbooks(
        dump(out + QStringLiteral("/lo-hand.xlsx")), dump(work.filePath(QStringLiteral("hand-again.xlsx"))));
    QxXlsx *drawn = book(out + QStringLiteral("/lo-rich.xlsx"));
    QCOMPARE(drawn->read(QStringLiteral("E1")), QVariant("=SUM(B2:B5)"));
    QVERIFY(drawn->saveAs(work.filePath(QStringLiteral("drawn-again.xlsx"))));
    const QJsonObject before = dump(out + QStringLiteral("/lo-rich.xlsx"));
    const QJsonObject after = dump(work.filePath(QStringLiteral("drawn-again.xlsx")));
    compareWorkbooks(before, after);
    compareDrawings(before["worksheets"]["Data"].toObject(), after["worksheets"]["Data"].toObject());
    const QJsonObject cells = after["worksheets"]["Data"]["cells"].toObject();
    // A1's font colour is compared with what openpyxl read from LibreOffice's file, not with a
    // fixed value.
    QCOMPARE(cells["A1"]["fontColor"], before["worksheets"]["Data"]["cells"]["A1"]["fontColor"]);
    QCOMPARE(cells["C1"]["fillColor"].toString(), QStringLiteral("#ff0000"));
}

// A new book saved without a name is written to the current folder as Book1.xlsx.
void TestQxExcel::defaultSaveName()
{
    // The previous current folder is restored before any check can return, so later tests see it
    // again.
    const QString previous = QDir::currentPath();
    QTemporaryDir here;
    QVERIFY(QDir::setCurrent(here.path()));
    QxXlsx *xlsx = book();
    xlsx->write(1, 1, QStringLiteral("saved"));
    const bool saved = xlsx->save();
    QDir::setCurrent(previous);
    QVERIFY(saved);
    QVERIFY(QFileInfo::exists(here.filePath(QStringLiteral("Book1.xlsx"))));
    QCOMPARE(book(here.filePath(QStringLiteral("Book1.xlsx")))->read(1, 1), QVariant("saved"));
}

// A script object argument as the page bridge hands it over.
static QVariant object(QObject *value)
{
    // fromValue of a null QObject pointer gives a valid QVariant that holds null, not an invalid
    // QVariant.
    return QVariant::fromValue(value);
}

void TestQxExcel::nullAndForeignFormats()
{
    QxXlsx *xlsx = book();
    QObject foreign;
    QVERIFY(xlsx->write(QStringLiteral("A1"), 5));
    QVERIFY(xlsx->write(QStringLiteral("A2"), 5, object(nullptr)));
    // A plain QObject is not a format; the cell gets the same format id as A1, as with null.
    QVERIFY(xlsx->write(QStringLiteral("A3"), 5, object(&foreign)));
    // A new format with nothing set also leaves the cell with A1's format id.
    QVERIFY(xlsx->write(4, 1, 5, object(format())));
    const CvxXlsx::Worksheet *sheet = xlsx->document()->currentWorksheet();
    // Rows 2 to 4 must share A1's format id and value.
    for (int row = 2; row <= 4; ++row) {
        QCOMPARE(sheet->cellAt(row, 1)->formatId, sheet->cellAt(1, 1)->formatId);
        QCOMPARE(xlsx->read(row, 1), xlsx->read(1, 1));
    }
    // A null format over a formatted cell keeps the cell's format, as a new value would.
    QxXlsxFormat *bold = format();
    bold->setFontBold(true);
    QVERIFY(xlsx->write(5, 1, 1, object(bold)));
    QVERIFY(xlsx->write(5, 1, 2, object(nullptr)));
    QVERIFY(sheet->cellFormat(5, 1).fontBold());
    // Out-of-range places are refused: row 0, column 16385 and row 1048577 all lie past the 16384
    // columns and 1048576 rows of a sheet.
    QVERIFY(!xlsx->write(QStringLiteral("A0"), 1));
    QVERIFY(!xlsx->write(QStringLiteral("ZZZZ1"), 1));
    QVERIFY(!xlsx->write(QString(), 1));
    QVERIFY(!xlsx->write(0, 1, 1));
    QVERIFY(!xlsx->write(1, 16385, 1));
    QVERIFY(!xlsx->write(1048577, 1, 1));
    // The column and row setters refuse out-of-range numbers too.
    QVERIFY(!xlsx->setColumnWidth(0, 10));
    QVERIFY(!xlsx->setRowHidden(1048577, true));
    // A single cell, the whole sheet, and a malformed range of three parts are each refused as
    // merges.
    QVERIFY(!xlsx->mergeCells(QStringLiteral("A1")));
    QVERIFY(!xlsx->mergeCells(QStringLiteral("A1:XFD1048576")));
    QVERIFY(!xlsx->mergeCells(QStringLiteral("B9:A1:C")));
}

void TestQxExcel::colours_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("kept");
    QTest::newRow("upper-case hex") << "#AABBCC"
                                    << "#aabbcc" << true;
    // Three hex digits are each doubled, so F0A becomes ff00aa.
    QTest::newRow("short hex") << "#F0A"
                               << "#ff00aa" << true;
    QTest::newRow("name") << "red"
                          << "#ff0000" << true;
    // Rejected and empty input clear the colour, which then reads as #000000 and not as the
    // earlier #123456.
    QTest::newRow("rejected") << "not a colour"
                              << "#000000" << false;
    QTest::newRow("empty") << ""
                           << "#000000" << false;
}

void TestQxExcel::colours()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QFETCH(bool, kept);
    QxXlsxFormat *f = format();
    // A colour is set first to show that a rejected colour clears it rather than keeping #123456.
    f->setFontColor(QStringLiteral("#123456"));
    f->setFontColor(given);
    QCOMPARE(f->fontColor(), expected);
    f->setLeftBorderColor(given);
    QCOMPARE(f->leftBorderColor(), expected);
    f->setPatternBackgroundColor(given);
    QCOMPARE(f->patternBackgroundColor(), expected);
    // Only the font colour's presence in the underlying format is checked; kept is false when the
    // colour was cleared.
    QCOMPARE(f->getFormat().hasProperty(CvxXlsx::Format::FontColor), kept);
}

void TestQxExcel::switchesWithoutArgument()
{
    QxXlsx *xlsx = book();
    // Defaults of a new book: only strings to hyperlinks is on, and dates use yyyy-mm-dd.
    QCOMPARE(xlsx->isHtmlToRichStringEnabled(), false);
    QCOMPARE(xlsx->isStringsToHyperlinksEnabled(), true);
    QCOMPARE(xlsx->isStringsToNumbersEnabled(), false);
    QCOMPARE(xlsx->defaultDateFormat(), QStringLiteral("yyyy-mm-dd"));
    // Called with no argument, each setter switches its option on; false switches it off again.
    xlsx->setHtmlToRichStringEnabled();
    QCOMPARE(xlsx->isHtmlToRichStringEnabled(), true);
    xlsx->setHtmlToRichStringEnabled(false);
    QCOMPARE(xlsx->isHtmlToRichStringEnabled(), false);
    xlsx->setHtmlToRichStringEnabled();
    xlsx->setStringsToNumbersEnabled();
    QCOMPARE(xlsx->isStringsToNumbersEnabled(), true);
    QVERIFY(xlsx->write(QStringLiteral("A1"), QStringLiteral("<b>bold</b> and <i>italic</i>")));
    // With HTML to rich string on, the tags become formatting, and read gives the plain text.
    QCOMPARE(xlsx->read(QStringLiteral("A1")), QVariant("bold and italic"));
    QVERIFY(xlsx->write(QStringLiteral("A2"), QStringLiteral("12")));
    // With strings to numbers on, '12' is stored as the number 12; cellFormsFromScript shows it
    // stays text by default.
    QCOMPARE(xlsx->read(QStringLiteral("A2")), QVariant(12.0));

    // View switches start at their defaults and belong to the current sheet.
    QCOMPARE(xlsx->isGridLinesVisible(), true);
    QCOMPARE(xlsx->isRulerVisible(), false);
    QCOMPARE(xlsx->isWhiteSpaceVisible(), true);
    // The ruler and window protection are set on Sheet1 only; the new Sheet2 starts with the ruler
    // hidden.
    xlsx->setRulerVisible(true);
    xlsx->setWindowProtected(true);
    QVERIFY(xlsx->addSheet());
    QVERIFY(xlsx->selectSheet(QStringLiteral("Sheet2")));
    QCOMPARE(xlsx->isRulerVisible(), false);
    // Sheet1 is current again when saving, and the loaded book's checks read Sheet1's switches.
    QVERIFY(xlsx->selectSheet(QStringLiteral("Sheet1")));
    const QString file = m_dir.filePath(QStringLiteral("switches.xlsx"));
    QVERIFY(xlsx->saveAs(file));
    QxXlsx *loaded = book(file);
    QCOMPARE(loaded->read(QStringLiteral("A1")), QVariant("bold and italic"));
    QCOMPARE(loaded->isRulerVisible(), true);
    QCOMPARE(loaded->isWindowProtected(), true);
}

void TestQxExcel::base64ImageEqualsFileImage()
{
    QFile png(m_png);
    QVERIFY(png.open(QIODevice::ReadOnly));
    // The same PNG bytes as base64 text, so both books should store equal images.
    const QString base64 = QString::fromLatin1(png.readAll().toBase64());
    js(QStringLiteral(
        "window.fromFile = Corvanix.excel.createBook(); window.fromText = Corvanix.excel.createBook();"));
    QCOMPARE(js(QStringLiteral("fromFile.insertImage(2, 2, '$PNG')")), QVariant(true));
    QCOMPARE(js(QStringLiteral("fromText.insertBase64Image(2, 2, '%1')").arg(base64)), QVariant(true));
    // A base64 string that does not give a picture is refused, as is a file that does not exist.
    QCOMPARE(js(QStringLiteral("fromText.insertBase64Image(3, 3, 'bm90IGFuIGltYWdl')")), QVariant(false));
    QCOMPARE(js(QStringLiteral("fromFile.insertImage(3, 3, '$DIR/missing.png')")), QVariant(false));
    auto *fromFile = qobject_cast<QxXlsx *>(js(QStringLiteral("fromFile")).value<QObject *>());
    auto *fromText = qobject_cast<QxXlsx *>(js(QStringLiteral("fromText")).value<QObject *>());
    QVERIFY(fromFile && fromText);
    const auto &a = fromFile->document()->currentWorksheet()->images();
    const auto &b = fromText->document()->currentWorksheet()->images();
    QCOMPARE(a.size(), 1);
    QCOMPARE(b.size(), 1);
    // The stored PNG data must be identical from both sources, and its size is the picture's 16 by
    // 12 pixels.
    QCOMPARE(a.first().png, b.first().png);
    QCOMPARE(a.first().size, QSize(16, 12));
    if (xlsxprobe::python().isEmpty())
        return;
    const QString first = m_dir.filePath(QStringLiteral("image-file.xlsx"));
    const QString second = m_dir.filePath(QStringLiteral("image-text.xlsx"));
    QVERIFY(fromFile->saveAs(first));
    QVERIFY(fromText->saveAs(second));
    // openpyxl's media list has one entry and is the same for both saved files.
    const QJsonObject media = dump(first)["media"].toObject();
    QCOMPARE(media.size(), 1);
    QCOMPARE(dump(second)["media"].toObject(), media);
}

void TestQxExcel::chartWithoutChart()
{
    QxXlsx *xlsx = book();
    // A chart of zero size gets a script object without an underlying chart, and its setters must
    // still be callable.
    auto *none = qobject_cast<QxXlsxChart *>(xlsx->insertChart(1, 1, 0, 0));
    QVERIFY(none);
    QVERIFY(!none->chart());
    none->addSeries(QStringLiteral("A1:A3"));
    none->setChartType(3);
    none->setChartStyle(5);

    QVERIFY(xlsx->addSheet(QStringLiteral("Charts")));
    QVERIFY(xlsx->selectSheet(QStringLiteral("Charts")));
    auto *chart = qobject_cast<QxXlsxChart *>(xlsx->insertChart(1, 1, 300, 200));
    QVERIFY(chart->chart());
    // Deleting the sheet leaves the script chart without its chart; adding a series afterwards and
    // saving must still work.
    QVERIFY(xlsx->deleteSheet(QStringLiteral("Charts")));
    QVERIFY(!chart->chart());
    chart->addSeries(QStringLiteral("A1:A3"));
    QVERIFY(xlsx->saveAs(m_dir.filePath(QStringLiteral("nochart.xlsx"))));
}

void TestQxExcel::cellFormsFromScript_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("cell, value") << "b.write('A1', 'text') && b.read('A1')" << QVariant("text");
    QTest::newRow("cell, value, null format") << "b.write('B1', 2.5, null) && b.read(1, 2)" << QVariant(2.5);
    QTest::newRow("cell, value, format") << "b.write('B1', 3, bold) && b.read('B1')" << QVariant(3.0);
    QTest::newRow("row, col, value") << "b.write(2, 1, 'x') && b.read('A2')" << QVariant("x");
    // Without strings to numbers, '12' stays text.
    QTest::newRow("row, col, number text")
        << "b.write(2, 1, '12') && typeof b.read(2, 1)" << QVariant("string");
    QTest::newRow("row, col, value, format") << "b.write(3, 1, true, bold) && b.read(3, 1)" << QVariant(true);
    // Row 1.9 is cut to 1, so the value lands in C1.
    QTest::newRow("fraction dropped") << "b.write(1.9, 3, 'cut') && b.read('C1')" << QVariant("cut");
    QTest::newRow("row, col, null clears")
        << "b.write(1, 1, 'a') && b.write(1, 1, null) && b.read(1, 1)" << QVariant();
    QTest::newRow("bad cell name") << "b.write('A0', 1)" << QVariant(false);
    QTest::newRow("cell name with three arguments") << "b.write('nonsense', 1, 2)" << QVariant(false);
    QTest::newRow("row 0") << "b.write(0, 1, 1)" << QVariant(false);
    QTest::newRow("column beyond the sheet") << "b.write(1, 16385, 1)" << QVariant(false);
    QTest::newRow("row of text") << "b.write(1, 'B', 1)" << QVariant(false);
    // Row 1e300 is refused, so the result is that of the read, which must give no value.
    QTest::newRow("huge row") << "b.write(1e300, 1, 1) || b.read(1e300, 1)" << QVariant();
    QTest::newRow("read of nothing") << "b.read('Z99')" << QVariant();
    QTest::newRow("write row, read it back")
        << "b.writeRow(4, 2, ['a', 1.5, true, null, '=B4*2']) && JSON.stringify(b.readRow(4, 2, 5))"
        << QVariant("[\"a\",1.5,true,null,\"=B4*2\"]");
    QTest::newRow("read row to the last used column")
        << "b.write(1, 6, 'far') && b.writeRow(5, 1, [1, 2]) && JSON.stringify(b.readRow(5))"
        << QVariant("[1,2,null,null,null,null]");
    QTest::newRow("read row of an empty sheet") << "b.readRow(1).length" << QVariant(0);
    // Three values from column 16383 need columns 16383 to 16385, one past the last column, 16384.
    QTest::newRow("write row past the last column") << "b.writeRow(7, 16383, [1, 2, 3])" << QVariant(false);
    QTest::newRow("write row from column 0") << "b.writeRow(7, 0, [1])" << QVariant(false);
    QTest::newRow("write row of no list") << "b.writeRow(8, 1, 5)" << QVariant(false);
    QTest::newRow("write empty row") << "b.writeRow(8, 1, [])" << QVariant(false);
    // undefined in the list is refused, whereas null is taken.
    QTest::newRow("write row holding undefined") << "b.writeRow(8, 1, [1, undefined])" << QVariant(false);
    QTest::newRow("null empties a cell, empty text stays text")
        << "b.writeRow(9, 1, ['a', 'b']) && b.writeRow(9, 1, [null, '']) && JSON.stringify(b.readRow(9, 1, "
           "2))"
        << QVariant("[null,\"\"]");
    // A start of 0, and two columns from 16384, which would run past the last column, both give
    // empty lists.
    QTest::newRow("read row of bad bounds")
        << "b.readRow(1, 0, 2).length + b.readRow(1, 16384, 2).length" << QVariant(0);
    // A count of 1e12 gives an empty list.
    QTest::newRow("read row of a huge count") << "b.readRow(1, 1, 1e12).length" << QVariant(0);
}

// Every form of the cell methods from page script, each on a fresh workbook.
void TestQxExcel::cellFormsFromScript()
{
    QFETCH(QString, script);
    QFETCH(QVariant, expected);
    // window.b and window.bold are made again for each row, so rows do not see each other's
    // writes.
    js(QStringLiteral("window.b = Corvanix.excel.createBook('$DIR/forms.xlsx');"
                      " window.bold = Corvanix.excel.createFormat(); bold.setFontBold(true);"));
    const QVariant result = js(script);
    // Rows whose expected value is invalid accept a result that is either invalid or null.
    if (expected.isValid())
        QCOMPARE(result, expected);
    else
        QVERIFY2(!result.isValid() || result.isNull(), qPrintable(result.toString()));
}

// Formats given with a row reach every cell of it; a value written alone keeps the default.
void TestQxExcel::rowFormatsFromScript()
{
    js(QStringLiteral("window.r = Corvanix.excel.createBook('$DIR/rows.xlsx');"
                      " window.bold = Corvanix.excel.createFormat(); bold.setFontBold(true);"));
    // writeRow with bold reaches B2 to D2, and write with bold reaches E2 and F2. Row 3's writeRow
    // has no format, so B3 stays plain.
    QCOMPARE(js(QStringLiteral("r.writeRow(2, 2, ['x', 4, 5], bold) && r.writeRow(3, 2, ['y'])"
                               " && r.write(2, 5, 'z', bold) && r.write('F2', 'w', bold) && r.save()")),
        QVariant(true));
    // The dump only needs to be non-empty, showing that openpyxl can read the saved file.
    const QJsonObject facts = dump(m_dir.filePath(QStringLiteral("rows.xlsx")));
    QVERIFY(!facts.isEmpty());
    auto *xlsx = qobject_cast<QxXlsx *>(js(QStringLiteral("r")).value<QObject *>());
    QVERIFY(xlsx);
    const CvxXlsx::Worksheet *sheet = xlsx->document()->currentWorksheet();
    for (int column = 2; column <= 6; ++column)
        QVERIFY2(sheet->cellFormat(2, column).fontBold(), qPrintable(QString::number(column)));
    QVERIFY(!sheet->cellFormat(3, 2).fontBold());
    // C2 holds 4 from the row list and reads back as a double.
    QCOMPARE(xlsx->read(2, 3), QVariant(4.0));
}

// Defines main; the two methods that follow are still slots declared in the class, so their place
// in the file does not matter.
QTEST_MAIN(TestQxExcel)
void TestQxExcel::largeTablesInAnyOrder_data()
{
    QTest::addColumn<QString>("order");
    QTest::newRow("row by row") << "rows";
    QTest::newRow("column by column") << "columns";
    QTest::newRow("last row first") << "upwards";
    QTest::newRow("early rows written again") << "rewrite";
}

// Tables big enough that their early rows leave memory while the page writes on: every cell
// reads back the same from the page (in jumps, before and after saving) and from openpyxl.
void TestQxExcel::largeTablesInAnyOrder()
{
    QFETCH(QString, order);
    // 12000 rows by 3 columns, 36000 cells.
    const int rows = 12000;
    const QString path = m_dir.filePath(QStringLiteral("large-%1.xlsx").arg(order));
    // Column 2 holds numbers, columns 1 and 3 text; "rewrite" writes every 1500th row's first
    // cell again once the table is complete.
    const auto expected = [&](int r, int c) -> QVariant {
        // (r - 1) % 1500 == 0 picks rows 1, 1501, 3001 and so on up to 10501, which makes eight
        // rows.
        if (order == QLatin1String("rewrite") && c == 1 && (r - 1) % 1500 == 0)
            return QStringLiteral("again %1").arg(r);
        if (c == 2)
            return r * 10 + c + 0.5;
        return QStringLiteral("r%1c%2").arg(r).arg(c);
    };
    const QString wrong = js(QStringLiteral(R"(
        (function () {
            var rows = %1, order = '%2', path = '%3';
            var book = Corvanix.excel.createBook(path);
            function first(r, c) { return c == 2 ? r * 10 + c + 0.5 : 'r' + r + 'c' + c; }
            function value(r, c) {
                return order == 'rewrite' && c == 1 && (r - 1) % 1500 == 0 ? 'again ' + r : first(r, c);
            }
            function put(r, c, v) { if (!book.write(r, c, v)) throw 'write ' + r + ',' + c; }
            var r, c;
            if (order == 'columns') {
                for (c = 1; c <= 3; ++c) for (r = 1; r <= rows; ++r) put(r, c, first(r, c));
            } else if (order == 'upwards') {
                for (r = rows; r >= 1; --r) for (c = 1; c <= 3; ++c) put(r, c, first(r, c));
            } else {
                for (r = 1; r <= rows; ++r) for (c = 1; c <= 3; ++c) put(r, c, first(r, c));
                if (order == 'rewrite')
                    for (r = 1; r <= rows; r += 1500) put(r, 1, value(r, 1));
            }
            // Reads that jump back and forth, then every cell in order.
            function check(book) {
                for (var k = 0; k < 60; ++k) {
                    r = 1 + (k * 7919) % rows; c = 1 + k % 3;
                    if (book.read(r, c) !== value(r, c)) return r + ',' + c + ': ' + book.read(r, c);
                }
                for (r = 1; r <= rows; ++r)
                    for (c = 1; c <= 3; ++c)
                        if (book.read(r, c) !== value(r, c)) return r + ',' + c + ': ' + book.read(r, c);
                if (book.rowCount() != rows || book.columnCount() != 3) return 'dimension';
                return '';
            }
            var before = check(book);
            if (before) return 'before saving ' + before;
            if (!book.save()) return 'save';
            var after = check(Corvanix.excel.createBook(path));
            return after ? 'loaded ' + after : '';
        })()
    )")
                                 .arg(rows)
                                 .arg(order, path))
                              .toString();
    // The script returns an empty string when every check passes, or the first mismatch with its
    // place. Its jumping reads use k * 7919 modulo rows: k = 1 reads row 7920 column 2, and k = 2
    // reads row 3839 column 3.
    QCOMPARE(wrong, QString());

    // The page checks above run whether or not openpyxl is present.
    if (xlsxprobe::python().isEmpty())
        QSKIP("python3-openpyxl is not installed");
    QString error;
    // sample reads the file through openpyxl and returns a count of cells and a selection of their
    // values.
    const QJsonObject sample = xlsxprobe::sample(path, &error);
    QVERIFY2(!sample.isEmpty(), qPrintable(error));
    QCOMPARE(sample.value("cells").toInt(), rows * 3);
    const QJsonObject values = sample.value("values").toObject();
    // (12000 / 1000 + 1) * 3 = 39 sampled values are expected.
    QCOMPARE(values.size(), (rows / 1000 + 1) * 3);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // Each key is an A1-style cell name, parsed into the row and column that expected() needs.
        const CvxXlsx::CellReference ref(it.key());
        QCOMPARE(it.value().toVariant(), expected(ref.row(), ref.column()));
    }
}

#include "tst_qxexcel.moc"
