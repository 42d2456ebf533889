#ifndef QXENTRYPT_H
#define QXENTRYPT_H

#include "base/cvxglobal.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// Text transformations for page scripts ("cry"): a keyed XXTEA/base64 text cipher, digests and
// percent-encoding in a chosen code page. Holds no state: every routine works on its own temporaries,
// so the object may be used from any thread (the package preparation calls the routines of the
// public C++ section from its worker thread).
class QxEntrypt final : public QObject
{
    Q_OBJECT
public:
    // Called with a fresh result buffer of many megabytes before the cipher fills it (see
    // platform/memoryadvice.h); the owner that knows the system passes one in.
    using FillAdvice = void (*)(void *data, qint64 bytes);

    explicit QxEntrypt(QObject *parent = nullptr, FillAdvice fillAdvice = nullptr);

    // Cipher text exchanged with other parties depends on these values: never change them.
    static constexpr int chunkSize = 10240;
    static constexpr int roundCount = 5;
    static constexpr int longestKey = 1023;
    static constexpr int roundLimit = 81919;
    static constexpr int oneRoundLimit = 511999;

    // The part of key that keys the cipher for (startIndex, length).
    static QString keyWindow(const QString &key, int startIndex, int length);
    // One XXTEA round: data bytes to base64 text of the enciphered words, and back. Inputs or keys
    // longer than limit bytes, and text that fails to decipher, give empty bytes.
    static QByteArray encryptRound(const QByteArray &data, const QByteArray &key, int limit = roundLimit);
    static QByteArray decryptRound(const QByteArray &text, const QByteArray &key, int limit = roundLimit);
    // Restores a text enciphered by one encryptRound under the key window of key.
    QString decryptOneRound(const QString &str, const QString &key, int startIndex = 0, int length = 0) const;
    // XORs every UTF-8 byte of str with the low byte of k.
    QString byteXor(const QString &str, int k) const;

public slots:
    QString encrypt(const QString &str, const QString &key, int startIndex = 0, int length = 0);
    QString decrypt(const QString &str, const QString &key, int startIndex = 0, int length = 0);
    QString systemEncrypt(const QString &str);
    QString systemDecrypt(const QString &str);
    QString base64Encrypt(const QString &str);
    QString base64Decrypt(const QString &str);
    QString md5(const QString &str, int type = 32);
    QString encodeURI(const QString &str, const QString &codecName = QStringLiteral("GB2312"));
    QString decodeURI(const QString &str, const QString &codecName = QStringLiteral("GB2312"));

private:
    FillAdvice m_fillAdvice;
    // Length of the part that roundCount rounds make of a chunk of length base64 characters.
    static qint64 enciphered(int length);
    static QByteArray keyBytes(const QString &key, int startIndex, int length, int textLength);
    static QString systemKey();
};

#endif // QXENTRYPT_H
