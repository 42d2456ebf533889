/*
 * Gives read access to the entries of a zip archive through one minizip handle. openEntry locates
 * an entry, makes it the handle's current file and wraps it in an EntryDevice that streams it.
 * readEntry drains such a device into memory and then checks size and checksum itself. Every
 * device works on the handle's single current entry, so a device must be finished or destroyed
 * before another entry is located or opened.
 */
#include "spreadsheet/xlsx/zipreader.h"

#include <QFile>
#include <QVariant>

#include <unzip.h>
#include <zlib.h>

#include <algorithm>

namespace CvxXlsx {

namespace {

// The current entry of an open archive as a sequential device; closing it checks the CRC.
class EntryDevice final : public QIODevice
{
public:
    explicit EntryDevice(unzFile zip)
        : m_zip(zip)
    {
        // Opened here so callers can read at once; openEntry has already opened the current entry
        // in minizip.
        open(QIODevice::ReadOnly);
    }
    ~EntryDevice() override { finish(); }

    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_ended && QIODevice::atEnd(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_ended)
            return -1;
        if (maxSize <= 0)
            return 0;
        // Asks for at most 1 MiB per call so the count fits minizip's unsigned length. A negative
        // result is a decompression error and marks the device damaged.
        const int got = unzReadCurrentFile(m_zip, data, unsigned(std::min<qint64>(maxSize, 1 << 20)));
        if (got < 0) {
            setProperty("damaged", true);
            finish();
            return -1;
        }
        // Zero means the entry is exhausted. finish then closes it, and closing is where minizip
        // reports a CRC mismatch.
        if (got == 0) {
            finish();
            return -1;
        }
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    void finish()
    {
        if (m_ended)
            return;
        m_ended = true;
        if (unzCloseCurrentFile(m_zip) != UNZ_OK)
            setProperty("damaged", true);
    }

    unzFile m_zip;
    bool m_ended = false;
};

} // namespace

ZipReader::ZipReader(const QString &path)
    : m_zip(unzOpen64(QFile::encodeName(path).constData()))
{
}

ZipReader::~ZipReader()
{
    if (m_zip)
        unzClose(m_zip);
}

bool ZipReader::hasEntry(const QString &name)
{
    // The flag 1 asks for a case-sensitive match. On success the handle also moves to that entry,
    // which openEntry and readEntry rely on.
    return m_zip && !name.isEmpty() && unzLocateFile(m_zip, name.toUtf8().constData(), 1) == UNZ_OK;
}

bool ZipReader::readEntry(const QString &name, QByteArray *data)
{
    std::unique_ptr<QIODevice> device = openEntry(name);
    if (!device)
        return false;
    // Parts read whole are small (relationships, styles, properties); a larger one is damage or a
    // decompression bomb, read no further than the limit.
    constexpr qint64 maxWholeEntry = 64 * 1024 * 1024;
    data->clear();
    char buffer[65536];
    qint64 got;
    while ((got = device->read(buffer, sizeof buffer)) > 0) {
        if (data->size() + got > maxWholeEntry)
            return false;
        data->append(buffer, int(got));
    }
    // Destroying the device closes the current entry, but the handle still points at it, so its
    // recorded size and CRC can be read next.
    device.reset();
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    return quint64(data->size()) == info.uncompressed_size
        && crc32(0, reinterpret_cast<const Bytef *>(data->constData()), uInt(data->size())) == info.crc;
}

bool ZipReader::isDamaged(const QIODevice *device)
{
    return device->property("damaged").toBool();
}

std::unique_ptr<QIODevice> ZipReader::openEntry(const QString &name)
{
    if (!hasEntry(name) || unzOpenCurrentFile(m_zip) != UNZ_OK)
        return nullptr;
    return std::make_unique<EntryDevice>(m_zip);
}

} // namespace CvxXlsx
