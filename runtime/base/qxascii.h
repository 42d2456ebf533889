#ifndef QXASCII_H
#define QXASCII_H

#include <QByteArray>
#include <QtGlobal>
#include <cstring>

// Scans for ASCII bytes, eight at a time: text that is pure ASCII reads the same in every
// charset the system meets, so converters test for it first and skip their codecs.
class QxAscii
{
public:
    // Length of the run of ASCII bytes at the start of [data, data + size).
    static int prefixLength(const char *data, int size)
    {
        int i = 0;
        for (; size - i >= 8; i += 8) {
            quint64 word;
            std::memcpy(&word, data + i, sizeof word);
            if (word & 0x8080808080808080ull)
                break;
        }
        while (i < size && uchar(data[i]) < 0x80)
            ++i;
        return i;
    }

    static bool isAscii(const QByteArray &bytes)
    {
        return prefixLength(bytes.constData(), bytes.size()) == bytes.size();
    }
};

#endif // QXASCII_H
