/*
 * Carries out the file operations on the thread that owns the object. Each operation checks its
 * name, does the work with Qt's file classes or SafeFile, and returns the result or a failure
 * value of 0 or false in a QVariant. Writers of whole files go through saveFile or
 * SafeFile::write. Data files hold two markers and one QVariant in QDataStream version 16;
 * readDataValue reads them back accepting only a fixed set of types, a bounded nesting and element
 * counts the remaining bytes can hold.
 */
#include "services/qxfilesync.h"

#include "platform/safefile.h"
#include "services/qxbmbinaryio.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>
#include <QTextStream>

#include <functional>

namespace {

// Header of data files, shared with the cookie file format.
constexpr qint32 dataMarkerA = 0x00005588;
constexpr qint32 dataMarkerB = 0x0518E808;
// Fixed so a file written under one Qt version reads the same under another; readDataValue decodes
// exactly this version's layout.
constexpr int dataStreamVersion = 16;

// The failure values; which one a method gives is its own, e.g. _readByteArray gives 0 and _remove
// gives false.
const QVariant failZero = QVariant(0);
const QVariant failFalse = QVariant(false);

bool isName(const QVariant &value)
{
    // Only a real string counts as a file name: a number or boolean would convert to text such as
    // "1" and name a file.
    return !value.isNull() && value.type() == QVariant::String;
}

QTextCodec *codecNamed(const QString &encode)
{
    // Null for an unknown name; callers then leave the stream's default codec in place.
    return QTextCodec::codecForName(encode.toLocal8Bit());
}

QString dateText(const QDateTime &time)
{
    return time.toString(Qt::TextDate);
}

// Writes through a temporary file renamed over the target on commit, so a crash never leaves a
// half-written file. A folder, device or FIFO in the target's place is refused, never replaced.
QVariant saveFile(const QString &name, const std::function<bool(QIODevice &)> &writer)
{
    // QFileInfo follows symbolic links, so a link to a directory is refused as well.
    if (QFileInfo(name).isDir())
        return failZero;
    return SafeFile::write(name, writer) ? QVariant(true) : failZero;
}

// readData takes back what writeData writes and nothing else: text, numbers, booleans, dates,
// byte arrays, and lists and maps of these, nested a bounded depth. Other types (geometry, images,
// user types) carry counts and payloads a damaged file can make huge.
constexpr int maxDataDepth = 64;

bool isDataType(quint32 type)
{
    switch (type) {
    case QMetaType::UnknownType:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return true;
    default:
        return false;
    }
}

// Reads one QVariant as QDataStream version 16 writes it, containers element by element so that
// every nested value passes the same type and depth checks.
bool readDataValue(QDataStream &stream, QVariant *value, int depth)
{
    // The top value is at depth 0, so a value inside 65 nested containers fails; this bounds the
    // recursion a crafted file could cause.
    if (depth > maxDataDepth)
        return false;
    quint32 type = 0;
    qint8 isNull = 0;
    // Each stored QVariant starts with its type id as quint32 and a null flag as qint8, before its
    // payload.
    stream >> type >> isNull;
    if (stream.status() != QDataStream::Ok || !isDataType(type))
        return false;
    auto readCount = [&stream](quint32 *count) {
        stream >> *count;
        // Each element takes at least 4 bytes; a count the rest of the file cannot hold is damage.
        return stream.status() == QDataStream::Ok && !stream.device()->isSequential()
            && qint64(*count) * 4 <= stream.device()->bytesAvailable();
    };
    switch (type) {
    case QMetaType::QVariantList: {
        quint32 count = 0;
        if (!readCount(&count))
            return false;
        QVariantList list;
        for (quint32 i = 0; i < count; ++i) {
            QVariant item;
            if (!readDataValue(stream, &item, depth + 1))
                return false;
            list.append(item);
        }
        *value = list;
        return true;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        quint32 count = 0;
        if (!readCount(&count))
            return false;
        QVariantMap map;
        // Both containers are declared so one loop serves both types; only the one matching the
        // stored type is returned.
        QVariantHash hash;
        for (quint32 i = 0; i < count; ++i) {
            QString key;
            QVariant item;
            stream >> key;
            if (stream.status() != QDataStream::Ok || !readDataValue(stream, &item, depth + 1))
                return false;
            if (type == QMetaType::QVariantMap)
                map.insert(key, item);
            else
                hash.insert(key, item);
        }
        *value = type == QMetaType::QVariantMap ? QVariant(map) : QVariant(hash);
        return true;
    }
    case QMetaType::QStringList: {
        quint32 count = 0;
        if (!readCount(&count))
            return false;
        QStringList list;
        // The loop stops at the first failed string; the status is checked after it, so a
        // truncated list fails the whole value.
        for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
            QString item;
            stream >> item;
            list.append(item);
        }
        *value = list;
        return stream.status() == QDataStream::Ok;
    }
    // An invalid QVariant is stored with no payload, so nothing more is read.
    case QMetaType::UnknownType:
        *value = QVariant();
        return true;
    default: {
        // A default value of the stored type, which load fills in place.
        QVariant item(int(type), nullptr);
        // Strings and byte arrays give their length first; QDataStream checks it against the
        // data it can read before allocating in steps.
        if (!QMetaType::load(stream, int(type), item.data()))
            return false;
        *value = item;
        return stream.status() == QDataStream::Ok;
    }
    }
}

} // namespace

QxFileSync::QxFileSync(QObject *parent)
    : QObject(parent)
    , m_binary(new QxBMBinaryIO)
{
}

QxFileSync::~QxFileSync()
{
    delete m_binary;
}

QVariant QxFileSync::_readByteArray(const QVariant &varFilename, const QString &encode)
{
    Q_UNUSED(encode)
    if (!isName(varFilename))
        return failZero;
    QByteArray bytes;
    if (!SafeFile::readWholeFile(varFilename.toString(), &bytes))
        return failZero;
    return bytes;
}

QVariant QxFileSync::_readString(const QVariant &varFilename, const QString &encode)
{
    // A non-string name gives an empty string here, while an unreadable file gives 0.
    if (!isName(varFilename))
        return QString(QLatin1String(""));
    QByteArray bytes;
    if (!SafeFile::readWholeFile(varFilename.toString(), &bytes))
        return failZero;
    // With no known codec the stream keeps its default, the locale's codec in Qt 5.
    QTextStream stream(&bytes, QIODevice::ReadOnly);
    if (QTextCodec *codec = codecNamed(encode))
        stream.setCodec(codec);
    return stream.readAll();
}

QVariant QxFileSync::_isExits(const QVariant &varFilename)
{
    if (!isName(varFilename))
        return failFalse;
    return QFile::exists(varFilename.toString());
}

QVariant QxFileSync::_remove(const QVariant &varFilename)
{
    if (!isName(varFilename))
        return failFalse;
    return QFile::remove(varFilename.toString());
}

QVariant QxFileSync::_rename(const QVariant &varOldName, const QVariant &varNewName)
{
    // The new name is tested too: a number would otherwise become a file name of its own.
    if (!isName(varOldName) || !isName(varNewName))
        return failFalse;
    // QFile::rename does not overwrite: an existing new name makes it fail.
    return QFile::rename(varOldName.toString(), varNewName.toString());
}

QVariant QxFileSync::_link(const QVariant &oldname, const QVariant &newName)
{
    if (!isName(oldname) || !isName(newName))
        return failFalse;
    return QFile::link(oldname.toString(), newName.toString());
}

QVariant QxFileSync::_copy(const QVariant &varFileName, const QVariant &varNewName)
{
    if (!isName(varFileName) || !isName(varNewName))
        return failFalse;
    // QFile::copy fails when the new name already exists rather than replacing it.
    return QFile::copy(varFileName.toString(), varNewName.toString());
}

QVariant QxFileSync::_size(const QVariant &varFilename)
{
    if (!isName(varFilename))
        return failFalse;
    const QFileInfo info(varFilename.toString());
    // A directory is reported as a failure, as a missing file is.
    if (!info.exists() || info.isDir())
        return failFalse;
    return info.size();
}

QVariant QxFileSync::_permissions(const QVariant &varFilename, int _permissions)
{
    if (!isName(varFilename))
        return failFalse;
    const QFileInfo info(varFilename.toString());
    // A missing file has no permissions, whatever bits are asked for.
    if (!info.exists())
        return failFalse;
    // The file passes only with every requested bit set: asking ReadOwner and WriteOwner of a
    // read-only file gives false, and asking for no bits gives true for any existing file.
    const QFileDevice::Permissions wanted(_permissions);
    return (info.permissions() & wanted) == wanted;
}

QVariant QxFileSync::_info(const QVariant &varFilename)
{
    if (!isName(varFilename))
        return failZero;
    QFileInfo info(varFilename.toString());
    QJsonObject json;
    json.insert(QStringLiteral("filePath"), info.filePath());
    json.insert(QStringLiteral("absoluteFilePath"), info.absoluteFilePath());
    json.insert(QStringLiteral("canonicalFilePath"), info.canonicalFilePath());
    json.insert(QStringLiteral("fileName"), info.fileName());
    json.insert(QStringLiteral("baseName"), info.baseName());
    json.insert(QStringLiteral("completeBaseName"), info.completeBaseName());
    json.insert(QStringLiteral("suffix"), info.suffix());
    json.insert(QStringLiteral("bundleName"), info.bundleName());
    json.insert(QStringLiteral("completeSuffix"), info.completeSuffix());
    json.insert(QStringLiteral("path"), info.path());
    json.insert(QStringLiteral("absolutePath"), info.absolutePath());
    json.insert(QStringLiteral("canonicalPath"), info.canonicalPath());
    json.insert(QStringLiteral("isReadable"), info.isReadable());
    json.insert(QStringLiteral("isWritable"), info.isWritable());
    json.insert(QStringLiteral("isExecutable"), info.isExecutable());
    json.insert(QStringLiteral("isHidden"), info.isHidden());
    json.insert(QStringLiteral("isNativePath"), info.isNativePath());
    json.insert(QStringLiteral("isRelative"), info.isRelative());
    json.insert(QStringLiteral("isAbsolute"), info.isAbsolute());
    // makeAbsolute changes info itself and returns false when the path was already absolute;
    // entries below it are read from the absolute path, those above from the path as given.
    json.insert(QStringLiteral("makeAbsolute"), info.makeAbsolute());
    json.insert(QStringLiteral("isFile"), info.isFile());
    json.insert(QStringLiteral("isDir"), info.isDir());
    json.insert(QStringLiteral("isSymLink"), info.isSymLink());
    json.insert(QStringLiteral("isRoot"), info.isRoot());
    json.insert(QStringLiteral("isBundle"), info.isBundle());
    json.insert(QStringLiteral("readLink"), info.symLinkTarget());
    json.insert(QStringLiteral("symLinkTarget"), info.symLinkTarget());
    // A double because QJsonObject stores numbers as doubles; sizes up to 2^53 bytes stay exact.
    json.insert(QStringLiteral("size"), double(info.size()));
    // Not every file system records a birth time; the status change time stands in for it.
    const QDateTime born = info.birthTime();
    json.insert(QStringLiteral("created"), dateText(born.isValid() ? born : info.metadataChangeTime()));
    json.insert(QStringLiteral("lastModified"), dateText(info.lastModified()));
    json.insert(QStringLiteral("lastRead"), dateText(info.lastRead()));
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

QVariant QxFileSync::_write(const QVariant &varFilename, const QVariant &text, const QString &encode)
{
    if (!isName(varFilename))
        return failFalse;
    const QString content = text.toString();
    QTextCodec *codec = codecNamed(encode);
    return saveFile(varFilename.toString(), [&](QIODevice &file) {
        QTextStream stream(&file);
        if (codec)
            stream.setCodec(codec);
        // A newline always follows the text, so writing "abc" as UTF-8 gives a file of four bytes.
        stream << content << '\n';
        // Flushing first makes encoding and device errors show in the status before success is
        // reported.
        stream.flush();
        return stream.status() == QTextStream::Ok;
    });
}

QVariant QxFileSync::_append(const QVariant &varFilename, const QVariant &text, const QString &encode)
{
    Q_UNUSED(encode)
    if (!isName(varFilename))
        return failFalse;
    QFile file(varFilename.toString());
    // Appending writes into the file directly and creates it when missing; the text goes in as
    // toByteArray gives it, UTF-8 for a string, whatever encode says.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return failZero;
    const QByteArray bytes = text.toByteArray();
    // A short write counts as failure.
    return file.write(bytes) == bytes.size() ? QVariant(true) : failZero;
}

QVariant QxFileSync::_writeData(const QVariant &varFilename, const QVariant &text)
{
    if (!isName(varFilename))
        return failFalse;
    return saveFile(varFilename.toString(), [&](QIODevice &file) {
        QDataStream stream(&file);
        stream.setVersion(dataStreamVersion);
        // The whole QVariant is written, type id and null flag included, which is the form
        // readDataValue expects.
        stream << dataMarkerA << dataMarkerB << text;
        return stream.status() == QDataStream::Ok;
    });
}

QVariant QxFileSync::_readData(const QVariant &varFilename)
{
    if (!isName(varFilename))
        return failZero;
    QFile file(varFilename.toString());
    // A pipe or device has no size, which the count checks in readDataValue need; files over
    // SafeFile::maxReadSize are refused before any decoding.
    if (!SafeFile::openForReading(&file) || file.isSequential() || file.size() > SafeFile::maxReadSize)
        return failZero;
    QDataStream stream(&file);
    stream.setVersion(dataStreamVersion);
    qint32 markerA = 0;
    qint32 markerB = 0;
    stream >> markerA >> markerB;
    // Files in another format give the failure value rather than whatever the stream decodes.
    if (stream.status() != QDataStream::Ok || markerA != dataMarkerA || markerB != dataMarkerB)
        return failZero;
    QVariant value;
    // A data file holds exactly one value.
    if (!readDataValue(stream, &value, 0) || stream.status() != QDataStream::Ok || !stream.atEnd())
        return failZero;
    return value;
}

QVariant QxFileSync::_writeBinary(const QVariant &varFilename, const QVariant &text)
{
    if (!isName(varFilename))
        return failFalse;
    // The text is cut at its first NUL, which is where _readBinary stops reading.
    return SafeFile::write(varFilename.toString(), QxBMBinaryIO::encode(text.toString())) ? QVariant(true)
                                                                                          : failFalse;
}

QVariant QxFileSync::_readBinary(const QVariant &varFilename)
{
    if (!isName(varFilename))
        return failZero;
    // Devices and FIFOs would be read without end or block the worker.
    const QFileInfo info(varFilename.toString());
    // A missing name passes this test and fails in open below.
    if (info.exists() && !info.isFile())
        return failZero;
    if (!m_binary->open(varFilename.toString(), QxBMBinaryIO::Reading))
        return failZero;
    // Only the text up to the first zero byte, or the end, is returned; the rest of the file is
    // not read.
    const QString text = m_binary->read();
    m_binary->close();
    return text;
}

QVariant QxFileSync::_getMd5File(const QString &filePath)
{
    QFile file(filePath);
    if (!SafeFile::openForReading(&file))
        return failZero;
    QCryptographicHash hash(QCryptographicHash::Md5);
    // addData reads the file in chunks and gives false on a read error; the result is 32 lowercase
    // hex characters.
    if (!hash.addData(&file))
        return failZero;
    return QString::fromLatin1(hash.result().toHex());
}

QVariant QxFileSync::_toImageBase64(const QString &filePath, int width, int height)
{
    // A missing file gives 0; an existing file that does not decode as an image gives an empty
    // string.
    if (!QFile::exists(filePath))
        return failZero;
    QImage image(filePath);
    if (image.isNull())
        return QString(QLatin1String(""));
    if (width > 0 && height > 0)
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Pixmaps belong to the GUI thread; this is the conversion a pixmap made from the image applies
    // (premultiplied alpha, or 32-bit RGB), done on the image itself.
    image = image.convertToFormat(
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Quality -1 leaves the PNG writer its default compression.
    image.save(&buffer, "PNG", -1);
    return QString::fromLatin1(png.toBase64());
}

QVariant QxFileSync::_toBase64(const QString &fileName)
{
    QByteArray bytes;
    if (!SafeFile::readWholeFile(fileName, &bytes))
        return failZero;
    return bytes.toBase64();
}

QVariant QxFileSync::_fromBase64(const QString &base64, const QString &fileName)
{
    // QByteArray::fromBase64 skips characters outside the base64 alphabet, so malformed text still
    // writes whatever decodes.
    return SafeFile::write(fileName, QByteArray::fromBase64(base64.toLatin1())) ? QVariant(true) : failZero;
}

QVariant QxFileSync::_getEncodingName(const QString &fileName)
{
    QByteArray bytes;
    if (!SafeFile::readWholeFile(fileName, &bytes))
        return failZero;
    // The first codec that decodes the whole file with no invalid characters names it, so plain
    // ASCII, valid in all of them, comes out as "UTF-8".
    static const char *const names[] = {"UTF-8", "GB18030", "GB2312", "GBK", "BIG5", "ASNI"};
    for (const char *name : names) {
        QTextCodec *codec = QTextCodec::codecForName(QByteArray(name));
        if (!codec)
            continue;
        QTextCodec::ConverterState state;
        // The decoded text is discarded; only the state's count of invalid characters over the
        // whole buffer is used.
        codec->toUnicode(bytes.constData(), bytes.size(), &state);
        if (state.invalidChars == 0)
            return QString::fromLatin1(name);
    }
    // When no listed codec decodes the bytes cleanly, UTF-8 is given anyway.
    return QStringLiteral("UTF-8");
}
