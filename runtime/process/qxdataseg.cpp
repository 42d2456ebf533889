#include "process/qxdataseg.h"

#include "platform/process.h"
#include "platform/sharedsection.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t PartSize = 1022976;
constexpr int SectionCount = 20;
constexpr int PrivateSection = 11;
constexpr std::array<std::size_t, SectionCount> SectionSize
    = {PartSize, PartSize, PartSize, PartSize, PartSize, PartSize, PartSize, 4915200, PartSize, PartSize,
        PartSize, PartSize, 50000, 512000, PartSize, PartSize, PartSize, PartSize, PartSize, PartSize};

constexpr int SharedSlotSection = 12;
constexpr int SharedSlotSize = 50;
constexpr int SharedSlots = 1000;
constexpr int MessageSlotSection = 7;
constexpr int MessageSlotSize = 61440;
constexpr int MessageSlots = 20;
constexpr int MemorySlots = 4;

// Sections holding each multi-part value, in part order; -1 ends a list.
constexpr std::array<int, 6> DataParts = {5, 15, 16, 9, 8, 14};
constexpr std::array<std::array<int, 3>, MemorySlots> MemoryParts
    = {{{13, -1, -1}, {0, 6, -1}, {4, 3, 11}, {10, 2, 1}}};
constexpr std::array<int, 3> PackageParts = {17, 18, 19};

// One sequence counter per logical slot, in a control section of its own, so the slot layout stays
// exactly the table's. Even: stable; odd: a writer is at work (its process id in owner).
struct SlotLock
{
    std::atomic<quint32> seq;
    std::atomic<qint32> owner;
};
static_assert(std::atomic<quint32>::is_always_lock_free && std::atomic<qint32>::is_always_lock_free,
    "slot counters are shared between processes");

constexpr int SharedLock = 0;
constexpr int MessageLock = SharedLock + SharedSlots;
constexpr int DataLock = MessageLock + MessageSlots;
constexpr int MemoryLock = DataLock + 1;
constexpr int PackageLock = MemoryLock + MemorySlots;
constexpr int LockCount = PackageLock + 1;

struct FreeDeleter
{
    void operator()(char *p) const { std::free(p); }
};

// The process-wide view of all sections, opened together on first use so that they live as long as
// any process that uses the slots (as sections of a loaded library do).
class Sections
{
public:
    static Sections &instance()
    {
        static Sections sections;
        return sections;
    }

    char *section(int i) const { return m_data[size_t(i)]; }
    SlotLock &lock(int i) const { return m_locks[i]; }

private:
    Sections()
    {
        // The control section first: it outlives every data section of this process.
        m_control = open("ctl", sizeof(SlotLock) * LockCount);
        m_locks = reinterpret_cast<SlotLock *>(m_control);
        for (int i = 0; i < SectionCount; ++i) {
            m_data[size_t(i)] = i == PrivateSection
                ? privateMemory(SectionSize[size_t(i)])
                : open("s" + QByteArray::number(i), SectionSize[size_t(i)]);
        }
    }

    // Shared when the system allows it; otherwise the slots still work within this process.
    char *open(const QByteArray &name, std::size_t size)
    {
        auto section = std::make_unique<SharedSection>(name, size);
        if (!section->isValid())
            return privateMemory(size);
        char *data = section->data();
        m_shared.push_back(std::move(section));
        return data;
    }

    char *privateMemory(std::size_t size)
    {
        m_private.emplace_back(static_cast<char *>(std::calloc(size, 1)));
        if (!m_private.back())
            std::abort();
        return m_private.back().get();
    }

    std::vector<std::unique_ptr<SharedSection>> m_shared;
    std::vector<std::unique_ptr<char, FreeDeleter>> m_private;
    char *m_control = nullptr;
    SlotLock *m_locks = nullptr;
    std::array<char *, SectionCount> m_data = {};
};

// Waits while another writer holds the slot. A writer that died mid-write (or was stopped for
// seconds) must not block the slot for ever, so a long-stuck counter is taken over.
quint32 beginWrite(SlotLock &lock)
{
    // Asked once: every slot write would otherwise pay a system call for it.
    static const qint32 self = qint32(QCoreApplication::applicationPid());
    QElapsedTimer stuck;
    quint32 stuckAt = 0;
    for (int spins = 0;; ++spins) {
        quint32 seq = lock.seq.load(std::memory_order_acquire);
        if (!(seq & 1u)) {
            if (lock.seq.compare_exchange_weak(seq, seq + 1, std::memory_order_acq_rel)) {
                lock.owner.store(self, std::memory_order_relaxed);
                return seq + 1;
            }
            continue;
        }
        if (spins < 200)
            continue;
        if (!stuck.isValid() || seq != stuckAt) {
            stuck.start();
            stuckAt = seq;
        }
        const qint32 owner = lock.owner.load(std::memory_order_relaxed);
        const bool ownerGone = owner <= 0 || !Process::exists(owner);
        if ((stuck.elapsed() > 1000 && ownerGone) || stuck.elapsed() > 5000) {
            if (lock.seq.compare_exchange_strong(seq, seq + 2, std::memory_order_acq_rel)) {
                lock.owner.store(self, std::memory_order_relaxed);
                return seq + 2;
            }
            continue;
        }
        QThread::yieldCurrentThread();
    }
}

void endWrite(SlotLock &lock, quint32 seq)
{
    lock.owner.store(0, std::memory_order_relaxed);
    lock.seq.store(seq + 1, std::memory_order_release);
}

template<typename Write>
void writeLocked(int slot, Write write)
{
    SlotLock &lock = Sections::instance().lock(slot);
    const quint32 seq = beginWrite(lock);
    write();
    endWrite(lock, seq);
}

// Optimistic read: copy, then check no writer began meanwhile. When writers keep getting in the way
// the reader takes the writer's place for one copy, so it always finishes.
template<typename Read>
void readLocked(int slot, Read read)
{
    SlotLock &lock = Sections::instance().lock(slot);
    for (int attempt = 0; attempt < 64; ++attempt) {
        const quint32 seq = lock.seq.load(std::memory_order_acquire);
        if (seq & 1u)
            continue;
        read();
        std::atomic_thread_fence(std::memory_order_acquire);
        if (lock.seq.load(std::memory_order_relaxed) == seq)
            return;
    }
    const quint32 seq = beginWrite(lock);
    read();
    endWrite(lock, seq);
}

// Longest prefix of at most limit bytes that ends on a character boundary.
int utf8Prefix(const QByteArray &utf8, int limit)
{
    if (utf8.size() <= limit)
        return utf8.size();
    int cut = limit;
    while (cut > 0 && (uchar(utf8.at(cut)) & 0xC0) == 0x80)
        --cut;
    return cut;
}

// UTF-8 of no more of text than can fit in limit bytes (every code unit takes at least one byte), so
// a huge value bound for a small slot is not converted whole.
QByteArray utf8Head(const QStringRef &text, int limit)
{
    if (text.size() <= limit)
        return text.toUtf8();
    int units = limit;
    if (units > 0 && text.at(units - 1).isHighSurrogate())
        --units;
    return text.left(units).toUtf8();
}

// Stores text as zero-terminated UTF-8 in a slot of capacity bytes.
void putText(char *slot, std::size_t capacity, const QByteArray &utf8)
{
    const int length = utf8Prefix(utf8, int(capacity) - 1);
    std::memcpy(slot, utf8.constData(), size_t(length));
    slot[length] = '\0';
}

QByteArray getText(const char *slot, std::size_t capacity)
{
    return QByteArray(slot, int(strnlen(slot, capacity)));
}

// The chunks of a multi-part value, each at most ChunkLength characters; a chunk never ends between
// the two halves of a surrogate pair, which would turn the character into garbage on both sides.
QVector<QStringRef> chunksOf(const QString &text, int maxChunks)
{
    QVector<QStringRef> chunks;
    int pos = 0;
    while (pos < text.size() && chunks.size() < maxChunks) {
        int length = qMin(QxDataSeg::ChunkLength, text.size() - pos);
        if (pos + length < text.size() && text.at(pos + length - 1).isHighSurrogate()
            && text.at(pos + length).isLowSurrogate())
            --length;
        chunks.append(text.midRef(pos, length));
        pos += length;
    }
    return chunks;
}

// Converted before the slot is taken, so the other processes wait only for the copy.
QVector<QByteArray> partTexts(const QVector<QStringRef> &chunks)
{
    QVector<QByteArray> texts;
    for (const QStringRef &chunk : chunks)
        texts.append(utf8Head(chunk, int(PartSize) - 1));
    return texts;
}

template<std::size_t N>
void writeParts(const std::array<int, N> &parts, const QVector<QByteArray> &texts)
{
    for (int k = 0; k < texts.size(); ++k)
        putText(Sections::instance().section(parts[size_t(k)]), PartSize, texts.at(k));
}

template<std::size_t N>
QByteArray readParts(const std::array<int, N> &parts)
{
    QByteArray joined;
    for (int section : parts) {
        if (section < 0)
            break;
        joined += getText(Sections::instance().section(section), PartSize);
    }
    return joined;
}

int partCount(const std::array<int, 3> &parts)
{
    int n = 0;
    while (n < int(parts.size()) && parts[size_t(n)] >= 0)
        ++n;
    return n;
}

} // namespace

QxDataSeg::QxDataSeg(QObject *parent)
    : QObject(parent)
{
    Sections::instance();
}

void QxDataSeg::sharedSet(int index, const QString &str)
{
    if (index < 0 || index >= SharedSlots)
        return;
    const QByteArray utf8 = utf8Head(QStringRef(&str), SharedSlotSize - 1);
    char *slot = Sections::instance().section(SharedSlotSection) + index * SharedSlotSize;
    writeLocked(SharedLock + index, [&] { putText(slot, SharedSlotSize, utf8); });
}

QString QxDataSeg::sharedGet(int index) const
{
    if (index < 0 || index >= SharedSlots)
        return QString();
    const char *slot = Sections::instance().section(SharedSlotSection) + index * SharedSlotSize;
    char copy[SharedSlotSize];
    int length = 0;
    readLocked(SharedLock + index, [&] {
        length = int(strnlen(slot, SharedSlotSize));
        std::memcpy(copy, slot, size_t(length));
    });
    return QString::fromUtf8(copy, length);
}

void QxDataSeg::setMemoryMessage(int index, const QString &str)
{
    if (index < 0 || index >= MessageSlots)
        return;
    const QByteArray utf8 = utf8Head(QStringRef(&str), MessageSlotSize - 1);
    char *slot = Sections::instance().section(MessageSlotSection) + index * MessageSlotSize;
    writeLocked(MessageLock + index, [&] { putText(slot, MessageSlotSize, utf8); });
}

QString QxDataSeg::getMemoryMessage(int index) const
{
    if (index < 0 || index >= MessageSlots)
        return QString();
    const char *slot = Sections::instance().section(MessageSlotSection) + index * MessageSlotSize;
    QByteArray text;
    readLocked(MessageLock + index, [&] { text = getText(slot, MessageSlotSize); });
    return QString::fromUtf8(text);
}

void QxDataSeg::memorySet(int index, const QString &str)
{
    if (index < 0 || index >= MemorySlots)
        return;
    const std::array<int, 3> &parts = MemoryParts[size_t(index)];
    if (index == 0) {
        const QByteArray utf8 = utf8Head(QStringRef(&str), int(SectionSize[size_t(parts[0])]) - 1);
        char *slot = Sections::instance().section(parts[0]);
        writeLocked(MemoryLock, [&] { putText(slot, SectionSize[size_t(parts[0])], utf8); });
        return;
    }
    const QVector<QByteArray> texts = partTexts(chunksOf(str, partCount(parts)));
    if (texts.isEmpty())
        return;
    writeLocked(MemoryLock + index, [&] { writeParts(parts, texts); });
}

QString QxDataSeg::memoryGet(int index) const
{
    if (index < 0 || index >= MemorySlots)
        return QString();
    const std::array<int, 3> &parts = MemoryParts[size_t(index)];
    QByteArray text;
    if (index == 0) {
        const char *slot = Sections::instance().section(parts[0]);
        readLocked(MemoryLock, [&] { text = getText(slot, SectionSize[size_t(parts[0])]); });
    } else {
        readLocked(MemoryLock + index, [&] { text = readParts(parts); });
    }
    return QString::fromUtf8(text);
}

void QxDataSeg::setMemoryData(const QString &res)
{
    const QVector<QByteArray> texts = partTexts(chunksOf(res, int(DataParts.size())));
    if (texts.isEmpty())
        return;
    writeLocked(DataLock, [&] { writeParts(DataParts, texts); });
}

QString QxDataSeg::getMemoryData() const
{
    QByteArray text;
    readLocked(DataLock, [&] { text = readParts(DataParts); });
    return QString::fromUtf8(text);
}

bool QxDataSeg::setPackageCache(const QString &text)
{
    const int parts = int(PackageParts.size());
    const QVector<QStringRef> chunks = chunksOf(text, parts + 1);
    if (chunks.isEmpty() || chunks.size() > parts)
        return false;
    QVector<QByteArray> utf8;
    for (const QStringRef &chunk : chunks) {
        utf8.append(chunk.toUtf8());
        if (utf8.last().size() >= int(PartSize))
            return false;
    }
    // A cut package would be registered by later instances and refused; unreached parts are emptied.
    writeLocked(PackageLock, [&] {
        for (int k = 0; k < parts; ++k)
            putText(Sections::instance().section(PackageParts[size_t(k)]), PartSize,
                k < utf8.size() ? utf8.at(k) : QByteArray());
    });
    return true;
}

QString QxDataSeg::packageCache() const
{
    return QString::fromUtf8(packageCacheBytes());
}

QByteArray QxDataSeg::packageCacheBytes() const
{
    QByteArray text;
    readLocked(PackageLock, [&] { text = readParts(PackageParts); });
    return text;
}
