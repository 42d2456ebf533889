#include "platform/safefile.h"

#include "platform/process.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// stat(2) of the path, links followed; false when missing.
bool statOf(const QString &path, struct stat *info)
{
    return ::stat(QFile::encodeName(path).constData(), info) == 0;
}

// The process's file-creation mask, read without changing it (umask(2) would, for a moment, for
// every thread).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    return 022;
}

// As the kernel: a path whose links lead on further than this is refused.
constexpr int maxLinkHops = 40;

// ".<name>." with the name cut (on a character) so that the temporary's whole name, with the
// process id and six random characters, fits the 255 bytes of a file name.
QString temporaryPrefix(const QString &fileName)
{
    constexpr int nameMax = 255 - int(sizeof(".") - 1) - int(sizeof(".4294967295.XXXXXX") - 1);
    return QLatin1Char('.') + SafeFile::fitName(fileName, nameMax) + QLatin1Char('.');
}

std::atomic_bool &readsCancelled()
{
    static std::atomic_bool cancelled {false};
    return cancelled;
}

} // namespace

namespace SafeFile {

QString fitName(const QString &name, int maxBytes)
{
    QString fitted = name;
    while (!fitted.isEmpty() && QFile::encodeName(fitted).size() > maxBytes) {
        fitted.chop(1);
        if (!fitted.isEmpty() && fitted.at(fitted.size() - 1).isHighSurrogate())
            fitted.chop(1);
    }
    return fitted;
}

bool isWritableTarget(const QString &path)
{
    struct stat info;
    if (!statOf(path, &info))
        return true;
    return S_ISREG(info.st_mode);
}

QString resolvedTarget(const QString &path)
{
    if (path.isEmpty())
        return QString();
    // Link by link: in a folder others can write to (/tmp), another user may have planted the
    // link to make this process replace a file of its choice.
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < maxLinkHops; ++hop) {
        struct stat link;
        if (::lstat(QFile::encodeName(current).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return current;
        if (link.st_uid != ::geteuid() && link.st_uid != 0)
            return QString();
        const QString next = QFileInfo(current).symLinkTarget();
        if (next.isEmpty())
            return QString();
        current = next;
    }
    return QString(); // a loop, or a chain no system would follow
}

bool isLinkOrEntry(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool isOwnEntry(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid == ::geteuid();
}

void removeStaleTemporaries(const QString &target)
{
    const QFileInfo info(resolvedTarget(target));
    if (info.fileName().isEmpty())
        return;
    const QString prefix = temporaryPrefix(info.fileName());
    const QDir folder = info.absoluteDir();
    const QStringList names = folder.entryList(
        {prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        // ".<target>.<pid>.<six characters>"
        const QStringList rest = name.mid(prefix.size()).split(QLatin1Char('.'));
        bool ok = false;
        const qint64 pid = rest.size() == 2 && rest.at(1).size() == 6 ? rest.at(0).toLongLong(&ok) : 0;
        if (ok && pid > 0 && !Process::exists(pid))
            QFile::remove(folder.filePath(name));
    }
}

std::unique_ptr<QTemporaryFile> temporaryFor(const QString &target)
{
    const QFileInfo info(resolvedTarget(target));
    // A name longer than the file system takes cannot be written; refused before the folder is
    // searched for stale temporaries with a pattern made of it.
    if (QFile::encodeName(info.fileName()).size() > NAME_MAX) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    if (info.fileName().isEmpty() || !isWritableTarget(info.absoluteFilePath()))
        return nullptr;
    removeStaleTemporaries(info.absoluteFilePath());
    auto temporary
        = std::make_unique<QTemporaryFile>(QStringLiteral("%1/%2%3.XXXXXX")
                                               .arg(info.absolutePath(), temporaryPrefix(info.fileName()))
                                               .arg(QCoreApplication::applicationPid()));
    if (!temporary->open())
        return nullptr;
    return temporary;
}

bool commit(QTemporaryFile *temporary, const QString &target, Access access, bool sync)
{
    const QByteArray temporaryPath = QFile::encodeName(temporary->fileName());
    if (temporary->isOpen()) {
        if (!temporary->flush() || (sync && ::fsync(temporary->handle()) != 0))
            return false;
        temporary->close();
    } else if (sync) {
        // Written by someone else through its name: synced through a descriptor of our own.
        const int fd = ::open(temporaryPath.constData(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!synced)
            return false;
    }
    const QByteArray real = QFile::encodeName(resolvedTarget(target));
    if (real.isEmpty())
        return false;
    struct stat info;
    const bool exists = ::stat(real.constData(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode))
        return false;
    // The temporary is private; the result gets the target's mode, or that of an ordinary new file.
    const mode_t mode = access == Access::OwnerOnly ? 0600
        : exists                                    ? (info.st_mode & 07777)
                                                    : (0666 & ~currentUmask());
    if (::chmod(temporaryPath.constData(), mode) != 0)
        return false;
    // rename(2) replaces the target in one step: readers see the old file or the new one.
    if (::rename(temporaryPath.constData(), real.constData()) != 0)
        return false;
    temporary->setAutoRemove(false);
    return true;
}

bool write(const QString &path, const std::function<bool(QIODevice &)> &writer, Access access)
{
    if (path.isEmpty())
        return false;
    std::unique_ptr<QTemporaryFile> temporary = temporaryFor(path);
    if (!temporary || !writer(*temporary))
        return false;
    return commit(temporary.get(), path, access, true);
}

bool write(const QString &path, const QByteArray &data, Access access)
{
    return write(
        path, [&data](QIODevice &file) { return file.write(data) == data.size(); }, access);
}

bool openForReading(QFile *file)
{
    // Qt resources (":/...") live in memory, not in the file system.
    if (file->fileName().startsWith(QLatin1Char(':')))
        return file->open(QIODevice::ReadOnly);
    struct stat info;
    if (!statOf(file->fileName(), &info))
        return false;
    if (S_ISFIFO(info.st_mode)) {
        // Non-blocking open: a thread waiting for a writer stays in a loop that can give up,
        // never in open(2).
        const int fd
            = ::open(QFile::encodeName(file->fileName()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
        return true;
    }
    if (!S_ISREG(info.st_mode))
        return false;
    return file->open(QIODevice::ReadOnly);
}

bool readAll(QFile *file, QByteArray *data)
{
    data->clear();
    if (!file->isSequential()) {
        if (file->size() > maxReadSize)
            return false;
        *data = file->readAll();
        return file->error() == QFileDevice::NoError;
    }
    // A FIFO: read as it comes until its writer closes it. Waiting for a writer is allowed, but
    // only until the process quits.
    const int fd = file->handle();
    bool writerSeen = false;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            writerSeen = true;
            if (data->size() + got > maxReadSize)
                return false;
            data->append(buffer, int(got));
            continue;
        }
        if (got == 0 && writerSeen)
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno != EAGAIN)
            return false;
        if (got < 0)
            writerSeen = true; // open for writing, nothing written yet
        pollfd wait = {fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, 100);
        if (readsCancelled().load())
            return false;
        // A writer that came and went: the next read gives the end of the data.
        if (ready > 0 && (wait.revents & POLLHUP))
            writerSeen = true;
    }
}

void cancelBlockingReads(bool cancel)
{
    readsCancelled().store(cancel);
}

bool readWholeFile(const QString &path, QByteArray *data)
{
    QFile file(path);
    return openForReading(&file) && readAll(&file, data);
}

bool makePrivateFolder(const QString &path)
{
    // Only the folders made here are narrowed: an existing folder (say /tmp) is left as it is.
    QStringList missing;
    for (QString folder = QDir::cleanPath(QDir(path).absolutePath()); !QFileInfo::exists(folder);) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString &folder : qAsConst(missing)) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(path).isDir();
}

bool makePrivateTree(const QString &path)
{
    if (path.isEmpty() || !makePrivateFolder(path))
        return false;
    const QByteArray top = QFile::encodeName(path);
    struct stat info;
    if (::lstat(top.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()
        || ::chmod(top.constData(), 0700) != 0)
        return false;
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QByteArray entry = QFile::encodeName(entries.next());
        if (::lstat(entry.constData(), &info) != 0 || info.st_uid != ::geteuid())
            continue;
        if (S_ISDIR(info.st_mode))
            ::chmod(entry.constData(), 0700);
        else if (S_ISREG(info.st_mode))
            ::chmod(entry.constData(), 0600);
    }
    return true;
}

bool makePrivateFile(const QString &path)
{
    if (!makePrivateFolder(QFileInfo(path).absolutePath()))
        return false;
    const int fd = ::open(
        QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::close(fd);
    return isWritableTarget(path) && QFile::setPermissions(path, ownerOnly);
}

} // namespace SafeFile
