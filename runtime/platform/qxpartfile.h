#ifndef QXPARTFILE_H
#define QXPARTFILE_H

#include <QString>
#include <QTemporaryFile>
#include <memory>

// The file a download or a print writes into: a temporary beside the target (the file rules'
// temporary, so a killed writer's leftovers are removed by the next write) that replaces the target
// only when committed and is removed otherwise (also when destroyed uncommitted). Unlike other
// whole-file writes it is not forced to disk, which would cost a large download a good part of its
// speed; the replacement itself is atomic.
class QxPartFile final
{
public:
    QxPartFile() = default;
    ~QxPartFile();
    QxPartFile(const QxPartFile &) = delete;
    QxPartFile &operator=(const QxPartFile &) = delete;

    // Creates a new part file beside target; false (see errorString) when the folder is missing or
    // may not be written, or the target is no regular file.
    bool open(const QString &target);
    bool isOpen() const { return m_file && m_file->isOpen(); }
    qint64 write(const char *data, qint64 length);
    // Closes the part file and renames it over the target.
    bool commit();
    // Closes and removes the part file; the target stays as it was.
    void discard();

    QString target() const { return m_target; }
    // The part file's own name (empty when not open), for writers that open files themselves.
    QString partFileName() const { return m_file ? m_file->fileName() : QString(); }
    QString errorString() const { return m_error; }

private:
    std::unique_ptr<QTemporaryFile> m_file;
    QString m_target;
    QString m_error;
};

#endif // QXPARTFILE_H
