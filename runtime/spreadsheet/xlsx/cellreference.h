#ifndef CVXXLSX_CELLREFERENCE_H
#define CVXXLSX_CELLREFERENCE_H

#include "base/cvxglobal.h"

#include <QString>

namespace CvxXlsx {

// Largest sheet Excel opens: rows and columns beyond these are refused everywhere.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

// One cell in A1 notation; rows and columns are 1-based.
class CellReference final
{
public:
    CellReference() = default;
    CellReference(int row, int column);
    explicit CellReference(const QString &cell);

    int row() const { return m_row; }
    int column() const { return m_column; }
    bool isValid() const;
    QString toString(bool rowAbsolute = false, bool columnAbsolute = false) const;

    // "A" for 1, "XFD" for 16384; empty when out of range.
    static QString columnName(int column);
    // 1 for "A"; 0 when the text is not a column name in range.
    static int columnNumber(const QString &name);

private:
    int m_row = -1;
    int m_column = -1;
};

} // namespace CvxXlsx

#endif // CVXXLSX_CELLREFERENCE_H
