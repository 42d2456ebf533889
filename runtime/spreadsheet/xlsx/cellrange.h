/*
 * Declares an inclusive, 1-based rectangle of cells. A default-constructed range has corners
 * (-1,-1) and (-2,-2), fails isValid, and reports counts of 0.
 */
#ifndef CVXXLSX_CELLRANGE_H
#define CVXXLSX_CELLRANGE_H

#include "base/cvxglobal.h"
#include "spreadsheet/xlsx/cellreference.h"

#include <QString>

namespace CvxXlsx {

// A rectangle of cells: "A1:C4", a single cell "B2", or whole columns "A:C" / rows "2:5".
class CellRange final
{
public:
    CellRange() = default;
    CellRange(int firstRow, int firstColumn, int lastRow, int lastColumn);
    CellRange(const CellReference &topLeft, const CellReference &bottomRight);
    explicit CellRange(const QString &range);

    int firstRow() const { return m_firstRow; }
    int firstColumn() const { return m_firstColumn; }
    int lastRow() const { return m_lastRow; }
    int lastColumn() const { return m_lastColumn; }
    // For example, rows 2 to 5 give 5 - 2 + 1 = 4.
    int rowCount() const { return isValid() ? m_lastRow - m_firstRow + 1 : 0; }
    int columnCount() const { return isValid() ? m_lastColumn - m_firstColumn + 1 : 0; }
    CellReference topLeft() const { return CellReference(m_firstRow, m_firstColumn); }
    CellReference bottomRight() const { return CellReference(m_lastRow, m_lastColumn); }

    bool isValid() const;
    bool contains(int row, int column) const;
    bool intersects(const CellRange &other) const;
    QString toString(bool rowAbsolute = false, bool columnAbsolute = false) const;

    bool operator==(const CellRange &other) const;
    bool operator!=(const CellRange &other) const { return !(*this == other); }

private:
    // These defaults fail both the corner check and the order check, so a range the parser does
    // not set is always invalid.
    int m_firstRow = -1;
    int m_firstColumn = -1;
    int m_lastRow = -2;
    int m_lastColumn = -2;
};

} // namespace CvxXlsx

#endif // CVXXLSX_CELLRANGE_H
