#include "http/responsedecoder.h"

#include "base/qxascii.h"
#include "platform/memoryadvice.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextCodec>
#include <cstring>

namespace {

// False only for an ASCII body without "charset=" in any letter case, whose text the charset search
// cannot match.
bool mayDeclareCharset(const QByteArray &bytes, bool ascii)
{
    if (!ascii)
        return true;
    const char *data = bytes.constData();
    const int size = bytes.size();
    for (const char *at = data;
         (at = static_cast<const char *>(std::memchr(at, '=', size_t(data + size - at)))); ++at) {
        if (at - data >= 7 && qstrnicmp(at - 7, "charset", 7) == 0)
            return true;
    }
    return false;
}

// The text of a body that is ASCII up to its first NUL byte (or its end), as UTF-8 decoding gives
// it, made in one pass that also finds that end (*end): each byte widened, written straight into a
// text buffer advised for a large fill (a large body otherwise costs a page fault per 4 KiB). A null
// text when a byte beyond ASCII comes first.
QString asciiTextToNul(const QByteArray &body, int *end)
{
    const char *data = body.constData();
    const int size = body.size();
    QString text(size, Qt::Uninitialized);
    ushort *out = reinterpret_cast<ushort *>(text.data());
    MemoryAdvice::expectLargeFill(out, qint64(size) * qint64(sizeof(ushort)));
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highBits = 0x8080808080808080ull;
    int i = 0;
    for (; size - i >= 8; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, sizeof word);
        // A byte beyond ASCII, or a NUL byte ((word - ones) & ~word sets the high bit of a zero byte).
        if ((word & highBits) || ((word - ones) & ~word & highBits))
            break;
        for (int k = 0; k < 8; ++k)
            out[i + k] = static_cast<uchar>(data[i + k]);
    }
    for (; i < size && data[i] != '\0'; ++i) {
        const auto byte = static_cast<uchar>(data[i]);
        if (byte >= 0x80)
            return QString();
        out[i] = byte;
    }
    *end = i;
    text.truncate(i);
    // A body cut short by an early NUL keeps no room for the rest.
    if (i < size / 2)
        text.squeeze();
    return text;
}

constexpr int utf8Mib = 106;

} // namespace

QMap<QString, QString> ResponseDecoder::parseHeaders(const QByteArray &headerText)
{
    const QStringList lines = QString::fromUtf8(headerText).split(QLatin1Char('\n'));
    QMap<QString, QString> headers;
    for (const QString &line : lines) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        QString value = line.mid(colon + 1);
        value.remove(0, 1); // the blank after the colon
        value.chop(1); // the carriage return
        headers.insert(line.left(colon), value);
    }
    return headers;
}

QString ResponseDecoder::decode(
    const QByteArray &body, const QByteArray &headerText, const QString &codecName, bool *knownCodec)
{
    const QTextCodec *codec
        = QTextCodec::codecForName(codecName.isEmpty() ? QByteArray("utf-8") : codecName.toLatin1());
    *knownCodec = codec != nullptr;
    if (!codec)
        return QString();
    // ASCII bodies, the usual kind, become text in the pass that finds their end.
    int end = body.size();
    QString text;
    if (codec->mibEnum() == utf8Mib)
        text = asciiTextToNul(body, &end);
    const bool ascii = !text.isNull();
    if (!ascii) {
        if (const void *nul = std::memchr(body.constData(), '\0', size_t(body.size())))
            end = int(static_cast<const char *>(nul) - body.constData());
    }
    // The body up to its end, without a copy.
    const QByteArray bytes = QByteArray::fromRawData(body.constData(), end);
    if (!ascii)
        text = codec->toUnicode(bytes);
    if (text.isEmpty() || !codecName.isEmpty())
        return text;

    const QString name = charsetOf(headerText, text, bytes, ascii);
    if (!name.isEmpty() && name != QLatin1String("utf-8")) {
        if (const QTextCodec *declared = QTextCodec::codecForName(name.toLatin1()))
            text = declared->toUnicode(bytes);
    }
    return text;
}

QString ResponseDecoder::detectedCharset(
    const QByteArray &headerText, const QString &text, const QByteArray &bytes)
{
    return charsetOf(headerText, text, bytes, QxAscii::isAscii(bytes));
}

QString ResponseDecoder::charsetOf(
    const QByteArray &headerText, const QString &text, const QByteArray &bytes, bool ascii)
{
    // At most nine characters are captured, quotes included.
    static const QRegularExpression charset(
        QStringLiteral("charset=([A-Za-z0-9\\-\"']{3,9})"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch headerMatch = charset.match(QString::fromUtf8(headerText));
    if (headerMatch.hasMatch())
        return headerMatch.captured(1).toLower();
    // The search of a large text is slow; byte scans first rule out the bodies it cannot change: an
    // ASCII body without "charset=" and a UTF-8 body (which keeps UTF-8 whatever it declares).
    if (!mayDeclareCharset(bytes, ascii) || (!ascii && isUtf8(bytes)))
        return QString();
    const QRegularExpressionMatch bodyMatch = charset.match(text);
    if (bodyMatch.hasMatch())
        return bodyMatch.captured(1).remove(QLatin1Char('"')).remove(QLatin1Char('\'')).toLower();
    return QString();
}

bool ResponseDecoder::isUtf8(const QByteArray &bytes)
{
    int expected = 0;
    bool nonAscii = false;
    const char *data = bytes.constData();
    const int size = bytes.size();
    for (int i = 0; i < size; ++i) {
        // Runs of ASCII outside a sequence are passed over at once.
        if (expected == 0) {
            i += QxAscii::prefixLength(data + i, size - i);
            if (i == size)
                break;
        }
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte >= 0x80)
            nonAscii = true;
        if (expected > 0) {
            if ((byte & 0xC0) != 0x80)
                return false;
            --expected;
        } else if (byte < 0x80) {
            continue;
        } else if (byte >= 0xC0 && byte <= 0xDF) {
            expected = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            expected = 2;
        } else if (byte >= 0xF0 && byte <= 0xF7) {
            expected = 3;
        } else if ((byte >= 0xF8 && byte <= 0xFB) || byte >= 0xFE) {
            expected = 4;
        } else if (byte >= 0xFC && byte <= 0xFD) {
            expected = 5;
        } else {
            return false; // a continuation byte without a lead byte
        }
    }
    return expected == 0 && nonAscii;
}
