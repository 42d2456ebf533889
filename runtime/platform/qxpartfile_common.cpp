/*
 * Wraps a SafeFile temporary. open() makes it beside the target, and write() passes data through
 * while keeping the first error. commit() renames it over the target without fsync, while
 * discard() and the destructor drop it, deleting the temporary.
 */
#include "platform/qxpartfile.h"

#include "platform/safefile.h"

#include <cerrno>
#include <cstring>

QxPartFile::~QxPartFile()
{
    discard();
}

bool QxPartFile::open(const QString &target)
{
    m_target = target;
    m_error.clear();
    m_file = SafeFile::temporaryFor(target);
    if (!m_file) {
        // A null temporary means either a target that is no regular file or a system failure
        // reported through errno.
        m_error = SafeFile::isWritableTarget(target) ? QString::fromLocal8Bit(std::strerror(errno))
                                                     : QStringLiteral("Not a regular file");
        return false;
    }
    return true;
}

qint64 QxPartFile::write(const char *data, qint64 length)
{
    if (!m_file)
        return -1;
    const qint64 written = m_file->write(data, length);
    if (written != length && m_error.isEmpty())
        m_error = m_file->errorString();
    return written;
}

bool QxPartFile::commit()
{
    if (!m_file)
        return false;
    if (m_file->error() != QFileDevice::NoError) {
        m_error = m_file->errorString();
        discard();
        return false;
    }
    const bool committed = SafeFile::commit(m_file.get(), m_target, SafeFile::Access::Keep, false);
    if (!committed)
        m_error = QString::fromLocal8Bit(std::strerror(errno));
    // On success SafeFile::commit turned auto-removal off, so this reset leaves the renamed file;
    // on failure it deletes the temporary.
    m_file.reset();
    return committed;
}

void QxPartFile::discard()
{
    // The temporary removes itself with its object.
    m_file.reset();
}
