/*
 * Spills rows of cells out of memory into a temporary file and reads them back. put() encodes runs
 * of ascending rows into chunks. Each chunk is indexed in m_chunks by its last row, with its first
 * row, offset, byte size and cell count, and chunk ranges never overlap. row() reads through a
 * one-chunk cache, take() moves a chunk's rows back into a row map and forgets the chunk, and
 * forEachRow() visits all chunks in row order. A failed read or a malformed chunk clears m_intact,
 * after which put() refuses and every decode fails.
 */
#include "spreadsheet/xlsx/rowspill.h"

#include <QDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>

namespace CvxXlsx {

namespace {

// A row: row number and cell count; a cell: column, type, format id, number, text length and the
// text's UTF-16 code units. Native byte order: the file never leaves the process.
constexpr int RowHeader = 2 * sizeof(qint32);
// With these field sizes a cell holding "ab" takes 21 + 4 bytes, and a row of that one cell takes
// 8 + 25 = 33. Fields are packed with no padding.
constexpr int CellHeader
    = sizeof(qint32) + sizeof(quint8) + sizeof(quint32) + sizeof(double) + sizeof(qint32);

// Copies byte-wise because fields sit at unaligned offsets after the one-byte type.
template<typename T>
char *store(char *out, T value)
{
    std::memcpy(out, &value, sizeof value);
    return out + sizeof value;
}

// Bounds-checked reader over one chunk; a read that would pass the end returns false and moves
// nothing.
class Decoder
{
public:
    Decoder(const char *data, qint64 size)
        : m_data(data)
        , m_left(size)
    {
    }
    template<typename T>
    bool get(T *value)
    {
        if (m_left < qint64(sizeof(T)))
            return false;
        std::memcpy(value, m_data, sizeof(T));
        m_data += sizeof(T);
        m_left -= qint64(sizeof(T));
        return true;
    }
    bool text(int length, QString *text)
    {
        // Computed in 64 bits so a huge length cannot overflow before the size check.
        const qint64 bytes = qint64(length) * 2;
        if (length < 0 || m_left < bytes)
            return false;
        *text = QString(reinterpret_cast<const QChar *>(m_data), length);
        m_data += bytes;
        m_left -= bytes;
        return true;
    }
    bool atEnd() const { return m_left == 0; }

private:
    const char *m_data;
    qint64 m_left;
};

} // namespace

RowSpill::RowSpill() = default;
RowSpill::~RowSpill() = default;

std::map<int, RowSpill::Chunk>::const_iterator RowSpill::chunkOf(int row) const
{
    // Chunks are keyed by last row, so lower_bound finds the first chunk ending at or after row,
    // and that chunk holds row only if it starts at or before it. With chunks 10..20 and 30..40,
    // row 25 finds the second chunk and is rejected.
    const auto it = m_chunks.lower_bound(row);
    return it != m_chunks.end() && it->second.firstRow <= row ? it : m_chunks.end();
}

// A row inside a chunk's range counts as covered even if that row had no data when stored.
bool RowSpill::covers(int row) const
{
    return chunkOf(row) != m_chunks.end();
}

// sortedRows must be ascending. Rows absent from rows are skipped, and an empty list or a damaged
// spill stores nothing.
bool RowSpill::put(Rows &rows, const QVector<int> &sortedRows)
{
    if (!m_intact || sortedRows.isEmpty())
        return false;
    if (!m_file) {
        m_file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QLatin1String("/cvx-rows-XXXXXX"));
        if (!m_file->open()) {
            m_file.reset();
            return false;
        }
    }
    std::vector<int> added;
    QByteArray buffer;
    int groupFirst = 0;
    int groupLast = 0;
    int groupCells = 0;
    // Appends the pending group at m_end as one chunk keyed by its last row.
    const auto flush = [&]() -> bool {
        if (buffer.isEmpty())
            return true;
        if (!m_file->seek(m_end) || m_file->write(buffer) != buffer.size())
            return false;
        Chunk chunk;
        chunk.firstRow = groupFirst;
        chunk.offset = m_end;
        chunk.size = buffer.size();
        chunk.cells = groupCells;
        m_chunks.emplace(groupLast, chunk);
        added.push_back(groupLast);
        m_end += buffer.size();
        buffer.clear();
        groupCells = 0;
        return true;
    };
    bool ok = true;
    for (int r : sortedRows) {
        if (!buffer.isEmpty()) {
            // A chunk already stored between the group and this row closes the group: ranges of
            // chunks must not overlap.
            const auto next = m_chunks.lower_bound(groupLast);
            // Example: with a stored chunk 15..18, putting 10, 12 and 20 writes 10..12 as one
            // chunk and starts 20 anew.
            if (next != m_chunks.end() && next->second.firstRow < r && !(ok = flush()))
                break;
        }
        const auto found = rows.constFind(r);
        if (found == rows.constEnd())
            continue;
        const Row &row = found.value();
        if (buffer.isEmpty())
            groupFirst = r;
        groupLast = r;
        // Sized once, then filled: rows pass here by the million.
        int bytes = RowHeader;
        for (const auto &entry : row)
            bytes += CellHeader + entry.second.text.size() * 2;
        const int at = buffer.size();
        buffer.resize(at + bytes);
        char *out = buffer.data() + at;
        out = store<qint32>(out, r);
        out = store<qint32>(out, row.size());
        for (const auto &entry : row) {
            const Cell &cell = entry.second;
            out = store<qint32>(out, entry.first);
            out = store<quint8>(out, cell.type);
            out = store<quint32>(out, cell.formatId);
            out = store<double>(out, cell.number);
            out = store<qint32>(out, cell.text.size());
            std::memcpy(out, cell.text.constData(), size_t(cell.text.size()) * 2);
            out += cell.text.size() * 2;
        }
        groupCells += row.size();
    }
    if (ok)
        ok = flush();
    // Bytes already written stay in the file unreferenced, since m_end has moved past them.
    if (!ok) {
        // Nothing moves: the rows stay where they were, the chunks written by this call are
        // forgotten.
        for (int last : added)
            m_chunks.erase(last);
        return false;
    }
    // Rows leave the map only after every chunk has been written.
    for (int r : sortedRows) {
        const auto found = rows.find(r);
        if (found == rows.end())
            continue;
        m_cells += found->size();
        rows.erase(found);
    }
    return true;
}

bool RowSpill::decode(const Chunk &chunk, Rows &rows) const
{
    return decode(chunk, [&rows](int r, RowCells &cells) {
        Row &row = rows[r];
        // Each decoded cell is moved into the row under its column.
        row.reserve(row.size() + int(cells.size()));
        bool added = false;
        for (auto &entry : cells)
            row.at(entry.first, &added) = std::move(entry.second);
    });
}

bool RowSpill::decode(const Chunk &chunk, const std::function<void(int, RowCells &)> &visit) const
{
    QByteArray data;
    if (m_intact && m_file->seek(chunk.offset))
        data = m_file->read(chunk.size);
    // A failed seek or a short read marks the whole spill as damaged.
    if (data.size() != chunk.size) {
        m_intact = false;
        return false;
    }
    Decoder in(data.constData(), data.size());
    RowCells cells;
    while (!in.atEnd()) {
        qint32 r = 0;
        qint32 count = 0;
        if (!in.get(&r) || !in.get(&count) || count < 0) {
            m_intact = false;
            return false;
        }
        cells.clear();
        for (qint32 i = 0; i < count; ++i) {
            qint32 column = 0;
            quint8 type = 0;
            qint32 length = 0;
            Cell cell;
            if (!in.get(&column) || !in.get(&type) || !in.get(&cell.formatId) || !in.get(&cell.number)
                || !in.get(&length) || !in.text(length, &cell.text)) {
                m_intact = false;
                return false;
            }
            cell.type = Cell::Type(type);
            cells.emplace_back(column, std::move(cell));
        }
        // Cells reach visit sorted by column, whatever their stored order.
        std::sort(cells.begin(), cells.end(),
            [](const std::pair<int, Cell> &a, const std::pair<int, Cell> &b) { return a.first < b.first; });
        visit(r, cells);
    }
    return true;
}

int RowSpill::take(int row, Rows &rows)
{
    const auto it = chunkOf(row);
    if (it == m_chunks.end())
        return 0;
    const int cells = it->second.cells;
    // Drops the cache when it holds this chunk, so row() cannot return cells that have moved back
    // into rows.
    if (m_cachedChunk == it->first) {
        m_cache.clear();
        m_cachedChunk = 0;
    }
    decode(it->second, rows);
    m_cells -= cells;
    m_chunks.erase(it);
    return cells;
}

const RowSpill::Row *RowSpill::row(int row, bool *revisit) const
{
    const auto it = chunkOf(row);
    if (it == m_chunks.end())
        return nullptr;
    // Decodes only on a chunk change; revisit reports that a chunk decoded earlier is being read
    // again.
    if (m_cachedChunk != it->first) {
        if (revisit && it->second.decoded)
            *revisit = true;
        m_cache.clear();
        m_cachedChunk = 0;
        if (!decode(it->second, m_cache)) {
            m_cache.clear();
            return nullptr;
        }
        it->second.decoded = true;
        m_cachedChunk = it->first;
    }
    // The pointer stays valid until the cache is replaced by row() for another chunk or cleared by
    // take().
    const auto found = m_cache.constFind(row);
    return found == m_cache.constEnd() ? nullptr : &found.value();
}

bool RowSpill::forEachRow(const std::function<void(int, const RowCells &)> &visit) const
{
    for (const auto &entry : m_chunks) {
        // Rows are stored in ascending order within a chunk.
        if (!decode(entry.second, [&visit](int r, RowCells &cells) { visit(r, cells); }))
            return false;
    }
    // Also false when an earlier call had already damaged the spill.
    return m_intact;
}

} // namespace CvxXlsx
