#ifndef SLOTFAMILY_H
#define SLOTFAMILY_H

#include "process/qxdataseg.h"

#include <QString>

// The four slot families by the names the tests and their peer use: "shared", "message", "memory"
// and "data" (its index is ignored). Unknown names write nothing and read "".
inline void writeSlot(QxDataSeg &seg, const QString &family, int index, const QString &text)
{
    if (family == QLatin1String("shared"))
        seg.sharedSet(index, text);
    else if (family == QLatin1String("message"))
        seg.setMemoryMessage(index, text);
    else if (family == QLatin1String("memory"))
        seg.memorySet(index, text);
    else if (family == QLatin1String("data"))
        seg.setMemoryData(text);
}

inline QString readSlot(QxDataSeg &seg, const QString &family, int index)
{
    if (family == QLatin1String("shared"))
        return seg.sharedGet(index);
    if (family == QLatin1String("message"))
        return seg.getMemoryMessage(index);
    if (family == QLatin1String("memory"))
        return seg.memoryGet(index);
    if (family == QLatin1String("data"))
        return seg.getMemoryData();
    return QString();
}

#endif // SLOTFAMILY_H
