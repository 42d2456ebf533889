/*
 * Supplies the fuzz targets with their input as a QByteArray, as a file that readers taking a path
 * can open, and with one QCoreApplication made on first need.
 */
#include "fuzzinput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

namespace FuzzInput {

QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

QString file(const uint8_t *data, size_t size)
{
    // The process id keeps parallel fuzz processes apart; each call truncates and rewrites the
    // same file.
    static const QString path = QDir::temp().filePath(QStringLiteral("cvx-fuzz-input-%1").arg(getpid()));
    QFile out(path);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // Static, because QCoreApplication keeps argc and argv for its lifetime.
    static int argc = 1;
    static char name[] = "cvx-fuzz";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

} // namespace FuzzInput
