#ifndef CVXXLSX_ZIPREADER_H
#define CVXXLSX_ZIPREADER_H

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

namespace CvxXlsx {

// Read access to the entries of a zip package through minizip, the zip library libxlsxwriter
// itself links. (QuaZip cannot share a process with libxlsxwriter: both export minizip's
// symbols, with incompatible file functions, and one ends up calling the other's.)
class ZipReader final
{
public:
    explicit ZipReader(const QString &path);
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    bool hasEntry(const QString &name);
    // The whole uncompressed entry; false when missing or damaged (checksum included).
    bool readEntry(const QString &name, QByteArray *data);
    // A sequential device streaming the entry; null when missing. Read errors end the stream
    // early; isDamaged() tells, after the end, whether the data was complete and intact.
    std::unique_ptr<QIODevice> openEntry(const QString &name);
    static bool isDamaged(const QIODevice *device);

private:
    void *m_zip = nullptr;
};

} // namespace CvxXlsx

#endif // CVXXLSX_ZIPREADER_H
