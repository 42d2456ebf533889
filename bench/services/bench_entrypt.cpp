// Throughput of cry.encrypt / cry.decrypt on 1 MB of text beside five bare XXTEA rounds over the
// same chunk sizes.
#include "base/qxentrypt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr quint32 delta = 0x9E3779B9u;

// Bare XXTEA over little-endian words (x86), the published form.
void btea(quint32 *v, int n, const quint32 *k)
{
    quint32 y, z, sum = 0;
    quint32 p, rounds = 6 + 52 / n, e;
    z = v[n - 1];
    while (rounds-- > 0) {
        sum += delta;
        e = (sum >> 2) & 3;
        for (p = 0; p < quint32(n - 1); p++) {
            y = v[p + 1];
            z = v[p] += (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z)));
        }
        y = v[0];
        z = v[n - 1] += (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z)));
    }
}

void bteaDecrypt(quint32 *v, int n, const quint32 *k)
{
    quint32 y, z, sum, p, rounds = 6 + 52 / n, e;
    sum = rounds * delta;
    y = v[0];
    while (sum != 0) {
        e = (sum >> 2) & 3;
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
    const int words = (data.size() + 3) / 4 + 1;
    std::vector<quint32> v(size_t(words), 0);
    std::memcpy(v.data(), data.constData(), size_t(data.size()));
    v[size_t(words - 1)] = quint32(data.size());
    btea(v.data(), words, key);
    return QByteArray::fromRawData(reinterpret_cast<const char *>(v.data()), words * 4).toBase64();
}

QByteArray bareDecryptRound(const QByteArray &text)
{
    const QByteArray bytes = QByteArray::fromBase64(text);
    const int words = bytes.size() / 4;
    std::vector<quint32> v(size_t(words), 0);
    std::memcpy(v.data(), bytes.constData(), size_t(words) * 4);
    bteaDecrypt(v.data(), words, key);
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v[size_t(words - 1)]));
}

double medianMs(const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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

    QString sink;
    const double encryptMs = medianMs([&]() { sink = cry.encrypt(text, QStringLiteral("k")); });
    const double decryptMs = medianMs([&]() { sink = cry.decrypt(cipher, QStringLiteral("k")); });
    const QByteArray base64 = text.toUtf8().toBase64();
    QList<QByteArray> parts;
    const double bareEncryptMs = medianMs([&]() {
        parts.clear();
        for (int at = 0; at < base64.size(); at += QxEntrypt::chunkSize) {
            QByteArray bytes = base64.mid(at, QxEntrypt::chunkSize);
            for (int round = 0; round < QxEntrypt::roundCount; ++round)
                bytes = bareEncryptRound(bytes);
            parts << bytes;
        }
    });
    const double bareDecryptMs = medianMs([&]() {
        for (QByteArray bytes : parts) {
            for (int round = 0; round < QxEntrypt::roundCount; ++round)
                bytes = bareDecryptRound(bytes);
            sink = QString::fromLatin1(bytes);
        }
    });
    const double megabytes = text.toUtf8().size() / (1024.0 * 1024.0);
    std::printf("cry on %.2f MB of UTF-8 text, %d chunks (median of 7)\n", megabytes, int(parts.size()));
    std::printf("  bare XXTEA, 5 rounds per chunk, encrypt  %7.1f ms\n", bareEncryptMs);
    std::printf("  cry.encrypt                               %7.1f ms  (%.2fx bare)\n", encryptMs,
        encryptMs / bareEncryptMs);
    std::printf("  bare XXTEA, 5 rounds per chunk, decrypt  %7.1f ms\n", bareDecryptMs);
    std::printf("  cry.decrypt                               %7.1f ms  (%.2fx bare)\n", decryptMs,
        decryptMs / bareDecryptMs);
    return 0;
}
