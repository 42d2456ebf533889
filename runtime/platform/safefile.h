#ifndef SAFEFILE_H
#define SAFEFILE_H

#include "base/cvxglobal.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QTemporaryFile>

#include <functional>
#include <memory>

// The file rules of the runtime, in one place: every whole-file write (data files, cookie files,
// workbooks, downloads) goes through a temporary file renamed over the target (a crash leaves the
// old or the new file, never a partial one) and never replaces a device, FIFO or socket; whole-file reads
// refuse devices and are capped; files holding secrets are readable by their owner only.
namespace SafeFile {

// The largest file a whole-file read takes into memory.
constexpr qint64 maxReadSize = qint64(512) * 1024 * 1024;

enum class Access { Keep, OwnerOnly };

// The target is absent, a regular file, or a link to one.
bool isWritableTarget(const QString &path);

// The file a write to path replaces: the path itself, or the final target of a link. Empty when a
// link on the way belongs to another user (root's links are the system's, and followed), or the
// links lead on too far: such a path is never written.
QString resolvedTarget(const QString &path);

// Whether anything, a dangling link included, is at path (the link itself is not followed).
bool isLinkOrEntry(const QString &path);
// Whether the entry at path (a link itself, not followed) belongs to the user this process runs as.
bool isOwnEntry(const QString &path);

// The name cut at its end, on a character, so that it takes at most maxBytes in the file system's
// encoding (255 is the length limit of a file name).
QString fitName(const QString &name, int maxBytes = 255);

// A temporary file beside the file a write to target replaces, opened for writing. Its name,
// ".<name>.<process id>.XXXXXX", lets later writes remove the leftovers of a killed writer, which
// this does first. Null when the target is no regular file or the temporary cannot be made.
CVX_EXPORT std::unique_ptr<QTemporaryFile> temporaryFor(const QString &target);

// Puts the temporary (open, or closed and written through its name) in the target's place in one
// step, on disk first unless sync is false. The result keeps the target's mode; a new file gets
// an ordinary new file's mode, or 0600 with OwnerOnly. On failure the temporary goes with its
// object and the target stays as it was.
CVX_EXPORT bool commit(QTemporaryFile *temporary, const QString &target, Access access, bool sync = true);

// Removes temporaries of earlier writes to target whose process has ended.
void removeStaleTemporaries(const QString &target);

// Writes the file through a temporary file and commit; writer fills the temporary file and
// answers false to abandon the write. OwnerOnly makes the file mode 0600.
bool write(const QString &path, const std::function<bool(QIODevice &)> &writer, Access access = Access::Keep);
bool write(const QString &path, const QByteArray &data, Access access = Access::Keep);

// Opens a file for a whole-file read: regular files and FIFOs, never devices. False when refused
// or not openable.
bool openForReading(QFile *file);

// Reads a whole file opened by openForReading, up to maxReadSize; false when larger or failing.
// A FIFO is read until its writer closes it, waiting for a writer until cancelBlockingReads.
bool readAll(QFile *file, QByteArray *data);
bool readWholeFile(const QString &path, QByteArray *data);

// Ends (true) the waits of FIFO reads for writers, for good: the process is quitting.
void cancelBlockingReads(bool cancel = true);

// Makes the missing folders of the path, mode 0700 (only their owner may enter); existing folders
// are left as they are.
bool makePrivateFolder(const QString &path);
// A folder only its owner may enter (0700), made when missing, whose folders and files are narrowed
// to 0700 and 0600; links in it are left alone. For stores that others must not read (web
// storage databases): what is made in it later is out of others' reach through the folder.
bool makePrivateTree(const QString &path);
// An existing file or a new empty one, mode 0600; missing folders are made as makePrivateFolder.
bool makePrivateFile(const QString &path);

} // namespace SafeFile

#endif // SAFEFILE_H
