/*
 * Wraps Linux calls: readlink of /proc/self/exe, a signal-0 probe and glibc's malloc_trim.
 */
#include "platform/process.h"

#include <malloc.h>

#include <cerrno>
#include <climits>
#include <signal.h>
#include <unistd.h>

namespace Process {

QByteArray executablePath()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? QByteArray(buffer, static_cast<int>(length)) : QByteArray();
}

bool exists(qint64 pid)
{
    // Any error but ESRCH, such as EPERM for another user's process, still means it runs; pid zero
    // or below would name process groups.
    return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH);
}

void trimMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace Process
