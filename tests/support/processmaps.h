#ifndef PROCESSMAPS_H
#define PROCESSMAPS_H

#include <QFile>
#include <QStringList>

namespace cvxtest {

// The files mapped into this process whose paths hold text (libraries, by part of their name).
inline QStringList mappedFiles(const QString &text)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(slash));
        if (path.contains(text) && !found.contains(path))
            found << path;
    }
    return found;
}

} // namespace cvxtest

#endif // PROCESSMAPS_H
