/*
 * Writes a download into a randomly named file beside its target, then renames it over the target
 * on commit. Any error is kept in m_error for errorString. A part file that was opened but never
 * committed is removed by discard, and the destructor calls discard.
 */
#include "base/qxpartfile.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>

QxPartFile::~QxPartFile()
{
    discard();
}

bool QxPartFile::open(const QString &target)
{
    m_target = target;
    // The suffix is a random 32-bit number in eight hex digits, for example "a.bin.part-0000beef".
    // NewOnly refuses an existing name, so a clash leads to a new try, with at most eight tries.
    for (int attempt = 0; attempt < 8; ++attempt) {
        m_file.setFileName(QStringLiteral("%1.part-%2")
                               .arg(target)
                               .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        if (!m_file.exists())
            break; // not a name clash: the folder is missing or not writable
    }
    m_error = m_file.errorString();
    m_file.setFileName(QString());
    return false;
}

qint64 QxPartFile::write(const char *data, qint64 length)
{
    const qint64 written = m_file.write(data, length);
    // Only the first failure is kept, so a later write cannot overwrite its cause.
    if (written != length && m_error.isEmpty())
        m_error = m_file.errorString();
    return written;
}

bool QxPartFile::commit()
{
    m_file.close();
    // Closing flushes the buffered data, so a write failure that was held back shows up here.
    if (m_file.error() != QFileDevice::NoError) {
        m_error = m_file.errorString();
        return false;
    }
    // rename(2) replaces an existing target in one step.
    if (std::rename(QFile::encodeName(m_file.fileName()).constData(), QFile::encodeName(m_target).constData())
        != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_committed = true;
    return true;
}

void QxPartFile::discard()
{
    // After a commit the file now is the target, so it must not be removed; an empty name means
    // nothing was opened.
    if (m_committed || m_file.fileName().isEmpty())
        return;
    m_file.close();
    m_file.remove();
    m_file.setFileName(QString());
}
