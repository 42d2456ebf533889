#include "platform/memoryadvice.h"

#include <cstdint>
#include <sys/mman.h>

namespace MemoryAdvice {

void expectLargeFill(void *data, qint64 bytes)
{
#ifdef MADV_HUGEPAGE
    // Only whole large pages inside the buffer: the advice works on page-aligned ranges, and the
    // memory next to the buffer belongs to others.
    constexpr std::uintptr_t largePage = std::uintptr_t(2) << 20;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + largePage - 1) & ~(largePage - 1);
    const std::uintptr_t last = (start + std::uintptr_t(qMax<qint64>(bytes, 0))) & ~(largePage - 1);
    if (bytes > 0 && last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
    Q_UNUSED(data)
    Q_UNUSED(bytes)
#endif
}

} // namespace MemoryAdvice
