// Throughput of cry.encrypt / cry.decrypt on 1 MB of text beside five bare XXTEA rounds over the
// same chunk sizes, the four taking turns in rounds; medians with min and max.
//   bench_services_entrypt [rounds]      (default 7)
#include "base/qxentrypt.h"
#include "benchfigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Added to sum once per encryption round and subtracted once per decryption round.
constexpr quint32 delta = 0x9E3779B9u;

// Bare XXTEA over little-endian words (x86), the published form.
void btea(quint32 *v, int n, const quint32 *k)
{
    quint32 y, z, sum = 0;
    // The round count falls as the block grows: 4 words give 6 + 13 = 19 rounds, and 100 words
    // give 6.
    quint32 p, rounds = 6 + 52 / n, e;
    z = v[n - 1];
    while (rounds-- > 0) {
        sum += delta;
        e = (sum >> 2) & 3;
        // Each word is mixed with its right neighbour y and its freshly updated left neighbour z,
        // in place.
        for (p = 0; p < quint32(n - 1); p++) {
            y = v[p + 1];
            z = v[p] += (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z)));
        }
        y = v[0];
        // The loop leaves p at n - 1, so the last word wraps around to v[0] as its right
        // neighbour.
        z = v[n - 1] += (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z)));
    }
}

void bteaDecrypt(quint32 *v, int n, const quint32 *k)
{
    quint32 y, z, sum, p, rounds = 6 + 52 / n, e;
    // Starts from encryption's final sum and walks the rounds backwards; delta is odd, so sum
    // reaches zero only after exactly rounds steps.
    sum = rounds * delta;
    y = v[0];
    while (sum != 0) {
        e = (sum >> 2) & 3;
        // Undoes the words in reverse order, right to left, ending with v[0] once p is 0.
        for (p = n - 1; p > 0; p--) {
            z = v[p - 1];
            y = v[p] -= (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z)));
        }
        z = v[n - 1];
        y = v[0] -= (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z)));
        sum -= delta;
    }
}

const quint32 key[4] = {0x6b, 0, 0, 0};

QByteArray bareEncryptRound(const QByteArray &data)
{
    // Takes one word per started group of four bytes, plus one word for the byte length. For
    // example, 10 bytes give 3 + 1 = 4 words, which is 16 bytes or 24 base64 characters.
    const int words = (data.size() + 3) / 4 + 1;
    std::vector<quint32> v(size_t(words), 0);
    // The vector is zero-filled, so the padding after the data is zero.
    std::memcpy(v.data(), data.constData(), size_t(data.size()));
    v[size_t(words - 1)] = quint32(data.size());
    btea(v.data(), words, key);
    // The raw view over v lives only until toBase64 returns its own copy.
    return QByteArray::fromRawData(reinterpret_cast<const char *>(v.data()), words * 4).toBase64();
}

QByteArray bareDecryptRound(const QByteArray &text)
{
    const QByteArray bytes = QByteArray::fromBase64(text);
    const int words = bytes.size() / 4;
    std::vector<quint32> v(size_t(words), 0);
    std::memcpy(v.data(), bytes.constData(), size_t(words) * 4);
    bteaDecrypt(v.data(), words, key);
    // The last word holds the original byte length, which cuts off the padding.
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v[size_t(words - 1)]));
}

void print(const char *what, const Figure &f, const Figure *anchor)
{
    std::printf("  %-38s: %7.1f ms (min %.1f, max %.1f)", what, f.median, f.min, f.max);
    if (anchor)
        std::printf("  anchor %.1f ms  ratio %.2f", anchor->median, f.median / anchor->median);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString text;
    while (text.toUtf8().size() < 1024 * 1024)
        text += QStringLiteral("Plain text with \u4e2d\u6587 characters and digits 0123456789. ");
    QxEntrypt cry;
    const QString cipher = cry.encrypt(text, QStringLiteral("k"));
    if (cry.decrypt(cipher, QStringLiteral("k")) != text)
        return 1;

    const QByteArray base64 = text.toUtf8().toBase64();
    QList<QByteArray> parts;
    const auto bareEncrypt = [&]() {
        parts.clear();
        // Chunks the base64 of the text the way cry does and wraps each chunk roundCount times.
        // Each round enciphers the base64 output of the one before, so the chunk grows with every
        // round.
        for (int at = 0; at < base64.size(); at += QxEntrypt::chunkSize) {
            QByteArray bytes = base64.mid(at, QxEntrypt::chunkSize);
            for (int round = 0; round < QxEntrypt::roundCount; ++round)
                bytes = bareEncryptRound(bytes);
            parts << bytes;
        }
    };
    // Filled once before timing so the decrypt side has chunks from its first round.
    bareEncrypt();
    QString sink;
    std::vector<double> encryptMs, decryptMs, bareEncryptMs, bareDecryptMs;
    const std::vector<std::function<void()>> sides = {
        [&] { encryptMs.push_back(timeMs([&] { sink = cry.encrypt(text, QStringLiteral("k")); })); },
        [&] { decryptMs.push_back(timeMs([&] { sink = cry.decrypt(cipher, QStringLiteral("k")); })); },
        [&] { bareEncryptMs.push_back(timeMs(bareEncrypt)); },
        [&] {
            bareDecryptMs.push_back(timeMs([&] {
                // Takes each chunk by value, so parts stays intact for later rounds.
                for (QByteArray bytes : parts) {
                    for (int round = 0; round < QxEntrypt::roundCount; ++round)
                        bytes = bareDecryptRound(bytes);
                    sink = QString::fromLatin1(bytes);
                }
            }));
        },
    };
    // The sides take turns, the order turning each round, so warm-up and load favour none.
    const int rounds = argc > 1 ? qMax(3, atoi(argv[1])) : 7;
    // Round r starts at side r modulo 4; round 1, for example, runs decrypt, bare encrypt, bare
    // decrypt, then encrypt.
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < sides.size(); ++k)
            sides[(k + size_t(round)) % sides.size()]();
    }
    const double megabytes = text.toUtf8().size() / (1024.0 * 1024.0);
    std::printf("cry on %.2f MB of UTF-8 text, %d chunks, %d rounds, sides interleaved\n", megabytes,
        int(parts.size()), rounds);
    const Figure bareEncryptFigure = figureOf(bareEncryptMs);
    const Figure bareDecryptFigure = figureOf(bareDecryptMs);
    print("bare XXTEA, 5 rounds per chunk, encrypt", bareEncryptFigure, nullptr);
    print("cry.encrypt", figureOf(encryptMs), &bareEncryptFigure);
    print("bare XXTEA, 5 rounds per chunk, decrypt", bareDecryptFigure, nullptr);
    print("cry.decrypt", figureOf(decryptMs), &bareDecryptFigure);
    return 0;
}
