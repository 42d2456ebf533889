#include "platform/namedmutex.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A mutex is a datagram socket bound to an abstract address derived from the name and the user:
// binding is atomic (one creator wins), the kernel drops the address when the socket closes or its
// process dies, and connecting to the address tells whether it is bound without touching the holder.

namespace {

socklen_t addressOf(const QString &name, sockaddr_un *address)
{
    // Short printable names stay readable in /proc/net/unix; others (long, or holding NUL) are
    // hashed, under a different prefix so the two forms never meet.
    const QByteArray utf8 = name.toUtf8();
    QByteArray path = "corvanix-mutex/" + QByteArray::number(uint(getuid()));
    if (utf8.size() <= 64 && !utf8.contains('\0'))
        path += "/n/" + utf8;
    else
        path += "/h/" + QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex();

    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    // Abstract namespace: leading zero byte, no file system entry.
    std::memcpy(address->sun_path + 1, path.constData(), size_t(path.size()));
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(path.size()));
}

} // namespace

std::unique_ptr<NamedMutex> NamedMutex::create(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    sockaddr_un address;
    const socklen_t length = addressOf(name, &address);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<NamedMutex>(new NamedMutex(fd));
}

bool NamedMutex::exists(const QString &name)
{
    if (name.isEmpty())
        return false;
    sockaddr_un address;
    const socklen_t length = addressOf(name, &address);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool bound = ::connect(fd, reinterpret_cast<sockaddr *>(&address), length) == 0;
    close(fd);
    return bound;
}

NamedMutex::~NamedMutex()
{
    close(m_fd);
}
