#ifndef CVXXLSX_WORKSHEET_H
#define CVXXLSX_WORKSHEET_H

#include "base/cvxglobal.h"
#include "spreadsheet/xlsx/cell.h"
#include "spreadsheet/xlsx/cellrange.h"
#include "spreadsheet/xlsx/format.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace CvxXlsx {

class Chart;
class RowSpill;
class Workbook;

// Size, format, visibility and outline of one row or column.
struct RowColumnInfo
{
    double size = -1; // height or width; negative: the default
    quint32 formatId = 0;
    bool hidden = false;
    quint8 outlineLevel = 0;
    bool collapsed = false;

    bool isDefault() const { return size < 0 && !formatId && !hidden && !outlineLevel && !collapsed; }
    bool operator==(const RowColumnInfo &o) const
    {
        return size == o.size && formatId == o.formatId && hidden == o.hidden
            && outlineLevel == o.outlineLevel && collapsed == o.collapsed;
    }
};

struct SheetImage
{
    int row = 0;
    int column = 0;
    QByteArray png; // the encoded picture: PNG, or JPEG or BMP as a loaded file held it
    QSize size;
    QPoint offset; // pixels from the top-left corner of the anchor cell
    QSize shown; // pixels on the sheet; empty: the picture's own size
};

// Switches of the sheet's window, with Excel's defaults.
struct SheetView
{
    bool windowProtected = false;
    bool formulasVisible = false;
    bool gridLinesVisible = true;
    bool rowColumnHeadersVisible = true;
    bool zerosVisible = true;
    bool rightToLeft = false;
    bool selected = false;
    bool rulerVisible = false;
    bool outlineSymbolsVisible = true;
    bool whiteSpaceVisible = true;
};

// One worksheet: cells kept in a hash map per row, everything else beside them. Once a sheet
// holds many cells, the rows below the one being written move to a temporary file (RowSpill), so
// a table filled row by row costs memory for its last rows only; rows written again or read out
// of order come back.
class Worksheet final
{
public:
    using Row = CellRow;

    static constexpr double DefaultColumnWidth = 8.43;
    static constexpr double DefaultRowHeight = 15.0;
    static constexpr int MaxStringLength = 32767;

    Worksheet(Workbook *workbook, const QString &name);
    ~Worksheet();
    Worksheet(const Worksheet &) = delete;
    Worksheet &operator=(const Worksheet &) = delete;

    Workbook *workbook() const { return m_workbook; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    // Writes value by its kind (see Workbook's switches). Without a format, the cell keeps the
    // format it had.
    bool write(int row, int column, const QVariant &value, const Format &format = Format());
    bool writeBlank(int row, int column, const Format &format = Format());
    bool writeString(int row, int column, const QString &value, const Format &format = Format());
    bool writeNumber(int row, int column, double value, const Format &format = Format());
    bool writeBool(int row, int column, bool value, const Format &format = Format());
    bool writeFormula(
        int row, int column, const QString &formula, const Format &format = Format(), bool array = false);
    bool writeDateTime(int row, int column, const QDateTime &value, const Format &format = Format());
    bool writeTime(int row, int column, const QTime &value, const Format &format = Format());
    bool writeHyperlink(int row, int column, const QString &url, const Format &format = Format());
    bool writeRichHtml(int row, int column, const QString &html, const Format &format = Format());

    QVariant read(int row, int column) const;
    const Cell *cellAt(int row, int column) const;
    Format cellFormat(int row, int column) const;
    QString hyperlink(int row, int column) const;

    bool mergeCells(const CellRange &range, const Format &format = Format());
    bool unmergeCells(const CellRange &range);
    const QList<CellRange> &mergedCells() const { return m_merges; }

    bool setColumnWidth(int first, int last, double width);
    bool setColumnFormat(int first, int last, const Format &format);
    bool setColumnHidden(int first, int last, bool hidden);
    double columnWidth(int column) const;
    bool isColumnHidden(int column) const;
    bool setRowHeight(int first, int last, double height);
    bool setRowFormat(int first, int last, const Format &format);
    bool setRowHidden(int first, int last, bool hidden);
    double rowHeight(int row) const;
    bool isRowHidden(int row) const;
    bool groupRows(int first, int last, bool collapsed = true);
    bool groupColumns(int first, int last, bool collapsed = true);

    // The used range; invalid when the sheet holds no cell.
    CellRange dimension() const;

    bool insertImage(int row, int column, const QImage &image);
    void putImage(const SheetImage &image) { m_images.append(image); }
    void putChart(Chart *chart) { m_charts.append(chart); }
    Chart *insertChart(int row, int column, const QSize &size);
    const QList<SheetImage> &images() const { return m_images; }
    const QList<Chart *> &charts() const { return m_charts; }

    SheetView &view() { return m_view; }
    const SheetView &view() const { return m_view; }

    // Every row that holds cells, in ascending order. False when rows kept in the temporary
    // file could not be read back (they are lost; nothing may be saved as if complete).
    bool forEachRow(const std::function<void(int row, const RowCells &cells)> &visit) const;
    // True once a rich string was written (they cannot be written row by row).
    bool hasRichStrings() const { return m_richStrings > 0; }

    // Direct access for the reader, writer and sheet copies.
    const QMap<int, RowColumnInfo> &rowInfo() const { return m_rowInfo; }
    const QMap<int, RowColumnInfo> &columnInfo() const { return m_columnInfo; }
    const QHash<qint64, QString> &hyperlinks() const { return m_hyperlinks; }
    void putCell(int row, int column, const Cell &cell);
    void putHyperlink(int row, int column, const QString &url);
    void putRowInfo(int row, const RowColumnInfo &info);
    void putColumnInfo(int column, const RowColumnInfo &info);
    // A merged range read from a file, taken under the rules of mergeCells.
    bool putMerge(const CellRange &range);
    void copyFrom(const Worksheet &other);

    static qint64 cellKey(int row, int column) { return (qint64(row) << 16) | column; }
    static bool isValidCell(int row, int column);

private:
    bool isMergeable(const CellRange &range) const;
    Cell &cellForWrite(int row, int column, const Format &format);
    Row &rowForWrite(int row);
    // The stored cell at row and column, made if missing, for its content to be replaced (the
    // counts of cells in memory and of rich strings are kept for what it held).
    Cell &cellSlot(int row, int column);
    void spillRowsBelow(int row);
    void keepAllInMemory() const;
    int keepRow(int row, const RowCells &cells) const;
    quint32 formatFor(int row, int column, const Format &format) const;
    bool changeColumns(int first, int last, const std::function<void(RowColumnInfo &)> &change);
    bool changeRows(int first, int last, const std::function<void(RowColumnInfo &)> &change);
    void extendDimension(int row, int column);

    Workbook *m_workbook;
    QString m_name;
    // Where cells live changes on reads too (out-of-order reads bring spilled rows back); what
    // the sheet holds does not.
    mutable QHash<int, Row> m_rows;
    mutable std::unique_ptr<RowSpill> m_spill;
    mutable int m_memoryCells = 0; // cells in m_rows
    mutable int m_spillLimit; // more cells than this in m_rows move rows to the file
    // The row used last: tables are written and read cell by cell along their rows, and each
    // cell would otherwise look its row up again, in memory and in the file's index. It points
    // into m_rows (writable) or into the file's decoded chunk, and is forgotten whenever rows move.
    mutable const Row *m_hotRow = nullptr;
    mutable int m_hotRowNumber = 0;
    mutable bool m_hotRowInMemory = false;
    int m_lastRowWidth = 0; // cells of the row written last
    void forgetHotRow() const { m_hotRow = nullptr; }
    int m_richStrings = 0;
    QHash<qint64, QString> m_hyperlinks;
    QMap<int, RowColumnInfo> m_rowInfo;
    QMap<int, RowColumnInfo> m_columnInfo;
    QList<CellRange> m_merges;
    QList<SheetImage> m_images;
    QList<Chart *> m_charts;
    SheetView m_view;
    int m_firstRow = 0;
    int m_lastRow = 0;
    int m_firstColumn = 0;
    int m_lastColumn = 0;
};

} // namespace CvxXlsx

#endif // CVXXLSX_WORKSHEET_H
