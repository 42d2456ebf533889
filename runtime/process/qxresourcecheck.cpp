#include "process/qxresourcecheck.h"

#include <QBitArray>
#include <QVector>

namespace {

constexpr quint16 directoryFlag = 0x02;
constexpr quint16 compressedFlag = 0x01;
constexpr quint16 zstdFlag = 0x04;
// Larger unpacked members than this are damage; Qt would try to allocate them.
constexpr quint32 maxUnpackedSize = 512u * 1024 * 1024;

class Reader
{
public:
    explicit Reader(const QByteArray &data)
        : m_data(reinterpret_cast<const uchar *>(data.constData()))
        , m_size(quint64(data.size()))
    {
    }
    bool has(quint64 offset, quint64 length) const { return offset <= m_size && length <= m_size - offset; }
    quint16 u16(quint64 offset) const { return quint16(m_data[offset] << 8 | m_data[offset + 1]); }
    quint32 u32(quint64 offset) const
    {
        return quint32(m_data[offset]) << 24 | quint32(m_data[offset + 1]) << 16
            | quint32(m_data[offset + 2]) << 8 | quint32(m_data[offset + 3]);
    }
    quint64 size() const { return m_size; }

private:
    const uchar *m_data;
    quint64 m_size;
};

} // namespace

namespace QxResourceCheck {

bool isValid(const QByteArray &resource)
{
    const Reader in(resource);
    if (!in.has(0, 20) || resource.left(4) != "qres")
        return false;
    const quint32 version = in.u32(4);
    if (version < 1 || version > 3)
        return false;
    if (version >= 3 && !in.has(0, 24))
        return false;
    const quint64 tree = in.u32(8);
    const quint64 data = in.u32(12);
    const quint64 names = in.u32(16);
    const quint64 nodeSize = version >= 2 ? 22 : 14;

    // A name must be one path segment: Qt joins names with '/' and cleans the path before each
    // lookup, so an empty name, "." or ".." names a directory above itself and a directory walk
    // never ends; a '/' would make one name several segments.
    auto nameIsSegment = [&](quint32 offset) {
        const quint64 at = names + offset;
        if (!in.has(at, 6))
            return false;
        const quint64 length = in.u16(at);
        if (length == 0 || !in.has(at + 6, length * 2))
            return false;
        bool allDots = length <= 2;
        for (quint64 i = 0; i < length; ++i) {
            const quint16 c = in.u16(at + 6 + i * 2);
            if (c == '/' || c == 0)
                return false;
            allDots = allDots && c == '.';
        }
        return !allDots;
    };
    auto nodeIsInside = [&](quint64 index) { return in.has(tree, (index + 1) * nodeSize); };

    // The root is node 0, a directory; every node is checked once, children after their parent,
    // and no node is the child of two directories (a shared subtree is walked once per parent).
    if (!nodeIsInside(0) || !(in.u16(tree + 4) & directoryFlag))
        return false;
    const quint64 maxNodes = (in.size() - tree) / nodeSize;
    QBitArray reached {int(maxNodes)};
    reached.setBit(0);
    QVector<quint64> pending {0};
    quint64 queued = 1;
    while (!pending.isEmpty()) {
        const quint64 index = pending.takeLast();
        const quint64 node = tree + index * nodeSize;
        if (!nodeIsInside(index))
            return false;
        const quint16 flags = in.u16(node + 4);
        if (index != 0 && !nameIsSegment(in.u32(node)))
            return false;
        if (flags & directoryFlag) {
            const quint64 count = in.u32(node + 6);
            const quint64 first = in.u32(node + 10);
            if (count == 0)
                continue;
            queued += count;
            if (first <= index || queued > maxNodes || !nodeIsInside(first + count - 1))
                return false;
            for (quint64 child = first; child < first + count; ++child) {
                if (reached.testBit(int(child)))
                    return false;
                reached.setBit(int(child));
                pending.append(child);
            }
            continue;
        }
        const quint64 at = data + in.u32(node + 10);
        if (!in.has(at, 4))
            return false;
        const quint32 length = in.u32(at);
        if (!in.has(at + 4, length))
            return false;
        // Qt 5 reads no zstd-compressed members.
        if (flags & zstdFlag)
            return false;
        if ((flags & compressedFlag) && (length < 4 || in.u32(at + 4) > maxUnpackedSize))
            return false;
    }
    return true;
}

} // namespace QxResourceCheck
