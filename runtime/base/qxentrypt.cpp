#include "base/qxentrypt.h"

#include "base/qxascii.h"
#include "base/qxoption.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QTextCodec>
#include <QtEndian>
#include <array>
#include <limits>
#include <vector>

namespace {

constexpr quint32 delta = 0x9E3779B9u;

using Key = std::array<quint32, 4>;

// The first 16 key bytes as four little-endian words, shorter keys padded with zero bytes.
Key xxteaKey(const QByteArray &key)
{
    Key words {};
    for (int i = 0; i < qMin(16, key.size()); ++i)
        words[i >> 2] |= quint32(uchar(key.at(i))) << ((i & 3) * 8);
    return words;
}

inline quint32 mx(quint32 sum, quint32 y, quint32 z, quint32 p, quint32 e, const Key &k)
{
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

void xxteaEncrypt(std::vector<quint32> &v, const Key &k)
{
    const quint32 n = quint32(v.size());
    if (n < 2)
        return;
    quint32 rounds = 6 + 52 / n;
    quint32 sum = 0;
    quint32 z = v[n - 1];
    while (rounds-- > 0) {
        sum += delta;
        const quint32 e = (sum >> 2) & 3;
        quint32 p = 0;
        for (; p < n - 1; ++p) {
            const quint32 y = v[p + 1];
            z = v[p] += mx(sum, y, z, p, e, k);
        }
        const quint32 y = v[0];
        z = v[n - 1] += mx(sum, y, z, p, e, k);
    }
}

void xxteaDecrypt(std::vector<quint32> &v, const Key &k)
{
    const quint32 n = quint32(v.size());
    if (n < 2)
        return;
    const quint32 rounds = 6 + 52 / n;
    quint32 sum = rounds * delta;
    quint32 y = v[0];
    while (sum != 0) {
        const quint32 e = (sum >> 2) & 3;
        quint32 p = n - 1;
        for (; p > 0; --p) {
            const quint32 z = v[p - 1];
            y = v[p] -= mx(sum, y, z, p, e, k);
        }
        const quint32 z = v[n - 1];
        y = v[0] -= mx(sum, y, z, p, e, k);
        sum -= delta;
    }
}

std::vector<quint32> toWords(const QByteArray &bytes, bool withLength)
{
    const int len = bytes.size();
    const int words = (len + 3) / 4;
    std::vector<quint32> v(size_t(words) + (withLength ? 1 : 0), 0);
    const int whole = len / 4;
    qFromLittleEndian<quint32>(bytes.constData(), whole, v.data());
    for (int i = whole * 4; i < len; ++i)
        v[size_t(i >> 2)] |= quint32(uchar(bytes.at(i))) << ((i & 3) * 8);
    if (withLength)
        v[size_t(words)] = quint32(len);
    return v;
}

QByteArray toBytes(const std::vector<quint32> &v)
{
    QByteArray bytes(int(v.size() * 4), Qt::Uninitialized);
    qToLittleEndian<quint32>(v.data(), qsizetype(v.size()), bytes.data());
    return bytes;
}

// The rounds convert between the ANSI code page and UTF-8. Round inputs of the text cipher are
// base64 text, which every such code page leaves unchanged, so the common case skips the codecs.
QByteArray ansiToUtf8(const QByteArray &bytes)
{
    if (QxAscii::isAscii(bytes))
        return bytes;
    return QTextCodec::codecForLocale()->toUnicode(bytes).toUtf8();
}

QByteArray utf8ToAnsi(const QByteArray &bytes)
{
    if (QxAscii::isAscii(bytes))
        return bytes;
    return QTextCodec::codecForLocale()->fromUnicode(QString::fromUtf8(bytes));
}

// Values of the standard base64 alphabet; -1 for every other byte.
struct Base64Table
{
    signed char value[256];
    constexpr Base64Table()
        : value()
    {
        for (int i = 0; i < 256; ++i)
            value[i] = -1;
        for (int i = 0; i < 26; ++i) {
            value['A' + i] = static_cast<signed char>(i);
            value['a' + i] = static_cast<signed char>(26 + i);
        }
        for (int i = 0; i < 10; ++i)
            value['0' + i] = static_cast<signed char>(52 + i);
        value[int('+')] = 62;
        value[int('/')] = 63;
    }
};
constexpr Base64Table base64Table;

// The one base64 bit accumulator of the decoders below: a character outside the alphabet ends the
// text (stopAtInvalid) or is skipped; a final partial group gives its complete bytes.
template<typename Unit>
QByteArray decodeBase64Units(const Unit *in, int size, bool stopAtInvalid)
{
    QByteArray out(int(qint64(size) * 3 / 4), Qt::Uninitialized);
    uchar *o = reinterpret_cast<uchar *>(out.data());
    quint32 buffer = 0;
    int bits = 0;
    for (int i = 0; i < size; ++i) {
        const int value = in[i] < 0x80 ? base64Table.value[in[i]] : -1;
        if (value < 0) {
            if (stopAtInvalid)
                break;
            continue;
        }
        buffer = (buffer << 6) | quint32(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *o++ = uchar(buffer >> bits);
        }
    }
    out.truncate(int(o - reinterpret_cast<uchar *>(out.data())));
    return out;
}

// Decodes up to the first "=" or character outside the alphabet.
QByteArray decodeBase64Prefix(const QByteArray &text)
{
    return decodeBase64Units(reinterpret_cast<const uchar *>(text.constData()), text.size(), true);
}

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

QByteArray cutAtZero(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

// Length of the base64 text that encryptRound makes of an ASCII input of length bytes.
qint64 encipheredRound(qint64 length)
{
    const qint64 wordBytes = ((length + 3) / 4 + 1) * 4;
    return (wordBytes + 2) / 3 * 4;
}

// Writes standard base64 with padding straight into a string of the known final length, fed in
// pieces of any size.
class Base64Writer
{
public:
    Base64Writer(qint64 inputSize, QxEntrypt::FillAdvice fillAdvice)
        : m_text(int((inputSize + 2) / 3 * 4), Qt::Uninitialized)
        , m_out(reinterpret_cast<ushort *>(m_text.data()))
        , m_end(m_out + m_text.size())
    {
        if (fillAdvice)
            fillAdvice(m_out, qint64(m_end - m_out) * qint64(sizeof(ushort)));
    }

    void add(const char *data, int size)
    {
        // Never writes past the end, whatever it is fed: a wrong length estimate fails the result.
        if ((qint64(m_pending) + size) / 3 * 4 > m_end - m_out) {
            m_failed = true;
            return;
        }
        const uchar *in = reinterpret_cast<const uchar *>(data);
        const uchar *end = in + size;
        while (m_pending > 0 && m_pending < 3 && in < end)
            m_group[m_pending++] = *in++;
        if (m_pending == 3) {
            put(m_group[0], m_group[1], m_group[2]);
            m_pending = 0;
        }
        for (; end - in >= 3; in += 3)
            put(in[0], in[1], in[2]);
        while (in < end)
            m_group[m_pending++] = *in++;
    }

    QString finish()
    {
        if (m_failed || m_end - m_out != (m_pending > 0 ? 4 : 0))
            return QString();
        if (m_pending > 0) {
            const quint32 group
                = (quint32(m_group[0]) << 16) | (m_pending > 1 ? quint32(m_group[1]) << 8 : 0);
            *m_out++ = ushort(alphabet[group >> 18]);
            *m_out++ = ushort(alphabet[(group >> 12) & 63]);
            *m_out++ = m_pending > 1 ? ushort(alphabet[(group >> 6) & 63]) : ushort('=');
            *m_out++ = ushort('=');
        }
        return std::move(m_text);
    }

private:
    void put(uchar a, uchar b, uchar c)
    {
        const quint32 group = (quint32(a) << 16) | (quint32(b) << 8) | c;
        *m_out++ = ushort(alphabet[group >> 18]);
        *m_out++ = ushort(alphabet[(group >> 12) & 63]);
        *m_out++ = ushort(alphabet[(group >> 6) & 63]);
        *m_out++ = ushort(alphabet[group & 63]);
    }

    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QString m_text;
    ushort *m_out;
    ushort *m_end;
    bool m_failed = false;
    uchar m_group[3] = {};
    int m_pending = 0;
};

// QByteArray::fromBase64 of the UTF-8 form of text, read from the text itself: every character
// outside the alphabet (all non-ASCII ones and "=" included) is skipped, as the lenient decoder does.
QByteArray decodeBase64Text(const QString &text)
{
    return decodeBase64Units(reinterpret_cast<const ushort *>(text.constData()), text.size(), false);
}

} // namespace

QxEntrypt::QxEntrypt(QObject *parent, FillAdvice fillAdvice)
    : QObject(parent)
    , m_fillAdvice(fillAdvice)
{
}

QString QxEntrypt::keyWindow(const QString &key, int startIndex, int length)
{
    if (startIndex > 0 && length > 0) {
        const qint64 available = qint64(key.size()) - startIndex;
        const qint64 n = qMin<qint64>(length, available);
        return n > 0 ? key.mid(startIndex, int(n)) : QString();
    }
    return key.size() > longestKey ? key.left(longestKey) : key;
}

QByteArray QxEntrypt::keyBytes(const QString &key, int startIndex, int length, int textLength)
{
    return cutAtZero(keyWindow(key, startIndex, length != 0 ? length : textLength).toLocal8Bit());
}

qint64 QxEntrypt::enciphered(int length)
{
    qint64 size = length;
    for (int round = 0; round < roundCount; ++round)
        size = encipheredRound(size);
    return size;
}

QByteArray QxEntrypt::encryptRound(const QByteArray &data, const QByteArray &key, int limit)
{
    if (data.size() > limit || key.size() > limit)
        return QByteArray();
    const QByteArray bytes = ansiToUtf8(data);
    if (bytes.size() > limit)
        return QByteArray();
    std::vector<quint32> words = toWords(bytes, true);
    xxteaEncrypt(words, xxteaKey(key));
    return toBytes(words).toBase64();
}

QByteArray QxEntrypt::decryptRound(const QByteArray &text, const QByteArray &key, int limit)
{
    if (key.size() > limit)
        return QByteArray();
    const QByteArray bytes = decodeBase64Prefix(text);
    if (bytes.isEmpty() || bytes.size() > limit)
        return QByteArray();
    std::vector<quint32> words = toWords(bytes, false);
    xxteaDecrypt(words, xxteaKey(key));
    const qint64 n = qint64(words.size()) * 4;
    const qint64 m = words.back();
    if (m < n - 7 || m > n - 4)
        return QByteArray();
    return utf8ToAnsi(cutAtZero(toBytes(words).left(int(m))));
}

QString QxEntrypt::decryptOneRound(const QString &str, const QString &key, int startIndex, int length) const
{
    try {
        const QString window = keyWindow(key, startIndex, length != 0 ? length : str.size());
        const QByteArray plain
            = decryptRound(cutAtZero(str.toLocal8Bit()), window.toLocal8Bit(), oneRoundLimit);
        return QString::fromUtf8(plain);
    } catch (...) {
        return QString();
    }
}

QString QxEntrypt::byteXor(const QString &str, int k) const
{
    try {
        QByteArray bytes = str.toUtf8();
        const char mask = char(k & 0xFF);
        for (char &b : bytes)
            b ^= mask;
        return QString::fromUtf8(bytes);
    } catch (...) {
        return QString();
    }
}

QString QxEntrypt::encrypt(const QString &str, const QString &key, int startIndex, int length)
{
    if (str.isEmpty())
        return QString();
    try {
        const QByteArray k = keyBytes(key, startIndex, length, str.size());
        // Chunks of base64 text are made from their own 3-byte aligned slices of the UTF-8 bytes,
        // and the parts are base64 text, so their UTF-8 form is the bytes themselves: the outer
        // base64 of the joined parts is written straight into the result. Large texts then cost
        // the UTF-8 bytes and the result only.
        const QByteArray utf8 = str.toUtf8();
        constexpr int sliceSize = chunkSize / 4 * 3;
        const qint64 textSize = (qint64(utf8.size()) + 2) / 3 * 4;
        qint64 joinedSize = 0;
        for (qint64 at = 0; at < textSize; at += chunkSize)
            joinedSize += (at > 0 ? 1 : 0) + enciphered(int(qMin<qint64>(chunkSize, textSize - at)));
        if (joinedSize > std::numeric_limits<int>::max() / 2)
            return QString();
        Base64Writer result(joinedSize, m_fillAdvice);
        for (int at = 0; at < utf8.size(); at += sliceSize) {
            QByteArray bytes
                = QByteArray::fromRawData(utf8.constData() + at, qMin(sliceSize, utf8.size() - at))
                      .toBase64();
            for (int round = 0; round < roundCount && !bytes.isEmpty(); ++round)
                bytes = encryptRound(bytes, k);
            // A refused round (key too long) fails the whole text rather than dropping a part.
            if (bytes.isEmpty())
                return QString();
            if (at > 0)
                result.add(",", 1);
            result.add(bytes.constData(), bytes.size());
        }
        return result.finish();
    } catch (...) {
        return QString();
    }
}

QString QxEntrypt::decrypt(const QString &str, const QString &key, int startIndex, int length)
{
    if (str.isEmpty())
        return QString();
    try {
        const QByteArray k = keyBytes(key, startIndex, length, str.size());
        // Cipher text made by encrypt decodes to ASCII parts whose rounds give ASCII again; those
        // are worked on as bytes, which reads them exactly as the text form below does.
        const QByteArray outer = cutAtZero(decodeBase64Text(str));
        if (QxAscii::isAscii(outer)) {
            QByteArray joined;
            joined.reserve(outer.size() / 4);
            bool ascii = true;
            for (int at = 0; ascii && at <= outer.size();) {
                int end = outer.indexOf(',', at);
                if (end < 0)
                    end = outer.size();
                QByteArray bytes = outer.mid(at, end - at);
                for (int round = 0; round < roundCount && !bytes.isEmpty(); ++round)
                    bytes = decryptRound(bytes, k);
                if (bytes.isEmpty())
                    return QString();
                ascii = QxAscii::isAscii(bytes);
                joined += bytes;
                at = end + 1;
            }
            if (ascii)
                return QString::fromUtf8(cutAtZero(QByteArray::fromBase64(joined)));
        }
        const QStringList parts = QString::fromUtf8(outer).split(QLatin1Char(','));
        QString joined;
        for (const QString &part : parts) {
            QByteArray bytes = part.toLocal8Bit();
            for (int round = 0; round < roundCount && !bytes.isEmpty(); ++round)
                bytes = decryptRound(bytes, k);
            // A part that fails (wrong key, damaged text) fails the whole text: a partial plain
            // text would pass for a result.
            if (bytes.isEmpty())
                return QString();
            joined += QString::fromUtf8(bytes);
        }
        return base64Decrypt(joined);
    } catch (...) {
        return QString();
    }
}

QString QxEntrypt::systemKey()
{
    // Read on every call, so a key set through the environment applies at once.
    // The provider holds no state, so a local one answers as the application's does.
    return QxOption().getConfig(QxOption::SystemKey);
}

QString QxEntrypt::systemEncrypt(const QString &str)
{
    return encrypt(str, systemKey(), 0, 0);
}

QString QxEntrypt::systemDecrypt(const QString &str)
{
    return decrypt(str, systemKey(), 0, 0);
}

QString QxEntrypt::base64Encrypt(const QString &str)
{
    try {
        return QString::fromLatin1(str.toUtf8().toBase64());
    } catch (...) {
        return QString();
    }
}

QString QxEntrypt::base64Decrypt(const QString &str)
{
    try {
        // Qt's lenient decoder skips characters outside the alphabet.
        return QString::fromUtf8(cutAtZero(QByteArray::fromBase64(str.toUtf8())));
    } catch (...) {
        return QString();
    }
}

QString QxEntrypt::md5(const QString &str, int type)
{
    try {
        const QString hex
            = QString::fromLatin1(QCryptographicHash::hash(str.toUtf8(), QCryptographicHash::Md5).toHex());
        return type == 16 ? hex.mid(16) : hex;
    } catch (...) {
        return QString();
    }
}

QString QxEntrypt::encodeURI(const QString &str, const QString &codecName)
{
    QTextCodec *codec = QTextCodec::codecForName(codecName.toLatin1());
    if (!codec)
        return QString();
    const QByteArray bytes = codec->fromUnicode(str);
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const uchar b = uchar(c);
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
            out += QLatin1Char(c);
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 0xF]);
        }
    }
    return out;
}

QString QxEntrypt::decodeURI(const QString &str, const QString &codecName)
{
    QTextCodec *codec = QTextCodec::codecForName(codecName.toLatin1());
    if (!codec)
        return QString();
    QByteArray bytes;
    bytes.reserve(str.size());
    int i = 0;
    while (i < str.size()) {
        if (str.at(i) == QLatin1Char('%')) {
            if (i + 2 < str.size()) {
                const int high = hexValue(str.at(i + 1));
                const int low = hexValue(str.at(i + 2));
                bytes.append(char(high < 0 || low < 0 ? 0 : high * 16 + low));
                i += 3;
            } else {
                bytes.append('%');
                ++i;
            }
            continue;
        }
        // Plain runs are converted whole so surrogate pairs stay intact.
        int end = str.indexOf(QLatin1Char('%'), i);
        if (end < 0)
            end = str.size();
        bytes.append(str.midRef(i, end - i).toUtf8());
        i = end;
    }
    return codec->toUnicode(bytes);
}
