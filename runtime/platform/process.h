#ifndef PROCESS_H
#define PROCESS_H

#include <QByteArray>

namespace Process {
// The path of the running program, as the operating system knows it (before any Qt object exists).
QByteArray executablePath();
// Whether a process of that id still runs.
bool exists(qint64 pid);
// Returns the heap memory the process has freed to the system.
void trimMemory();
} // namespace Process

#endif // PROCESS_H
