#ifndef QXDATASEG_H
#define QXDATASEG_H

#include "base/cvxglobal.h"

#include <QObject>
#include <QString>

// Accessors of the text slots that all running instances share: 1000 short shared slots, 20 message
// slots, one memory data value of up to six parts, four memory slots (slot 0 single, slots 1 to 3 of
// two or three parts, the third part of slot 2 private to each process), and the three-part package
// cache. Every instance addresses the same process-wide sections; values are stored as zero-terminated
// UTF-8, cut at a character boundary when longer than their slot or part, and a reader never sees a
// value half-written by another process.
class QxDataSeg final : public QObject
{
    Q_OBJECT
public:
    // Characters (UTF-16 code units) per part of a multi-part value.
    static constexpr int ChunkLength = 1022975;

    explicit QxDataSeg(QObject *parent = nullptr);

    // Indices outside the family's range: writes do nothing, reads yield "".
    void sharedSet(int index, const QString &str);
    QString sharedGet(int index) const;
    void setMemoryMessage(int index, const QString &str);
    QString getMemoryMessage(int index) const;
    void memorySet(int index, const QString &str);
    QString memoryGet(int index) const;
    void setMemoryData(const QString &res);
    QString getMemoryData() const;

    // The prepared package text: stored whole or not at all (false when empty or too long).
    bool setPackageCache(const QString &text);
    QString packageCache() const;
    // The same as its UTF-8 bytes, without decoding.
    QByteArray packageCacheBytes() const;
};

#endif // QXDATASEG_H
