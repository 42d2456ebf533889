// The excel script objects, checked by independent readers (openpyxl, LibreOffice).
#include "spreadsheet/qxexcel.h"
#include "spreadsheet/qxxlsx.h"
#include "spreadsheet/qxxlsxchart.h"
#include "spreadsheet/qxxlsxformat.h"
#include "spreadsheet/xlsx/document.h"
#include "spreadsheet/xlsx/worksheet.h"

#include "xlsxprobe.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestQxExcel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTripReadByOpenpyxl_data();
    void roundTripReadByOpenpyxl();
    void workbookMadeByOpenpyxl();
    void libreOfficeOpensSavedWorkbook();
    void defaultSaveName();
    void nullAndForeignFormats();
    void colours_data();
    void colours();
    void switchesWithoutArgument();
    void base64ImageEqualsFileImage();
    void chartWithoutChart();

private:
    QxXlsx *book(const QString &path = QString());
    QxXlsxFormat *format();
    QJsonObject dump(const QString &file);

    QTemporaryDir m_dir;
    QxExcel m_excel;
    QString m_png;
};

void TestQxExcel::initTestCase()
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 90));
    m_png = m_dir.filePath(QStringLiteral("picture.png"));
    QVERIFY(image.save(m_png));
}

QxXlsx *TestQxExcel::book(const QString &path)
{
    return qobject_cast<QxXlsx *>(path.isNull() ? m_excel.createBook() : m_excel.createBook(path));
}

QxXlsxFormat *TestQxExcel::format()
{
    return qobject_cast<QxXlsxFormat *>(m_excel.createFormat());
}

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
    for (const QJsonValue &value : columns) {
        const QJsonObject entry = value.toObject();
        if (entry.value("min").toInt() <= column && column <= entry.value("max").toInt())
            return entry;
    }
    return QJsonObject();
}

void TestQxExcel::roundTripReadByOpenpyxl_data()
{
    QTest::addColumn<bool>("withMerge");
    QTest::newRow("with merged range") << true;
    QTest::newRow("streamed, no merged range") << false;
}

void TestQxExcel::roundTripReadByOpenpyxl()
{
    QFETCH(bool, withMerge);
    if (xlsxprobe::python().isEmpty())
        QSKIP("python3-openpyxl is not installed");
    QxXlsx *xlsx = book();
    QxXlsxFormat *fancy = format();
    fancy->setFontBold(true);
    fancy->setFontColor(QStringLiteral("#FF0000"));
    fancy->setNumberFormat(QStringLiteral("0.00"));
    fancy->setHorizontalAlignment(2);
    fancy->setBorderStyle(1);
    fancy->setBorderColor(QStringLiteral("#00FF00"));
    fancy->setFillPattern(1);
    fancy->setPatternForegroundColor(QStringLiteral("#FFFF00"));

    const QDateTime moment(QDate(2023, 7, 14), QTime(9, 15, 30));
    QVERIFY(xlsx->write(QStringLiteral("A1"), QStringLiteral("text")));
    QVERIFY(xlsx->write(1, 2, 3.5, fancy));
    QVERIFY(xlsx->write(QStringLiteral("C1"), true));
    QVERIFY(xlsx->write(QStringLiteral("D1"), QStringLiteral("=B1*2")));
    QVERIFY(xlsx->write(QStringLiteral("E1"), moment));
    QVERIFY(xlsx->write(QStringLiteral("F1"), QStringLiteral("https://example.org/page")));
    // The format was copied at the call: changing it now leaves B1 bold.
    fancy->setFontBold(false);
    QVERIFY(xlsx->write(QStringLiteral("B2"), 2, fancy));
    QVERIFY(xlsx->write(2, 3, 4));
    QVERIFY(xlsx->write(3, 2, 5));
    if (withMerge)
        QVERIFY(xlsx->mergeCells(QStringLiteral("A4:C5"), fancy));

    QVERIFY(xlsx->setColumnWidth(2, 21));
    QVERIFY(xlsx->setColumnHidden(QStringLiteral("E:E"), true));
    QVERIFY(xlsx->setRowHidden(6, true));
    QVERIFY(xlsx->setRowHeight(7, 30));
    QVERIFY(xlsx->groupRows(8, 10));
    QVERIFY(xlsx->groupColumns(7, 8, false));
    QVERIFY(xlsx->defineName(QStringLiteral("Total"), QStringLiteral("=Sheet1!$B$1"),
        QStringLiteral("the total"), QStringLiteral("Sheet1")));
    QVERIFY(xlsx->defineName(QStringLiteral("FirstLine"), QStringLiteral("=Sheet1!$A$1:$F$1")));
    xlsx->setDocumentProperty(QStringLiteral("title"), QStringLiteral("Report"));
    xlsx->setDocumentProperty(QStringLiteral("creator"), QStringLiteral("cvx tests"));
    xlsx->setDocumentProperty(QStringLiteral("company"), QStringLiteral("Corvanix"));
    xlsx->setDocumentProperty(QStringLiteral("project"), QStringLiteral("spreadsheet"));
    QVERIFY(xlsx->insertImage(12, 1, m_png));
    auto *chart = qobject_cast<QxXlsxChart *>(xlsx->insertChart(12, 4, 400, 300));
    QVERIFY(chart);
    chart->setChartType(11);
    chart->addSeries(QStringLiteral("B1:B3"));
    xlsx->setGridLinesVisible(false);
    xlsx->setRowColumnHeadersVisible(false);
    QVERIFY(xlsx->addSheet(QStringLiteral("Data")));
    QVERIFY(xlsx->moveSheet(QStringLiteral("Data"), 0));
    QVERIFY(xlsx->selectSheet(QStringLiteral("Sheet1")));

    const QString file = m_dir.filePath(QStringLiteral("roundtrip.xlsx"));
    QVERIFY(xlsx->saveAs(file));
    const QJsonObject facts = dump(file);
    QVERIFY(!facts.isEmpty());

    QCOMPARE(facts.value("sheets").toArray(), (QJsonArray {"Data", "Sheet1"}));
    QCOMPARE(facts.value("active").toString(), QStringLiteral("Sheet1"));
    const QJsonObject sheet = facts.value("worksheets").toObject().value("Sheet1").toObject();
    const QJsonObject cells = sheet.value("cells").toObject();
    QCOMPARE(cells["A1"].toObject()["value"].toString(), QStringLiteral("text"));
    const QJsonObject b1 = cells["B1"].toObject();
    QCOMPARE(b1["value"].toDouble(), 3.5);
    QCOMPARE(b1["bold"].toBool(), true);
    QCOMPARE(b1["fontColor"].toString(), QStringLiteral("#ff0000"));
    QCOMPARE(b1["numberFormat"].toString(), QStringLiteral("0.00"));
    QCOMPARE(b1["horizontal"].toString(), QStringLiteral("center"));
    QCOMPARE(b1["borderLeft"].toString(), QStringLiteral("thin"));
    QCOMPARE(b1["borderLeftColor"].toString(), QStringLiteral("#00ff00"));
    QCOMPARE(b1["fill"].toString(), QStringLiteral("solid"));
    QCOMPARE(b1["fillColor"].toString(), QStringLiteral("#ffff00"));
    QCOMPARE(cells["B2"].toObject()["bold"].toBool(), false);
    QCOMPARE(cells["C1"].toObject()["value"].toBool(), true);
    QCOMPARE(cells["D1"].toObject()["value"].toString(), QStringLiteral("=B1*2"));
    QCOMPARE(
        cells["E1"].toObject()["value"].toObject()["date"].toString(), QStringLiteral("2023-07-14T09:15:30"));
    QCOMPARE(cells["F1"].toObject()["link"].toString(), QStringLiteral("https://example.org/page"));
    QCOMPARE(sheet["merged"].toArray(), withMerge ? QJsonArray {"A4:C5"} : QJsonArray());

    const QJsonObject columns = sheet["columns"].toObject();
    QVERIFY(qAbs(columnEntry(columns, 2)["width"].toDouble() - 21.71) < 0.01);
    QCOMPARE(columnEntry(columns, 5)["hidden"].toBool(), true);
    QCOMPARE(columnEntry(columns, 7)["level"].toInt(), 1);
    QCOMPARE(columnEntry(columns, 8)["hidden"].toBool(), false);
    const QJsonObject rows = sheet["rows"].toObject();
    QCOMPARE(rows["6"].toObject()["hidden"].toBool(), true);
    QCOMPARE(rows["7"].toObject()["height"].toDouble(), 30.0);
    for (const char *row : {"8", "9", "10"}) {
        QCOMPARE(rows[row].toObject()["level"].toInt(), 1);
        QCOMPARE(rows[row].toObject()["hidden"].toBool(), true);
    }
    QCOMPARE(rows["11"].toObject()["collapsed"].toBool(), true);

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
    QCOMPARE(total["formula"].toString(), QStringLiteral("Sheet1!$B$1"));
    QVERIFY(firstLine["scope"].isNull());

    const QJsonObject properties = facts["properties"].toObject();
    QCOMPARE(properties["title"].toString(), QStringLiteral("Report"));
    QCOMPARE(properties["creator"].toString(), QStringLiteral("cvx tests"));
    QCOMPARE(properties["company"].toString(), QStringLiteral("Corvanix"));
    QCOMPARE(facts["custom"].toObject()["project"].toString(), QStringLiteral("spreadsheet"));

    QCOMPARE(facts["pictures"].toInt(), 1);
    const QJsonArray charts = sheet["charts"].toArray();
    QCOMPARE(charts.size(), 1);
    QCOMPARE(charts[0]["type"].toString(), QStringLiteral("BarChart"));
    QCOMPARE(charts[0]["values"].toArray(), QJsonArray {"Sheet1!$B$1:$B$3"});
    QCOMPARE(sheet["view"]["showGridLines"].toBool(), false);
    QCOMPARE(sheet["view"]["showRowColHeaders"].toBool(), false);
}

void TestQxExcel::workbookMadeByOpenpyxl()
{
    if (xlsxprobe::python().isEmpty())
        QSKIP("python3-openpyxl is not installed");
    const QString file = m_dir.filePath(QStringLiteral("made.xlsx"));
    QString error;
    QVERIFY2(xlsxprobe::make(file, &error), qPrintable(error));

    QxXlsx *xlsx = book(file);
    QCOMPARE(xlsx->sheetNames(), (QStringList {"Data", "Second"}));
    QCOMPARE(xlsx->read(QStringLiteral("A1")), QVariant("text"));
    QCOMPARE(xlsx->read(1, 2), QVariant(42.5));
    QCOMPARE(xlsx->read(QStringLiteral("C1")), QVariant(true));
    QCOMPARE(xlsx->read(QStringLiteral("D1")), QVariant("=B1*2"));
    QCOMPARE(xlsx->read(QStringLiteral("E1")), QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 45))));
    QCOMPARE(xlsx->read(QStringLiteral("F1")), QVariant(QStringLiteral("Ünïcode ✓")));
    QCOMPARE(xlsx->read(QStringLiteral("A7")), QVariant("https://example.org/x"));
    QCOMPARE(xlsx->read(QStringLiteral("Z99")), QVariant());
    QVERIFY(qAbs(xlsx->columnWidth(2) - 20.71) < 0.01);
    QVERIFY(xlsx->isColumnHidden(3));
    QVERIFY(xlsx->isRowHidden(5));
    QCOMPARE(xlsx->rowHeight(6), 30.0);
    QCOMPARE(xlsx->rowCount(), 7);
    QCOMPARE(xlsx->columnCount(), 6);
    QCOMPARE(xlsx->documentProperty(QStringLiteral("title")), QStringLiteral("Made by openpyxl"));
    QCOMPARE(xlsx->documentProperty(QStringLiteral("creator")), QStringLiteral("probe"));
    QVERIFY(xlsx->selectSheet(QStringLiteral("Second")));
    QCOMPARE(xlsx->read(2, 2), QVariant(7.0));

    // Edited and saved again, everything read survives.
    QVERIFY(xlsx->write(QStringLiteral("C3"), QStringLiteral("added")));
    const QString again = m_dir.filePath(QStringLiteral("made-again.xlsx"));
    QVERIFY(xlsx->saveAs(again));
    const QJsonObject facts = dump(again);
    const QJsonObject data = facts["worksheets"]["Data"].toObject();
    QCOMPARE(data["cells"]["E1"]["value"]["date"].toString(), QStringLiteral("2024-02-29T13:45:00"));
    QCOMPARE(data["cells"]["A4"]["bold"].toBool(), true);
    QCOMPARE(data["cells"]["A4"]["fontColor"].toString(), QStringLiteral("#1234ab"));
    QCOMPARE(data["cells"]["A7"]["link"].toString(), QStringLiteral("https://example.org/x"));
    QCOMPARE(data["merged"].toArray(), QJsonArray {"A2:C3"});
    QCOMPARE(facts["worksheets"]["Second"]["cells"]["C3"]["value"].toString(), QStringLiteral("added"));
    QCOMPARE(facts["names"][0]["name"].toString(), QStringLiteral("Total"));
}

void TestQxExcel::libreOfficeOpensSavedWorkbook()
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    if (office.isEmpty())
        QSKIP("libreoffice is not installed");
    QxXlsx *xlsx = book();
    xlsx->write(QStringLiteral("A1"), QStringLiteral("name"));
    xlsx->write(QStringLiteral("B1"), 12.5);
    xlsx->write(QStringLiteral("C1"), QStringLiteral("=B1*2"));
    QVERIFY(xlsx->mergeCells(QStringLiteral("A2:B2")));
    const QString file = m_dir.filePath(QStringLiteral("office.xlsx"));
    QVERIFY(xlsx->saveAs(file));
    QTemporaryDir out;
    QProcess process;
    process.start(office, {"--headless", "--convert-to", "csv", "--outdir", out.path(), file});
    QVERIFY(process.waitForFinished(180000));
    QCOMPARE(process.exitCode(), 0);
    QFile csv(out.filePath(QStringLiteral("office.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readLine().trimmed(), QByteArray("name,12.5,25"));
}

void TestQxExcel::defaultSaveName()
{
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

void TestQxExcel::nullAndForeignFormats()
{
    QxXlsx *xlsx = book();
    QObject foreign;
    QVERIFY(xlsx->write(QStringLiteral("A1"), 5));
    QVERIFY(xlsx->write(QStringLiteral("A2"), 5, nullptr));
    QVERIFY(xlsx->write(QStringLiteral("A3"), 5, &foreign));
    QVERIFY(xlsx->write(4, 1, 5, format()));
    const CvxXlsx::Worksheet *sheet = xlsx->document()->currentWorksheet();
    for (int row = 2; row <= 4; ++row) {
        QCOMPARE(sheet->cellAt(row, 1)->formatId, sheet->cellAt(1, 1)->formatId);
        QCOMPARE(xlsx->read(row, 1), xlsx->read(1, 1));
    }
    // A null format over a formatted cell keeps the cell's format, as a new value would.
    QxXlsxFormat *bold = format();
    bold->setFontBold(true);
    QVERIFY(xlsx->write(5, 1, 1, bold));
    QVERIFY(xlsx->write(5, 1, 2, nullptr));
    QVERIFY(sheet->cellFormat(5, 1).fontBold());
    QVERIFY(!xlsx->write(QStringLiteral("A0"), 1));
    QVERIFY(!xlsx->write(QStringLiteral("ZZZZ1"), 1));
    QVERIFY(!xlsx->write(QString(), 1));
    QVERIFY(!xlsx->write(0, 1, 1));
    QVERIFY(!xlsx->write(1, 16385, 1));
    QVERIFY(!xlsx->write(1048577, 1, 1));
    QVERIFY(!xlsx->setColumnWidth(0, 10));
    QVERIFY(!xlsx->setRowHidden(1048577, true));
    QVERIFY(!xlsx->mergeCells(QStringLiteral("A1")));
    QVERIFY(!xlsx->mergeCells(QStringLiteral("B9:A1:C")));
}

void TestQxExcel::colours_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("kept");
    QTest::newRow("upper-case hex") << "#AABBCC"
                                    << "#aabbcc" << true;
    QTest::newRow("short hex") << "#F0A"
                               << "#ff00aa" << true;
    QTest::newRow("name") << "red"
                          << "#ff0000" << true;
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
    f->setFontColor(QStringLiteral("#123456"));
    f->setFontColor(given);
    QCOMPARE(f->fontColor(), expected);
    f->setLeftBorderColor(given);
    QCOMPARE(f->leftBorderColor(), expected);
    f->setPatternBackgroundColor(given);
    QCOMPARE(f->patternBackgroundColor(), expected);
    QCOMPARE(f->getFormat().hasProperty(CvxXlsx::Format::FontColor), kept);
}

void TestQxExcel::switchesWithoutArgument()
{
    QxXlsx *xlsx = book();
    QCOMPARE(xlsx->isHtmlToRichStringEnabled(), false);
    QCOMPARE(xlsx->isStringsToHyperlinksEnabled(), true);
    QCOMPARE(xlsx->isStringsToNumbersEnabled(), false);
    QCOMPARE(xlsx->defaultDateFormat(), QStringLiteral("yyyy-mm-dd"));
    xlsx->setHtmlToRichStringEnabled();
    QCOMPARE(xlsx->isHtmlToRichStringEnabled(), true);
    xlsx->setHtmlToRichStringEnabled(false);
    QCOMPARE(xlsx->isHtmlToRichStringEnabled(), false);
    xlsx->setHtmlToRichStringEnabled();
    xlsx->setStringsToNumbersEnabled();
    QCOMPARE(xlsx->isStringsToNumbersEnabled(), true);
    QVERIFY(xlsx->write(QStringLiteral("A1"), QStringLiteral("<b>bold</b> and <i>italic</i>")));
    QCOMPARE(xlsx->read(QStringLiteral("A1")), QVariant("bold and italic"));
    QVERIFY(xlsx->write(QStringLiteral("A2"), QStringLiteral("12")));
    QCOMPARE(xlsx->read(QStringLiteral("A2")), QVariant(12.0));

    // View switches start at their defaults and belong to the current sheet.
    QCOMPARE(xlsx->isGridLinesVisible(), true);
    QCOMPARE(xlsx->isRulerVisible(), false);
    QCOMPARE(xlsx->isWhiteSpaceVisible(), true);
    xlsx->setRulerVisible(true);
    xlsx->setWindowProtected(true);
    QVERIFY(xlsx->addSheet());
    QVERIFY(xlsx->selectSheet(QStringLiteral("Sheet2")));
    QCOMPARE(xlsx->isRulerVisible(), false);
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
    const QString base64 = QString::fromLatin1(png.readAll().toBase64());
    QxXlsx *fromFile = book();
    QxXlsx *fromText = book();
    QVERIFY(fromFile->insertImage(2, 2, m_png));
    QVERIFY(fromText->insertBase64Image(2, 2, base64));
    QVERIFY(!fromText->insertBase64Image(3, 3, QStringLiteral("bm90IGFuIGltYWdl")));
    QVERIFY(!fromFile->insertImage(3, 3, m_dir.filePath(QStringLiteral("missing.png"))));
    const auto &a = fromFile->document()->currentWorksheet()->images();
    const auto &b = fromText->document()->currentWorksheet()->images();
    QCOMPARE(a.size(), 1);
    QCOMPARE(b.size(), 1);
    QCOMPARE(a.first().png, b.first().png);
    QCOMPARE(a.first().size, QSize(16, 12));
    if (xlsxprobe::python().isEmpty())
        return;
    const QString first = m_dir.filePath(QStringLiteral("image-file.xlsx"));
    const QString second = m_dir.filePath(QStringLiteral("image-text.xlsx"));
    QVERIFY(fromFile->saveAs(first));
    QVERIFY(fromText->saveAs(second));
    const QJsonObject media = dump(first)["media"].toObject();
    QCOMPARE(media.size(), 1);
    QCOMPARE(dump(second)["media"].toObject(), media);
}

void TestQxExcel::chartWithoutChart()
{
    QxXlsx *xlsx = book();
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
    QVERIFY(xlsx->deleteSheet(QStringLiteral("Charts")));
    QVERIFY(!chart->chart());
    chart->addSeries(QStringLiteral("A1:A3"));
    QVERIFY(xlsx->saveAs(m_dir.filePath(QStringLiteral("nochart.xlsx"))));
}

QTEST_MAIN(TestQxExcel)
#include "tst_qxexcel.moc"
