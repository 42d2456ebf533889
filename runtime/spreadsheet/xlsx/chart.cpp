/*
 * Builds chart series and copies charts. addSeries turns a cell range into absolute,
 * sheet-qualified references and appends them as series. cloneFor copies every setting into a new
 * chart bound to another sheet.
 */
#include "spreadsheet/xlsx/chart.h"

#include "spreadsheet/xlsx/worksheet.h"

#include <QRegularExpression>

namespace CvxXlsx {

namespace {

QString sheetPrefix(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.]*$"));
    // A name made of letters, digits, underscores and dots that does not start with a digit is
    // left bare. Any other name is quoted with inner quotes doubled, so "Sheet 1" becomes "'Sheet
    // 1'!".
    if (plain.match(name).hasMatch())
        return name + QLatin1Char('!');
    QString quoted = name;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1String("'!");
}

} // namespace

Chart::Chart(Worksheet *sheet, int row, int column, const QSize &size)
    : m_sheet(sheet)
    , m_row(row)
    , m_column(column)
    , m_size(size)
{
}

void Chart::addSeries(const CellRange &range, const Worksheet *sheet)
{
    if (!range.isValid())
        return;
    if (!sheet)
        sheet = m_sheet;
    // When sheet is null the chart's own sheet is used, so m_sheet must not be null in that case.
    const QString prefix = sheetPrefix(sheet->name());
    auto ref = [&prefix](int r1, int c1, int r2, int c2) {
        return prefix + CellRange(r1, c1, r2, c2).toString(true, true);
    };
    if (range.rowCount() == 1 || range.columnCount() == 1) {
        // A single row or column gives one series with values only and no categories.
        m_series.append({QString(), prefix + range.toString(true, true), QString()});
        return;
    }
    // Square ranges are split by column. For example, A1:C4 (4 rows, 3 columns) takes $A$1:$A$4 as
    // categories and adds two series, $B$1:$B$4 and $C$1:$C$4.
    if (range.rowCount() >= range.columnCount()) {
        const QString categories
            = ref(range.firstRow(), range.firstColumn(), range.lastRow(), range.firstColumn());
        for (int c = range.firstColumn() + 1; c <= range.lastColumn(); ++c)
            m_series.append({categories, ref(range.firstRow(), c, range.lastRow(), c), QString()});
    } else {
        const QString categories
            = ref(range.firstRow(), range.firstColumn(), range.firstRow(), range.lastColumn());
        for (int r = range.firstRow() + 1; r <= range.lastRow(); ++r)
            m_series.append({categories, ref(r, range.firstColumn(), r, range.lastColumn()), QString()});
    }
}

Chart *Chart::cloneFor(Worksheet *sheet) const
{
    // The copy is created without a QObject parent, so the caller owns it.
    auto *copy = new Chart(sheet, m_row, m_column, m_size);
    copy->m_type = m_type;
    copy->m_style = m_style;
    copy->m_series = m_series;
    copy->m_title = m_title;
    copy->m_offset = m_offset;
    copy->m_horizontal = m_horizontal;
    copy->m_grouping = m_grouping;
    return copy;
}

} // namespace CvxXlsx
