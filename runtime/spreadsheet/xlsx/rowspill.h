#ifndef CVXXLSX_ROWSPILL_H
#define CVXXLSX_ROWSPILL_H

#include "spreadsheet/xlsx/cell.h"

#include <QHash>
#include <QVector>

#include <functional>
#include <map>
#include <memory>

class QTemporaryFile;

namespace CvxXlsx {

// Rows of a large worksheet moved out of memory into a temporary file, so a table written or
// loaded row by row costs memory for its last rows only. Rows are kept in chunks; the row ranges
// of chunks never overlap, and no row outside the file lies inside a chunk's range (the owner
// takes a chunk back before it writes into its range).
class RowSpill final
{
public:
    using Row = CellRow;
    using Rows = QHash<int, Row>;

    RowSpill();
    ~RowSpill();
    RowSpill(const RowSpill &) = delete;
    RowSpill &operator=(const RowSpill &) = delete;

    bool isEmpty() const { return m_chunks.empty(); }
    // False once the file failed; the rows in it are then lost and saving must not pretend.
    bool isIntact() const { return m_intact; }
    int cellCount() const { return m_cells; }

    // Moves the rows numbered in sortedRows (ascending, all in rows, none inside a chunk's range)
    // from rows into the file. False (rows untouched) when the file cannot be written.
    bool put(Rows &rows, const QVector<int> &sortedRows);
    // True when row lies inside the range of a chunk.
    bool covers(int row) const;
    // Moves the chunk whose range holds row back into rows; the number of cells moved.
    int take(int row, Rows &rows);
    // The row as stored, or null. Decodes its chunk into a one-chunk cache; the pointer stays
    // valid until the next call. Sets *revisit when the chunk had been decoded before and left
    // the cache since (the caller's reads are not in row order).
    const Row *row(int row, bool *revisit = nullptr) const;
    // Every stored row in ascending order, chunk by chunk; false when the file failed.
    bool forEachRow(const std::function<void(int, const RowCells &)> &visit) const;

private:
    struct Chunk
    {
        int firstRow = 0;
        qint64 offset = 0;
        qint64 size = 0;
        int cells = 0;
        mutable bool decoded = false;
    };
    bool decode(const Chunk &chunk, const std::function<void(int, RowCells &)> &visit) const;
    bool decode(const Chunk &chunk, Rows &rows) const;
    std::map<int, Chunk>::const_iterator chunkOf(int row) const;

    std::unique_ptr<QTemporaryFile> m_file;
    std::map<int, Chunk> m_chunks; // by last row
    qint64 m_end = 0;
    int m_cells = 0;
    mutable bool m_intact = true;
    mutable int m_cachedChunk = 0; // last row of the cached chunk; 0: none
    mutable Rows m_cache;
};

} // namespace CvxXlsx

#endif // CVXXLSX_ROWSPILL_H
