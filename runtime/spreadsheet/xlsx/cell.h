#ifndef CVXXLSX_CELL_H
#define CVXXLSX_CELL_H

#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

namespace CvxXlsx {

// One stored cell. Kept small on purpose: large tables hold millions of these. The format is an
// index into the workbook's shared format table (0: no format).
struct Cell final
{
    enum Type : quint8 { Blank, Number, String, Boolean, Formula, ArrayFormula, RichString };

    QString text; // string, formula without "=", or the HTML of a rich string
    double number = 0; // number, boolean (0/1) or a formula's cached result
    quint32 formatId = 0;
    Type type = Blank;
};

// The cells of one row in column order, as a pass over a sheet hands them out.
using RowCells = std::vector<std::pair<int, Cell>>;

// The cells of one row held by a sheet, by column. Rows are written and read along their columns,
// so a vector kept in column order appends and finds cheaply, where a hash would allocate and free
// every cell on its own.
class CellRow final
{
public:
    using const_iterator = RowCells::const_iterator;

    int size() const { return int(m_cells.size()); }
    bool isEmpty() const { return m_cells.empty(); }
    void reserve(int count) { m_cells.reserve(size_t(count)); }
    const_iterator begin() const { return m_cells.begin(); }
    const_iterator end() const { return m_cells.end(); }
    const RowCells &cells() const { return m_cells; }

    const Cell *find(int column) const
    {
        const auto it = lowerBound(column);
        return it != m_cells.end() && it->first == column ? &it->second : nullptr;
    }
    // The cell at column, made blank if there was none; *added tells which.
    Cell &at(int column, bool *added)
    {
        // Most cells arrive to the right of the row's last one.
        if (m_cells.empty() || m_cells.back().first < column) {
            *added = true;
            m_cells.emplace_back(column, Cell());
            return m_cells.back().second;
        }
        auto it = lowerBound(column);
        *added = it == m_cells.end() || it->first != column;
        if (*added)
            it = m_cells.emplace(it, column, Cell());
        return it->second;
    }

private:
    static bool isBefore(const std::pair<int, Cell> &entry, int column) { return entry.first < column; }
    RowCells::iterator lowerBound(int column)
    {
        return std::lower_bound(m_cells.begin(), m_cells.end(), column, isBefore);
    }
    const_iterator lowerBound(int column) const
    {
        return std::lower_bound(m_cells.begin(), m_cells.end(), column, isBefore);
    }

    RowCells m_cells;
};

} // namespace CvxXlsx

#endif // CVXXLSX_CELL_H
