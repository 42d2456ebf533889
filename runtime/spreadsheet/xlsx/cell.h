#ifndef CVXXLSX_CELL_H
#define CVXXLSX_CELL_H

#include <QString>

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

} // namespace CvxXlsx

#endif // CVXXLSX_CELL_H
