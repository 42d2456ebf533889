#ifndef QXPARTFILE_H
#define QXPARTFILE_H

#include <QFile>
#include <QString>

// The file a download writes into: a new file beside the target that replaces the target only when
// committed and is removed otherwise (also when destroyed uncommitted). Unlike QSaveFile it does
// not force the data to disk, which would cost a large download a good part of its speed; the
// replacement itself is atomic.
class QxPartFile final
{
public:
    QxPartFile() = default;
    ~QxPartFile();
    QxPartFile(const QxPartFile &) = delete;
    QxPartFile &operator=(const QxPartFile &) = delete;

    // Creates a new part file beside target; false (see errorString) when the folder is missing or
    // may not be written.
    bool open(const QString &target);
    bool isOpen() const { return m_file.isOpen(); }
    qint64 write(const char *data, qint64 length);
    // Closes the part file and renames it over the target.
    bool commit();
    // Closes and removes the part file; the target stays as it was.
    void discard();

    QString target() const { return m_target; }
    // The part file's own name (empty when not open), for writers that open files themselves.
    QString partFileName() const { return m_file.fileName(); }
    QString errorString() const { return m_error; }

private:
    QFile m_file;
    QString m_target;
    QString m_error;
    bool m_committed = false;
};

#endif // QXPARTFILE_H
