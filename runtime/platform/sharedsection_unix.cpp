#include "platform/sharedsection.h"

#include "platform/runtimelocation.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Lifetime protocol, with open-file-description locks on the shared object itself:
// byte 0 is a guard held while a process joins or leaves; every holder keeps a read lock on byte 1.
// A process that can write-lock byte 1 under the guard is alone: on joining it zero-fills the object
// (it may be left over from a crashed holder), on leaving it unlinks it.

namespace {

constexpr off_t GuardByte = 0;
constexpr off_t MemberByte = 1;

bool lockByte(int fd, off_t byte, short type, bool wait)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Sections are shared by the processes that run the same installation of the runtime (the folder
// of the file holding this code: libcvx, or a test program built from its objects beside its
// peers), as image sections are shared by the processes that load one library file; builds in
// different folders therefore never see each other's slots.
QByteArray libraryTag()
{
    static const QByteArray tag = [] {
        const QString file = RuntimeLocation::file();
        const QByteArray path
            = file.isEmpty() ? QByteArrayLiteral("unknown") : QFileInfo(file).canonicalPath().toLocal8Bit();
        return QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(12);
    }();
    return tag;
}

// Another user may not plant a section of that name for us to share.
bool ownedPrivately(int fd)
{
    struct stat st = {};
    return fstat(fd, &st) == 0 && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// The name may have been unlinked (by a last holder) between our shm_open and our guard lock.
bool stillLinked(int fd, const QByteArray &systemName)
{
    struct stat opened = {};
    struct stat named = {};
    if (fstat(fd, &opened) != 0 || opened.st_nlink == 0)
        return false;
    const QByteArray path = "/dev/shm" + systemName;
    if (stat(path.constData(), &named) != 0)
        return false;
    return opened.st_ino == named.st_ino && opened.st_dev == named.st_dev;
}

} // namespace

QByteArray SharedSection::systemName(const QByteArray &name)
{
    return "/cvx-" + QByteArray::number(uint(getuid())) + '-' + libraryTag() + '-' + name;
}

SharedSection::SharedSection(const QByteArray &name, std::size_t size)
    : m_systemName(systemName(name))
{
    if (size == 0)
        return;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        fd = shm_open(m_systemName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        if (!ownedPrivately(fd)) {
            close(fd);
            return;
        }
        if (!lockByte(fd, GuardByte, F_WRLCK, true) || !stillLinked(fd, m_systemName)) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return;

    bool ok = true;
    struct stat st = {};
    if (lockByte(fd, MemberByte, F_WRLCK, false)) {
        // Alone: whatever the object holds is stale.
        m_fresh = true;
        ok = ftruncate(fd, 0) == 0 && ftruncate(fd, off_t(size)) == 0;
    } else {
        ok = fstat(fd, &st) == 0 && (st.st_size >= off_t(size) || ftruncate(fd, off_t(size)) == 0);
    }
    // Converts our write lock, or joins the other holders' read locks.
    ok = ok && lockByte(fd, MemberByte, F_RDLCK, false);
    void *mapped = ok ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (mapped == MAP_FAILED) {
        if (m_fresh)
            shm_unlink(m_systemName.constData());
        close(fd);
        m_fresh = false;
        return;
    }
    lockByte(fd, GuardByte, F_UNLCK, false);
    m_fd = fd;
    m_data = static_cast<char *>(mapped);
    m_size = size;
}

SharedSection::~SharedSection()
{
    if (m_fd < 0)
        return;
    munmap(m_data, m_size);
    if (lockByte(m_fd, GuardByte, F_WRLCK, true) && lockByte(m_fd, MemberByte, F_WRLCK, false))
        shm_unlink(m_systemName.constData());
    close(m_fd);
}
