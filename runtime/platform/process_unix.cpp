#include "platform/process.h"

#include <climits>
#include <unistd.h>

namespace Process {

QByteArray executablePath()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? QByteArray(buffer, static_cast<int>(length)) : QByteArray();
}

} // namespace Process
