#include "platform/namedmutex.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A mutex is an open-file-description lock on a file in a folder only this user can enter: the
// lock is atomic (one creator wins), the kernel drops it when the handle closes or its process
// dies, and no other user can take or even see a name, unlike an abstract socket address.

namespace {

// The folder exists, is a real folder of this user and no one else can enter it.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat info;
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return false;
    if ((info.st_mode & 077) != 0 && chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

bool makePrivateFolder(const QByteArray &path)
{
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(path);
}

QByteArray mutexFolder()
{
    static const QByteArray folder = []() -> QByteArray {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty() && isPrivateFolder(runtime)) {
            const QByteArray path = runtime + "/corvanix-mutex";
            if (makePrivateFolder(path))
                return path;
        }
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (!cache.isEmpty() && QDir().mkpath(cache)) {
            const QByteArray path = QFile::encodeName(cache) + "/corvanix-mutex";
            if (makePrivateFolder(path))
                return path;
        }
        // Users without a writable home: a folder of their own in /tmp, refused when another
        // user made it first.
        const QByteArray path = "/tmp/corvanix-mutex-" + QByteArray::number(uint(geteuid()));
        return makePrivateFolder(path) ? path : QByteArray();
    }();
    return folder;
}

QByteArray pathOf(const QString &name)
{
    const QByteArray folder = mutexFolder();
    if (folder.isEmpty())
        return QByteArray();
    // Short plain names stay readable; others (long, path characters, NUL) are hashed, under a
    // different prefix so the two forms never meet.
    const QByteArray utf8 = name.toUtf8();
    bool plain = utf8.size() <= 64 && !utf8.startsWith('.');
    for (const char c : utf8) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_' || c == '.';
        plain = plain && allowed;
    }
    if (plain)
        return folder + "/n-" + utf8;
    return folder + "/h-" + QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex();
}

struct flock wholeFile(short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

} // namespace

std::unique_ptr<NamedMutex> NamedMutex::create(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    const QByteArray path = pathOf(name);
    if (path.isEmpty())
        return nullptr;
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    struct flock lock = wholeFile(F_WRLCK);
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<NamedMutex>(new NamedMutex(fd));
}

bool NamedMutex::exists(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QByteArray path = pathOf(name);
    if (path.isEmpty())
        return false;
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // Asks without taking the lock, so a creator racing this query never fails because of it.
    struct flock lock = wholeFile(F_WRLCK);
    const bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    close(fd);
    return held;
}

NamedMutex::~NamedMutex()
{
    close(m_fd);
}
