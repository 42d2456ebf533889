/*
 * Wraps one CvxXlsx::Document for scripts and, at its end, hands the runtime the factory table for
 * workbook and format objects. Most slots forward straight to the document. The cell methods first
 * sort untyped script arguments into a cell-name form or a row-and-column form, turning numbers
 * into int indices with cellIndex and format objects into CvxXlsx::Format values with formatOf.
 * View flags act on whichever worksheet is current at the call, while workbook flags and document
 * properties act on the workbook object.
 */
#include "spreadsheet/qxxlsx.h"

#include "base/qxbase64image.h"
#include "platform/moduleloader.h"

#include "spreadsheet/qxspreadsheetmodule.h"
#include "spreadsheet/qxxlsxchart.h"
#include "spreadsheet/qxxlsxformat.h"
#include "spreadsheet/xlsx/chart.h"
#include "spreadsheet/xlsx/document.h"
#include "spreadsheet/xlsx/workbook.h"
#include "spreadsheet/xlsx/worksheet.h"

#include <QImage>

#include <limits>

using CvxXlsx::CellRange;
using CvxXlsx::Document;

// The document is made at construction, so every slot uses m_document without a null check.
QxXlsx::QxXlsx(const QString &xlsxPath, QObject *parent)
    : QObject(parent)
    , m_document(std::make_unique<Document>(xlsxPath))
{
}

// Defaulted here, where Document is a complete type, because unique_ptr cannot delete a type known
// only by a forward declaration.
QxXlsx::~QxXlsx() = default;

CvxXlsx::Worksheet *QxXlsx::sheet() const
{
    return m_document->currentWorksheet();
}

namespace {
// A row or column number as the page bridge turned script numbers into int arguments (the
// fraction dropped); anything that is no number, or none that fits, is 0, which names no cell.
int cellIndex(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // The negated range test also sends NaN to 0. Inside the range the fraction is dropped toward
    // zero: 7.9 becomes 7 and -2.5 becomes -2. 3e9 lies outside int and becomes 0.
    if (!ok || !(number > -2147483648.0 && number < 2147483648.0))
        return 0;
    return static_cast<int>(number);
}

bool isCellName(const QVariant &value)
{
    // Only a string-typed value counts as a cell name, so numeric text such as "3" still takes the
    // cell-name form.
    return value.userType() == QMetaType::QString;
}

CvxXlsx::Format formatOf(const QVariant &format)
{
    // A value holding no QObject yields null here, which stands for the default format.
    return QxXlsxFormat::formatOf(format.value<QObject *>());
}
} // namespace

bool QxXlsx::write(const QVariant &cellOrRow, const QVariant &valueOrCol)
{
    // With two arguments only the cell-name form exists, so the first argument is turned into text
    // whatever its type.
    return m_document->write(cellOrRow.toString(), valueOrCol);
}

bool QxXlsx::write(const QVariant &cellOrRow, const QVariant &valueOrCol, const QVariant &formatOrValue)
{
    // Three arguments are told apart by the first one. write("B2", 5, fmt) takes this branch with
    // fmt as the format. write(2, 3, 5) takes the branch below with 5 as the value and no format.
    if (isCellName(cellOrRow))
        return m_document->write(cellOrRow.toString(), valueOrCol, formatOf(formatOrValue));
    return m_document->write(cellIndex(cellOrRow), cellIndex(valueOrCol), formatOrValue);
}

bool QxXlsx::write(const QVariant &row, const QVariant &col, const QVariant &value, const QVariant &format)
{
    return m_document->write(cellIndex(row), cellIndex(col), value, formatOf(format));
}

QVariant QxXlsx::read(const QVariant &cell)
{
    return m_document->read(cell.toString());
}

QVariant QxXlsx::read(const QVariant &row, const QVariant &col)
{
    return m_document->read(cellIndex(row), cellIndex(col));
}

bool QxXlsx::writeRow(const QVariant &row, const QVariant &col, const QVariant &values)
{
    return writeRow(row, col, values, QVariant());
}

bool QxXlsx::writeRow(
    const QVariant &row, const QVariant &col, const QVariant &values, const QVariant &format)
{
    // A value that cannot become a list fails at once, before any cell is touched.
    if (!values.canConvert<QVariantList>())
        return false;
    const int rowNumber = cellIndex(row);
    const int first = cellIndex(col);
    const CvxXlsx::Format cellFormat = formatOf(format);
    // The page bridge hands an array over empty when it holds undefined, and a null entry as a null
    // text: nothing to write is a failure, and a null entry empties its cell as write(r, c, null) does.
    const QVariantList list = values.toList();
    // Keeps first + i from overflowing int. The call fails whenever first + list.size() exceeds
    // INT_MAX, e.g. first = INT_MAX - 2 with 3 values.
    if (list.isEmpty() || first > std::numeric_limits<int>::max() - list.size())
        return false;
    bool written = true;
    for (int i = 0; i < list.size(); ++i) {
        const QVariant &value = list.at(i);
        // Only a null QString means an empty cell; an empty but non-null string is written as it
        // is.
        const bool nullEntry = value.userType() == QMetaType::QString && value.isNull();
        // The write comes before && written, so each cell is still tried after an earlier failure.
        // The result is false if any cell failed.
        written
            = m_document->write(rowNumber, first + i, nullEntry ? QVariant() : value, cellFormat) && written;
    }
    return written;
}

QVariantList QxXlsx::readRow(const QVariant &row)
{
    // Without a used range the count is 0, which the overload below turns into an empty list. A
    // used range whose last column is 4 reads columns 1 to 4.
    const CellRange used = m_document->dimension();
    return readRow(row, 1, used.isValid() ? used.lastColumn() : 0);
}

QVariantList QxXlsx::readRow(const QVariant &row, const QVariant &col, const QVariant &count)
{
    const int rowNumber = cellIndex(row);
    const int first = cellIndex(col);
    const int cells = cellIndex(count);
    QVariantList values;
    // Rejects indices and counts below 1, and any run that would pass MaxColumns. The bound is
    // written as first > MaxColumns - cells + 1 so that no sum can overflow. For example, cells =
    // 3 allows first up to MaxColumns - 2.
    if (rowNumber < 1 || first < 1 || cells < 1 || first > CvxXlsx::MaxColumns - cells + 1)
        return values;
    values.reserve(cells);
    for (int i = 0; i < cells; ++i)
        values.append(m_document->read(rowNumber, first + i));
    return values;
}

bool QxXlsx::insertImage(int row, int col, const QString &imageFile)
{
    // QImage loads the file here. An unreadable file gives a null image, and the document's
    // insertImage decides what that returns.
    return m_document->insertImage(row, col, QImage(imageFile));
}

bool QxXlsx::insertBase64Image(int row, int col, const QString &base64Image)
{
    // The base64 text is decoded into an image by QxBase64Image before insertion.
    return m_document->insertImage(row, col, QxBase64Image::decode(base64Image));
}

QObject *QxXlsx::insertChart(int row, int col, int width, int height)
{
    // A wrapper is made for whatever the document returns and parented to this object, so Qt
    // deletes it along with the workbook object.
    return new QxXlsxChart(m_document->insertChart(row, col, QSize(width, height)), this);
}

bool QxXlsx::mergeCells(const QString &range)
{
    return m_document->mergeCells(CellRange(range));
}

bool QxXlsx::mergeCells(const QString &range, QObject *format)
{
    return m_document->mergeCells(CellRange(range), QxXlsxFormat::formatOf(format));
}

bool QxXlsx::unmergeCells(const QString &range)
{
    return m_document->unmergeCells(CellRange(range));
}

bool QxXlsx::setColumnWidth(const QString &range, double width)
{
    // Only the range's columns are used. A range over rows 2 to 9 and columns 2 to 4 sets columns
    // 2 to 4, and an invalid range fails before the document is called.
    const CellRange cells(range);
    return cells.isValid() && m_document->setColumnWidth(cells.firstColumn(), cells.lastColumn(), width);
}

bool QxXlsx::setColumnFormat(const QString &range, QObject *format)
{
    const CellRange cells(range);
    return cells.isValid()
        && m_document->setColumnFormat(
            cells.firstColumn(), cells.lastColumn(), QxXlsxFormat::formatOf(format));
}

bool QxXlsx::setColumnHidden(const QString &range, bool hidden)
{
    const CellRange cells(range);
    return cells.isValid() && m_document->setColumnHidden(cells.firstColumn(), cells.lastColumn(), hidden);
}

bool QxXlsx::setColumnWidth(int column, double width)
{
    // A single column is passed as a range whose first and last column are the same.
    return m_document->setColumnWidth(column, column, width);
}

bool QxXlsx::setColumnFormat(int column, QObject *format)
{
    return m_document->setColumnFormat(column, column, QxXlsxFormat::formatOf(format));
}

bool QxXlsx::setColumnHidden(int column, bool hidden)
{
    return m_document->setColumnHidden(column, column, hidden);
}

bool QxXlsx::setColumnWidth(int colFirst, int colLast, double width)
{
    return m_document->setColumnWidth(colFirst, colLast, width);
}

bool QxXlsx::setColumnFormat(int colFirst, int colLast, QObject *format)
{
    return m_document->setColumnFormat(colFirst, colLast, QxXlsxFormat::formatOf(format));
}

bool QxXlsx::setColumnHidden(int colFirst, int colLast, bool hidden)
{
    return m_document->setColumnHidden(colFirst, colLast, hidden);
}

double QxXlsx::columnWidth(int column)
{
    return m_document->columnWidth(column);
}

bool QxXlsx::isColumnHidden(int column)
{
    return m_document->isColumnHidden(column);
}

bool QxXlsx::setRowHeight(int row, double height)
{
    return m_document->setRowHeight(row, row, height);
}

bool QxXlsx::setRowFormat(int row, QObject *format)
{
    return m_document->setRowFormat(row, row, QxXlsxFormat::formatOf(format));
}

bool QxXlsx::setRowHidden(int row, bool hidden)
{
    return m_document->setRowHidden(row, row, hidden);
}

bool QxXlsx::setRowHeight(int rowFirst, int rowLast, double height)
{
    return m_document->setRowHeight(rowFirst, rowLast, height);
}

bool QxXlsx::setRowFormat(int rowFirst, int rowLast, QObject *format)
{
    return m_document->setRowFormat(rowFirst, rowLast, QxXlsxFormat::formatOf(format));
}

bool QxXlsx::setRowHidden(int rowFirst, int rowLast, bool hidden)
{
    return m_document->setRowHidden(rowFirst, rowLast, hidden);
}

double QxXlsx::rowHeight(int row)
{
    return m_document->rowHeight(row);
}

bool QxXlsx::isRowHidden(int row)
{
    return m_document->isRowHidden(row);
}

bool QxXlsx::groupRows(int rowFirst, int rowLast)
{
    // Without the flag the group is made collapsed.
    return groupRows(rowFirst, rowLast, true);
}

bool QxXlsx::groupRows(int rowFirst, int rowLast, bool collapsed)
{
    return m_document->groupRows(rowFirst, rowLast, collapsed);
}

bool QxXlsx::groupColumns(int colFirst, int colLast)
{
    return groupColumns(colFirst, colLast, true);
}

bool QxXlsx::groupColumns(int colFirst, int colLast, bool collapsed)
{
    return m_document->groupColumns(colFirst, colLast, collapsed);
}

bool QxXlsx::defineName(const QString &name, const QString &formula)
{
    return m_document->defineName(name, formula);
}

bool QxXlsx::defineName(const QString &name, const QString &formula, const QString &comment)
{
    return m_document->defineName(name, formula, comment);
}

bool QxXlsx::defineName(
    const QString &name, const QString &formula, const QString &comment, const QString &scope)
{
    return m_document->defineName(name, formula, comment, scope);
}

int QxXlsx::rowCount()
{
    // Both counts come from the document's used range, so they are 0-based on nothing written only
    // as far as dimension() reports it.
    return m_document->dimension().rowCount();
}

int QxXlsx::columnCount()
{
    return m_document->dimension().columnCount();
}

QString QxXlsx::documentProperty(const QString &name)
{
    return m_document->documentProperty(name);
}

void QxXlsx::setDocumentProperty(const QString &name, const QString &_property)
{
    m_document->setDocumentProperty(name, _property);
}

QStringList QxXlsx::documentPropertyNames()
{
    return m_document->documentPropertyNames();
}

QStringList QxXlsx::sheetNames()
{
    return m_document->sheetNames();
}

bool QxXlsx::addSheet()
{
    return m_document->addSheet();
}

bool QxXlsx::addSheet(const QString &name)
{
    return m_document->addSheet(name);
}

bool QxXlsx::insertSheet(int index)
{
    return m_document->insertSheet(index);
}

bool QxXlsx::insertSheet(int index, const QString &name)
{
    return m_document->insertSheet(index, name);
}

bool QxXlsx::selectSheet(const QString &name)
{
    return m_document->selectSheet(name);
}

bool QxXlsx::renameSheet(const QString &oldName, const QString &newName)
{
    return m_document->renameSheet(oldName, newName);
}

bool QxXlsx::copySheet(const QString &srcName)
{
    return m_document->copySheet(srcName);
}

bool QxXlsx::copySheet(const QString &srcName, const QString &distName)
{
    return m_document->copySheet(srcName, distName);
}

bool QxXlsx::moveSheet(const QString &srcName, int distIndex)
{
    return m_document->moveSheet(srcName, distIndex);
}

bool QxXlsx::deleteSheet(const QString &name)
{
    return m_document->deleteSheet(name);
}

bool QxXlsx::isStringsToNumbersEnabled()
{
    // These conversion flags and the date format are kept on the workbook object, not on a
    // worksheet.
    return m_document->workbook()->isStringsToNumbersEnabled();
}

void QxXlsx::setStringsToNumbersEnabled()
{
    // Called without an argument, each of these setters turns its flag on.
    setStringsToNumbersEnabled(true);
}

void QxXlsx::setStringsToNumbersEnabled(bool enable)
{
    m_document->workbook()->setStringsToNumbersEnabled(enable);
}

bool QxXlsx::isStringsToHyperlinksEnabled()
{
    return m_document->workbook()->isStringsToHyperlinksEnabled();
}

void QxXlsx::setStringsToHyperlinksEnabled()
{
    setStringsToHyperlinksEnabled(true);
}

void QxXlsx::setStringsToHyperlinksEnabled(bool enable)
{
    m_document->workbook()->setStringsToHyperlinksEnabled(enable);
}

bool QxXlsx::isHtmlToRichStringEnabled()
{
    return m_document->workbook()->isHtmlToRichStringEnabled();
}

void QxXlsx::setHtmlToRichStringEnabled()
{
    setHtmlToRichStringEnabled(true);
}

void QxXlsx::setHtmlToRichStringEnabled(bool enable)
{
    m_document->workbook()->setHtmlToRichStringEnabled(enable);
}

QString QxXlsx::defaultDateFormat()
{
    return m_document->workbook()->defaultDateFormat();
}

void QxXlsx::setDefaultDateFormat(const QString &format)
{
    m_document->workbook()->setDefaultDateFormat(format);
}

bool QxXlsx::isWindowProtected()
{
    // The view flags are read and written directly on the current worksheet's view, so the sheet
    // they affect is whichever one is current at the call.
    return sheet()->view().windowProtected;
}
void QxXlsx::setWindowProtected(bool protect)
{
    sheet()->view().windowProtected = protect;
}
bool QxXlsx::isFormulasVisible()
{
    return sheet()->view().formulasVisible;
}
void QxXlsx::setFormulasVisible(bool visible)
{
    sheet()->view().formulasVisible = visible;
}
bool QxXlsx::isGridLinesVisible()
{
    return sheet()->view().gridLinesVisible;
}
void QxXlsx::setGridLinesVisible(bool visible)
{
    sheet()->view().gridLinesVisible = visible;
}
bool QxXlsx::isRowColumnHeadersVisible()
{
    return sheet()->view().rowColumnHeadersVisible;
}
void QxXlsx::setRowColumnHeadersVisible(bool visible)
{
    sheet()->view().rowColumnHeadersVisible = visible;
}
bool QxXlsx::isZerosVisible()
{
    return sheet()->view().zerosVisible;
}
void QxXlsx::setZerosVisible(bool visible)
{
    sheet()->view().zerosVisible = visible;
}
bool QxXlsx::isRightToLeft()
{
    return sheet()->view().rightToLeft;
}
void QxXlsx::setRightToLeft(bool enable)
{
    sheet()->view().rightToLeft = enable;
}
bool QxXlsx::isSelected()
{
    return sheet()->view().selected;
}
void QxXlsx::setSelected(bool select)
{
    sheet()->view().selected = select;
}
bool QxXlsx::isRulerVisible()
{
    return sheet()->view().rulerVisible;
}
void QxXlsx::setRulerVisible(bool visible)
{
    sheet()->view().rulerVisible = visible;
}
bool QxXlsx::isOutlineSymbolsVisible()
{
    return sheet()->view().outlineSymbolsVisible;
}
void QxXlsx::setOutlineSymbolsVisible(bool visible)
{
    sheet()->view().outlineSymbolsVisible = visible;
}
bool QxXlsx::isWhiteSpaceVisible()
{
    return sheet()->view().whiteSpaceVisible;
}
void QxXlsx::setWhiteSpaceVisible(bool visible)
{
    sheet()->view().whiteSpaceVisible = visible;
}

bool QxXlsx::save()
{
    return m_document->save();
}

bool QxXlsx::saveAs(const QString &xlsxPath)
{
    return m_document->saveAs(xlsxPath);
}

namespace {
// Factory table in the member order of QxSpreadsheetModule, createBook first and createFormat
// second. Each new object gets the parent passed in, which is the QxExcel object in the shown
// caller.
const QxSpreadsheetModule spreadsheetModule {
    [](const QString &xlsxPath, QObject *parent) -> QObject * { return new QxXlsx(xlsxPath, parent); },
    [](QObject *parent) -> QObject * { return new QxXlsxFormat(parent); },
};
} // namespace

// Offers this table under QxSpreadsheetModule, the type that QxExcel asks ModuleLoader::get for.
CVX_PROVIDE_MODULE(QxSpreadsheetModule, spreadsheetModule)
