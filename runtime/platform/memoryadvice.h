#ifndef MEMORYADVICE_H
#define MEMORYADVICE_H

#include <QtGlobal>

namespace MemoryAdvice {

// Tells the system that the fresh, not yet written buffer [data, data + bytes) is about to be filled
// from start to end, so it may back it with large pages: filling a buffer of many megabytes then
// costs a few page faults instead of one for every 4 KiB. Buffers too small to hold a large page are
// left as they are; a system without the advice ignores it.
void expectLargeFill(void *data, qint64 bytes);

} // namespace MemoryAdvice

#endif // MEMORYADVICE_H
