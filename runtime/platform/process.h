#ifndef PROCESS_H
#define PROCESS_H

#include <QByteArray>

namespace Process {
// The path of the running program, as the operating system knows it (before any Qt object exists).
QByteArray executablePath();
} // namespace Process

#endif // PROCESS_H
