/*
 * Stores one worksheet's cells row by row and turns script values into typed cells. write picks a
 * typed writer; each writer goes through cellForWrite, cellSlot and rowForWrite, which first move
 * the rows above the one written into a RowSpill temporary file once more than m_spillLimit cells
 * sit in memory. Reads go through cellAt, which remembers the last row used and decodes rows from
 * the file; reads that go back to rows seen before bring every row back into memory. Row and
 * column info, merges, hyperlinks, images and charts are kept beside the cells, and forEachRow
 * merges rows in memory and rows in the file in row order for saving and copying.
 */
#include "spreadsheet/xlsx/worksheet.h"

#include "spreadsheet/xlsx/chart.h"
#include "spreadsheet/xlsx/rowspill.h"
#include "spreadsheet/xlsx/workbook.h"

#include <QBuffer>
#include <QTextDocument>

#include <algorithm>
#include <climits>

namespace CvxXlsx {

namespace {

// Cells held in memory before rows move to the file: small enough that a huge table costs about
// what its file writer needs, large enough that chunks are read and written in big pieces.
constexpr int SpillCells = 1024;

// These types are stored as numbers through writeNumber as doubles; all others fall through to the
// string path.
bool isNumberType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Text beginning with a link scheme: ^([fh]tt?ps?://)|(mailto:)|(file://), checked by hand
// because every string a script writes passes here.
bool startsWithLinkScheme(const QString &text)
{
    // Past the end at() gives 0, so short texts fail the comparisons below without reading outside
    // the string.
    const auto at = [&text](int i) { return i < text.size() ? text.at(i).unicode() : 0; };
    // Every text written passes here: most are told apart by their first letter alone.
    if (at(0) != 'f' && at(0) != 'h' && at(0) != 'm')
        return false;
    if (text.startsWith(QLatin1String("mailto:")) || text.startsWith(QLatin1String("file://")))
        return true;
    if (at(0) == 'm')
        return false;
    int i = 1;
    if (at(i++) != 't')
        return false;
    if (at(i) == 't')
        ++i;
    if (at(i++) != 'p')
        return false;
    if (at(i) == 's')
        ++i;
    return text.midRef(i, 3) == QLatin1String("://");
}

} // namespace

// The spill limit starts at SpillCells and only grows from there.
Worksheet::Worksheet(Workbook *workbook, const QString &name)
    : m_workbook(workbook)
    , m_name(name)
    , m_spillLimit(SpillCells)
{
}

Worksheet::~Worksheet()
{
    // The charts are owned by the sheet as raw pointers and are freed here.
    qDeleteAll(m_charts);
}

bool Worksheet::isValidCell(int row, int column)
{
    return row >= 1 && row <= MaxRows && column >= 1 && column <= MaxColumns;
}

bool Worksheet::write(int row, int column, const QVariant &value, const Format &format)
{
    if (!isValidCell(row, column))
        return false;
    const int type = value.userType();
    // A null QString is still a string and writes empty text; every other null value writes a
    // blank cell.
    if (value.isNull() && type != QMetaType::QString)
        return writeBlank(row, column, format);
    if (type == QMetaType::Bool)
        return writeBool(row, column, value.toBool(), format);
    if (type == QMetaType::QDateTime || type == QMetaType::QDate)
        return writeDateTime(row, column, value.toDateTime(), format);
    if (type == QMetaType::QTime)
        return writeTime(row, column, value.toTime(), format);
    // Numbers are taken before the string conversion, so an int never becomes text.
    if (isNumberType(type))
        return writeNumber(row, column, value.toDouble(), format);
    if (!value.canConvert<QString>())
        return false;
    const QString text = value.toString();
    if (m_workbook->isStringsToNumbersEnabled()) {
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok)
            return writeNumber(row, column, number, format);
    }
    const ushort first = text.isEmpty() ? 0 : text.at(0).unicode();
    // A lone "=" stays text.
    if (first == '=' && text.size() > 1)
        return writeFormula(row, column, text.mid(1), format);
    // "{=SUM(A1:A3*B1:B3)}" becomes the array formula "SUM(A1:A3*B1:B3)"; the size test turns
    // "{=}" away.
    if (first == '{' && text.startsWith(QLatin1String("{=")) && text.endsWith(QLatin1Char('}'))
        && text.size() > 3)
        return writeFormula(row, column, text.mid(2, text.size() - 3), format, true);
    // Only a leading scheme makes a link: text that merely mentions "mailto:" stays text.
    if (m_workbook->isStringsToHyperlinksEnabled() && startsWithLinkScheme(text))
        return writeHyperlink(row, column, text, format);
    if (m_workbook->isHtmlToRichStringEnabled() && Qt::mightBeRichText(text))
        return writeRichHtml(row, column, text, format);
    return writeString(row, column, text, format);
}

// Without a valid format the cell keeps its existing format id, so writing a new value keeps a
// cell's formatting.
quint32 Worksheet::formatFor(int row, int column, const Format &format) const
{
    if (format.isValid())
        return m_workbook->formatId(format);
    const Cell *cell = cellAt(row, column);
    return cell ? cell->formatId : 0;
}

Worksheet::Row &Worksheet::rowForWrite(int row)
{
    // The remembered row is written through only when it lives in m_rows; a row served from the
    // file's cache is read-only.
    if (m_hotRow && m_hotRowInMemory && m_hotRowNumber == row)
        return const_cast<Row &>(*m_hotRow);
    if (m_spill && m_spill->covers(row)) {
        // Written out of order: the chunk comes back, and rows stay in memory longer from now on
        // so that such writes do not move the same rows to and fro.
        forgetHotRow();
        m_memoryCells += m_spill->take(row, m_rows);
        // The limit doubles, e.g. from 1024 to 2048, and stops at INT_MAX instead of overflowing.
        m_spillLimit = m_spillLimit > INT_MAX / 2 ? INT_MAX : m_spillLimit * 2;
    }
    // operator[] creates the row when it is absent.
    Row &cells = m_rows[row];
    // A table's rows are mostly alike: a new row starts with room for as many cells as the row
    // written last, up to a bound that keeps one wide row from widening every row after it.
    if (cells.isEmpty())
        cells.reserve(std::min(m_lastRowWidth, 64));
    m_hotRow = &cells;
    m_hotRowNumber = row;
    m_hotRowInMemory = true;
    return cells;
}

void Worksheet::spillRowsBelow(int row)
{
    // The cheap test comes first; the scan below runs only past the limit.
    if (m_memoryCells <= m_spillLimit)
        return;
    QVector<int> below;
    int cells = 0;
    // Only rows numbered below the one being written move, so every row left in memory is at or
    // after it, and the new chunk's range does not cover it.
    for (auto it = m_rows.constBegin(); it != m_rows.constEnd(); ++it) {
        if (it.key() < row) {
            below.append(it.key());
            cells += it->size();
        }
    }
    // Little to move (rows written upwards, or one huge row): wait for twice as many cells, so
    // the search stays rare.
    if (cells < m_memoryCells / 2) {
        m_spillLimit = m_spillLimit > INT_MAX / 2 ? INT_MAX : m_spillLimit * 2;
        return;
    }
    // put needs the row numbers in ascending order.
    std::sort(below.begin(), below.end());
    // The remembered row may point into rows that are about to leave m_rows.
    forgetHotRow();
    if (!m_spill)
        m_spill = std::make_unique<RowSpill>();
    if (m_spill->put(m_rows, below))
        m_memoryCells -= cells;
    else
        m_spillLimit = INT_MAX; // no room for the file: everything stays in memory, as it fits
}

// Const so that cellAt can call it. Reads every stored row back into m_rows, and the INT_MAX limit
// stops any later spilling.
void Worksheet::keepAllInMemory() const
{
    forgetHotRow();
    m_spillLimit = INT_MAX;
    if (!m_spill)
        return;
    m_spill->forEachRow([this](int row, const RowCells &cells) { m_memoryCells += keepRow(row, cells); });
    // A file that failed stays, so saving knows rows were lost.
    if (m_spill->isIntact())
        m_spill.reset();
}

// Merges the cells into any row already in memory; the count returned is the number of cells
// passed in.
int Worksheet::keepRow(int row, const RowCells &cells) const
{
    Row &kept = m_rows[row];
    kept.reserve(kept.size() + int(cells.size()));
    bool added = false;
    for (const auto &entry : cells)
        kept.at(entry.first, &added) = entry.second;
    return int(cells.size());
}

// For each stored row, first visits the memory rows numbered below it. Memory rows 1 and 50 with
// stored rows 10 to 20 are visited as 1, 10 to 20, then 50. False when the file failed, possibly
// after some rows were already visited.
bool Worksheet::forEachRow(const std::function<void(int row, const RowCells &cells)> &visit) const
{
    QVector<int> numbers = m_rows.keys().toVector();
    std::sort(numbers.begin(), numbers.end());
    int next = 0;
    const auto visitUpTo = [&](int limit) {
        for (; next < numbers.size() && numbers.at(next) < limit; ++next)
            visit(numbers.at(next), m_rows[numbers.at(next)].cells());
    };
    // Rows in memory never lie inside a stored chunk's range, so the two merge in order.
    if (m_spill && !m_spill->forEachRow([&](int row, const RowCells &cells) {
            visitUpTo(row);
            visit(row, cells);
        }))
        return false;
    // The memory rows after the last stored one.
    visitUpTo(INT_MAX);
    return true;
}

Cell &Worksheet::cellSlot(int row, int column)
{
    // Spilling runs before rowForWrite, so the row handed back is not moved out afterwards.
    spillRowsBelow(row);
    bool added = false;
    Row &cells = rowForWrite(row);
    Cell &cell = cells.at(column, &added);
    // Width of the row written last, used to size the next new row.
    m_lastRowWidth = cells.size();
    // New cells count toward the spill limit. Overwriting a rich string lowers the count;
    // writeRichHtml and putCell raise it again when the new cell is rich.
    if (added)
        ++m_memoryCells;
    else if (cell.type == Cell::RichString)
        --m_richStrings;
    return cell;
}

Cell &Worksheet::cellForWrite(int row, int column, const Format &format)
{
    // The format id is taken before the slot, because formatFor reads the old cell.
    const quint32 id = formatFor(row, column, format);
    // Any write clears the cell's link; writeHyperlink inserts its link only after writing.
    m_hyperlinks.remove(cellKey(row, column));
    Cell &cell = cellSlot(row, column);
    cell.formatId = id;
    // Clears the old value so nothing stale survives a change of type.
    cell.text = QString();
    cell.number = 0;
    extendDimension(row, column);
    return cell;
}

bool Worksheet::writeBlank(int row, int column, const Format &format)
{
    if (!isValidCell(row, column))
        return false;
    cellForWrite(row, column, format).type = Cell::Blank;
    return true;
}

bool Worksheet::writeString(int row, int column, const QString &value, const Format &format)
{
    if (!isValidCell(row, column))
        return false;
    Cell &cell = cellForWrite(row, column, format);
    cell.type = Cell::String;
    // Text beyond MaxStringLength is cut off.
    cell.text = value.size() > MaxStringLength ? value.left(MaxStringLength) : value;
    return true;
}

bool Worksheet::writeNumber(int row, int column, double value, const Format &format)
{
    if (!isValidCell(row, column))
        return false;
    Cell &cell = cellForWrite(row, column, format);
    cell.type = Cell::Number;
    cell.number = value;
    return true;
}

bool Worksheet::writeBool(int row, int column, bool value, const Format &format)
{
    if (!isValidCell(row, column))
        return false;
    Cell &cell = cellForWrite(row, column, format);
    cell.type = Cell::Boolean;
    // Booleans are kept as 1 or 0 in number; read turns any nonzero value into true.
    cell.number = value ? 1 : 0;
    return true;
}

bool Worksheet::writeFormula(int row, int column, const QString &formula, const Format &format, bool array)
{
    if (!isValidCell(row, column) || formula.isEmpty())
        return false;
    Cell &cell = cellForWrite(row, column, format);
    cell.type = array ? Cell::ArrayFormula : Cell::Formula;
    cell.text = formula;
    return true;
}

bool Worksheet::writeDateTime(int row, int column, const QDateTime &value, const Format &format)
{
    if (!isValidCell(row, column) || !value.isValid())
        return false;
    // An existing date or time format, given or already on the cell, is kept; otherwise the
    // workbook's default date format is added.
    Format dateFormat = format.isValid() ? format : cellFormat(row, column);
    if (!dateFormat.isDateTimeFormat())
        dateFormat.setNumberFormat(m_workbook->defaultDateFormat());
    // The format is now valid, so writeNumber stores it by id instead of keeping the cell's old
    // one.
    return writeNumber(row, column, m_workbook->toSerial(value), dateFormat);
}

bool Worksheet::writeTime(int row, int column, const QTime &value, const Format &format)
{
    if (!isValidCell(row, column) || !value.isValid())
        return false;
    Format timeFormat = format.isValid() ? format : cellFormat(row, column);
    if (!timeFormat.isDateTimeFormat())
        timeFormat.setNumberFormat(QStringLiteral("hh:mm:ss"));
    // A time is a fraction of a day without a date: 12:00 gives 0.5.
    return writeNumber(row, column, value.msecsSinceStartOfDay() / 86400000.0, timeFormat);
}

bool Worksheet::writeHyperlink(int row, int column, const QString &url, const Format &format)
{
    if (!isValidCell(row, column) || url.isEmpty())
        return false;
    Format linkFormat = format.isValid() ? format : cellFormat(row, column);
    // The blue underlined look is added only when neither the call nor the cell gives a format.
    if (linkFormat.isEmpty()) {
        linkFormat.setFontColor(QColor(Qt::blue));
        linkFormat.setFontUnderline(Format::FontUnderlineSingle);
    }
    if (!writeString(row, column, url, linkFormat))
        return false;
    // Inserted after writeString, whose cellForWrite removes any link on the cell.
    m_hyperlinks.insert(cellKey(row, column), url);
    return true;
}

bool Worksheet::writeRichHtml(int row, int column, const QString &html, const Format &format)
{
    if (!isValidCell(row, column))
        return false;
    Cell &cell = cellForWrite(row, column, format);
    cell.type = Cell::RichString;
    // Counts rich strings; cellSlot lowers the count when such a cell is overwritten.
    ++m_richStrings;
    cell.text = html;
    return true;
}

const Cell *Worksheet::cellAt(int row, int column) const
{
    const Row *cells = nullptr;
    // The remembered row may come from memory or from the file's cache; m_hotRowInMemory tells
    // rowForWrite which.
    if (m_hotRow && m_hotRowNumber == row) {
        cells = m_hotRow;
    } else {
        const auto rowIt = m_rows.constFind(row);
        if (rowIt != m_rows.constEnd()) {
            cells = &rowIt.value();
            m_hotRowInMemory = true;
        } else if (m_spill) {
            // The file's decoded chunk may change under the row used last.
            forgetHotRow();
            bool revisit = false;
            cells = m_spill->row(row, &revisit);
            // Reads that go back to rows read before are not a pass in row order: decoding chunks
            // again and again would cost more than the memory saved.
            if (revisit) {
                // Once every stored row has been merged into m_rows, the lookup is retried.
                keepAllInMemory();
                return cellAt(row, column);
            }
            m_hotRowInMemory = false;
        }
        m_hotRow = cells;
        m_hotRowNumber = row;
    }
    // Null both for a missing row and for a missing cell within the row.
    if (!cells)
        return nullptr;
    return cells->find(column);
}

Format Worksheet::cellFormat(int row, int column) const
{
    const Cell *cell = cellAt(row, column);
    return cell ? m_workbook->format(cell->formatId) : Format();
}

QString Worksheet::hyperlink(int row, int column) const
{
    return m_hyperlinks.value(cellKey(row, column));
}

QVariant Worksheet::read(int row, int column) const
{
    const Cell *cell = cellAt(row, column);
    if (!cell)
        return QVariant();
    switch (cell->type) {
    case Cell::Blank:
        return QVariant();
    case Cell::Number:
        // A number under a date format comes back as a QDateTime in the workbook's date system.
        if (m_workbook->isDateFormat(cell->formatId))
            return m_workbook->fromSerial(cell->number);
        return cell->number;
    case Cell::Boolean:
        return cell->number != 0;
    case Cell::Formula:
    case Cell::ArrayFormula:
        // Formulas come back with a leading "=", array formulas without their braces.
        return QString(QLatin1Char('=') + cell->text);
    case Cell::RichString: {
        // Rich text is returned as its plain text.
        QTextDocument document;
        document.setHtml(cell->text);
        return document.toPlainText();
    }
    case Cell::String:
        break;
    }
    return cell->text;
}

bool Worksheet::isMergeable(const CellRange &range) const
{
    // Merging needs at least two cells: 2 rows by 1 column passes, a single cell does not.
    if (!range.isValid() || (range.rowCount() < 2 && range.columnCount() < 2))
        return false;
    // Every cell of a merged range is stored (and written) with its format; beyond a full column's
    // worth a mistyped range would exhaust memory instead of merging anything useful.
    if (qint64(range.rowCount()) * range.columnCount() > MaxRows)
        return false;
    for (const CellRange &merged : qAsConst(m_merges)) {
        if (merged.intersects(range))
            return false;
    }
    return true;
}

// Records the range without touching any cell.
bool Worksheet::putMerge(const CellRange &range)
{
    if (!isMergeable(range))
        return false;
    m_merges.append(range);
    return true;
}

bool Worksheet::mergeCells(const CellRange &range, const Format &format)
{
    if (!isMergeable(range))
        return false;
    // Every cell of the range gets the format; cells that do not exist are created and counted
    // toward the spill limit.
    if (format.isValid()) {
        const quint32 id = m_workbook->formatId(format);
        for (int r = range.firstRow(); r <= range.lastRow(); ++r) {
            Row &row = rowForWrite(r);
            for (int c = range.firstColumn(); c <= range.lastColumn(); ++c) {
                bool added = false;
                row.at(c, &added).formatId = id;
                if (added)
                    ++m_memoryCells;
            }
        }
        // Both corners widen the used range.
        extendDimension(range.firstRow(), range.firstColumn());
        extendDimension(range.lastRow(), range.lastColumn());
    }
    m_merges.append(range);
    return true;
}

bool Worksheet::unmergeCells(const CellRange &range)
{
    // Only a range equal to a recorded merge is removed.
    return m_merges.removeOne(range);
}

// Each column is read, changed and stored again; absent columns start from the default info, and
// putColumnInfo drops columns that end at the default, so the map stays sparse.
bool Worksheet::changeColumns(int first, int last, const std::function<void(RowColumnInfo &)> &change)
{
    if (first < 1 || last > MaxColumns || first > last)
        return false;
    for (int c = first; c <= last; ++c) {
        RowColumnInfo info = m_columnInfo.value(c);
        change(info);
        putColumnInfo(c, info);
    }
    return true;
}

bool Worksheet::changeRows(int first, int last, const std::function<void(RowColumnInfo &)> &change)
{
    if (first < 1 || last > MaxRows || first > last)
        return false;
    for (int r = first; r <= last; ++r) {
        RowColumnInfo info = m_rowInfo.value(r);
        change(info);
        putRowInfo(r, info);
    }
    return true;
}

bool Worksheet::setColumnWidth(int first, int last, double width)
{
    // Column widths must lie between 0 and 255.
    if (width < 0 || width > 255)
        return false;
    return changeColumns(first, last, [width](RowColumnInfo &info) { info.size = width; });
}

bool Worksheet::setColumnFormat(int first, int last, const Format &format)
{
    const quint32 id = m_workbook->formatId(format);
    return changeColumns(first, last, [id](RowColumnInfo &info) { info.formatId = id; });
}

bool Worksheet::setColumnHidden(int first, int last, bool hidden)
{
    return changeColumns(first, last, [hidden](RowColumnInfo &info) { info.hidden = hidden; });
}

double Worksheet::columnWidth(int column) const
{
    const double width = m_columnInfo.value(column).size;
    // A negative stored size means no width was set.
    return width < 0 ? DefaultColumnWidth : width;
}

bool Worksheet::isColumnHidden(int column) const
{
    return m_columnInfo.value(column).hidden;
}

bool Worksheet::setRowHeight(int first, int last, double height)
{
    // Row heights must lie between 0 and 409.
    if (height < 0 || height > 409)
        return false;
    return changeRows(first, last, [height](RowColumnInfo &info) { info.size = height; });
}

bool Worksheet::setRowFormat(int first, int last, const Format &format)
{
    const quint32 id = m_workbook->formatId(format);
    return changeRows(first, last, [id](RowColumnInfo &info) { info.formatId = id; });
}

bool Worksheet::setRowHidden(int first, int last, bool hidden)
{
    return changeRows(first, last, [hidden](RowColumnInfo &info) { info.hidden = hidden; });
}

double Worksheet::rowHeight(int row) const
{
    const double height = m_rowInfo.value(row).size;
    return height < 0 ? DefaultRowHeight : height;
}

bool Worksheet::isRowHidden(int row) const
{
    return m_rowInfo.value(row).hidden;
}

bool Worksheet::groupRows(int first, int last, bool collapsed)
{
    const bool ok = changeRows(first, last, [collapsed](RowColumnInfo &info) {
        // Each call deepens the outline by one up to 7, so grouping the same rows twice gives
        // level 2.
        info.outlineLevel = quint8(std::min(info.outlineLevel + 1, 7));
        if (collapsed)
            info.hidden = true;
    });
    // Excel marks the row below a collapsed group; the button sits there.
    if (ok && collapsed && last < MaxRows)
        changeRows(last + 1, last + 1, [](RowColumnInfo &info) { info.collapsed = true; });
    return ok;
}

bool Worksheet::groupColumns(int first, int last, bool collapsed)
{
    const bool ok = changeColumns(first, last, [collapsed](RowColumnInfo &info) {
        info.outlineLevel = quint8(std::min(info.outlineLevel + 1, 7));
        if (collapsed)
            info.hidden = true;
    });
    // For columns the marked column is the one to the right of the group.
    if (ok && collapsed && last < MaxColumns)
        changeColumns(last + 1, last + 1, [](RowColumnInfo &info) { info.collapsed = true; });
    return ok;
}

void Worksheet::extendDimension(int row, int column)
{
    // Rows start at 1, so m_firstRow 0 means that nothing has been written yet.
    if (!m_firstRow) {
        m_firstRow = m_lastRow = row;
        m_firstColumn = m_lastColumn = column;
        return;
    }
    m_firstRow = std::min(m_firstRow, row);
    m_lastRow = std::max(m_lastRow, row);
    m_firstColumn = std::min(m_firstColumn, column);
    m_lastColumn = std::max(m_lastColumn, column);
}

CellRange Worksheet::dimension() const
{
    // An empty sheet gives an invalid range.
    if (!m_firstRow)
        return CellRange();
    return CellRange(m_firstRow, m_firstColumn, m_lastRow, m_lastColumn);
}

bool Worksheet::insertImage(int row, int column, const QImage &image)
{
    if (!isValidCell(row, column) || image.isNull())
        return false;
    SheetImage picture;
    picture.row = row;
    picture.column = column;
    picture.size = image.size();
    QBuffer buffer(&picture.png);
    buffer.open(QIODevice::WriteOnly);
    // The image is stored as PNG at once; if encoding fails nothing is added.
    if (!image.save(&buffer, "PNG"))
        return false;
    m_images.append(picture);
    return true;
}

Chart *Worksheet::insertChart(int row, int column, const QSize &size)
{
    if (!isValidCell(row, column) || size.width() <= 0 || size.height() <= 0)
        return nullptr;
    // The sheet owns the chart and deletes it in its destructor.
    auto *chart = new Chart(this, row, column, size);
    m_charts.append(chart);
    return chart;
}

void Worksheet::putCell(int row, int column, const Cell &cell)
{
    // Stores the cell as it is, without format lookup or removing a link; cellSlot lowers the rich
    // string count for an overwritten rich cell, and the lines below raise it for a new one.
    cellSlot(row, column) = cell;
    if (cell.type == Cell::RichString)
        ++m_richStrings;
    extendDimension(row, column);
}

void Worksheet::putHyperlink(int row, int column, const QString &url)
{
    m_hyperlinks.insert(cellKey(row, column), url);
}

void Worksheet::putRowInfo(int row, const RowColumnInfo &info)
{
    // Default info is not stored, keeping the map sparse.
    if (info.isDefault())
        m_rowInfo.remove(row);
    else
        m_rowInfo.insert(row, info);
}

void Worksheet::putColumnInfo(int column, const RowColumnInfo &info)
{
    if (info.isDefault())
        m_columnInfo.remove(column);
    else
        m_columnInfo.insert(column, info);
}

void Worksheet::copyFrom(const Worksheet &other)
{
    // The remembered row may point into m_rows, which is cleared next.
    forgetHotRow();
    m_rows.clear();
    m_spill.reset();
    m_memoryCells = 0;
    // Rows arrive in ascending order and go through spillRowsBelow, so copying a huge sheet spills
    // as writing it would.
    other.forEachRow([this](int row, const RowCells &cells) {
        spillRowsBelow(row);
        m_memoryCells += keepRow(row, cells);
    });
    m_richStrings = other.m_richStrings;
    m_hyperlinks = other.m_hyperlinks;
    m_rowInfo = other.m_rowInfo;
    m_columnInfo = other.m_columnInfo;
    m_merges = other.m_merges;
    m_images = other.m_images;
    m_view = other.m_view;
    // The copy does not inherit the source's selected state.
    m_view.selected = false;
    m_firstRow = other.m_firstRow;
    m_lastRow = other.m_lastRow;
    m_firstColumn = other.m_firstColumn;
    m_lastColumn = other.m_lastColumn;
    // Each chart is cloned for this sheet, and the clone is owned here.
    for (const Chart *chart : other.m_charts)
        m_charts.append(chart->cloneFor(this));
}

} // namespace CvxXlsx
