/*
 * Builds and queries a rectangle of cells. The string constructor tries, in order, a single cell,
 * a pair of cells, whole columns and whole rows. If none of these matches, the range keeps its
 * default invalid corners. Validity requires both corners to be valid references with the first
 * not after the last, and toString relies on that check.
 */
#include "spreadsheet/xlsx/cellrange.h"

#include <QRegularExpression>
#include <QStringList>

namespace CvxXlsx {

CellRange::CellRange(int firstRow, int firstColumn, int lastRow, int lastColumn)
    : m_firstRow(firstRow)
    , m_firstColumn(firstColumn)
    , m_lastRow(lastRow)
    , m_lastColumn(lastColumn)
{
}

CellRange::CellRange(const CellReference &topLeft, const CellReference &bottomRight)
    : CellRange(topLeft.row(), topLeft.column(), bottomRight.row(), bottomRight.column())
{
}

CellRange::CellRange(const QString &range)
{
    const QStringList parts = range.trimmed().split(QLatin1Char(':'));
    // A single reference such as "B2" becomes rows 2..2 and columns 2..2. An empty string is also
    // one part, and CellReference rejects it.
    if (parts.size() == 1) {
        const CellReference cell(parts.first());
        if (cell.isValid())
            *this = CellRange(cell, cell);
        return;
    }
    // Text with more than one colon, such as "A1:B2:C3", stays invalid.
    if (parts.size() != 2)
        return;
    const CellReference first(parts.at(0));
    const CellReference last(parts.at(1));
    // Mixed text such as "A1:C" fails here and is then rejected by both patterns below.
    if (first.isValid() && last.isValid()) {
        *this = CellRange(first, last);
        return;
    }
    // Whole columns ("A:C") or whole rows ("2:5").
    static const QRegularExpression columns(QStringLiteral("^\\$?([A-Za-z]{1,3})$"));
    static const QRegularExpression rows(QStringLiteral("^\\$?([1-9][0-9]{0,6})$"));
    const auto c1 = columns.match(parts.at(0)), c2 = columns.match(parts.at(1));
    // For example, "A:C" or "$A:$C" becomes rows 1..MaxRows and columns 1..3. A column past XFD
    // maps to 0, which makes the range invalid.
    if (c1.hasMatch() && c2.hasMatch()) {
        *this = CellRange(1, CellReference::columnNumber(c1.captured(1)), MaxRows,
            CellReference::columnNumber(c2.captured(1)));
        return;
    }
    const auto r1 = rows.match(parts.at(0)), r2 = rows.match(parts.at(1));
    // "2:5" becomes rows 2..5 and columns 1..MaxColumns. The pattern allows up to seven digits, so
    // a row above MaxRows is stored but fails isValid.
    if (r1.hasMatch() && r2.hasMatch())
        *this = CellRange(r1.captured(1).toInt(), 1, r2.captured(1).toInt(), MaxColumns);
}

bool CellRange::isValid() const
{
    // Reversed text such as "C1:A1" is stored as given but reported invalid, and its counts are
    // then 0.
    return CellReference(m_firstRow, m_firstColumn).isValid()
        && CellReference(m_lastRow, m_lastColumn).isValid() && m_firstRow <= m_lastRow
        && m_firstColumn <= m_lastColumn;
}

bool CellRange::contains(int row, int column) const
{
    return row >= m_firstRow && row <= m_lastRow && column >= m_firstColumn && column <= m_lastColumn;
}

bool CellRange::intersects(const CellRange &other) const
{
    // The comparisons are inclusive, so ranges that share only an edge still intersect. Validity
    // is not checked here.
    return m_firstRow <= other.m_lastRow && other.m_firstRow <= m_lastRow
        && m_firstColumn <= other.m_lastColumn && other.m_firstColumn <= m_lastColumn;
}

QString CellRange::toString(bool rowAbsolute, bool columnAbsolute) const
{
    if (!isValid())
        return QString();
    const QString first = topLeft().toString(rowAbsolute, columnAbsolute);
    // A one-cell range prints as "B2" rather than "B2:B2". With both flags set, a larger one
    // prints as, for example, "$A$1:$C$4".
    if (m_firstRow == m_lastRow && m_firstColumn == m_lastColumn)
        return first;
    return first + QLatin1Char(':') + bottomRight().toString(rowAbsolute, columnAbsolute);
}

bool CellRange::operator==(const CellRange &other) const
{
    return m_firstRow == other.m_firstRow && m_firstColumn == other.m_firstColumn
        && m_lastRow == other.m_lastRow && m_lastColumn == other.m_lastColumn;
}

} // namespace CvxXlsx
