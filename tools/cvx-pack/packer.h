#ifndef PACKER_H
#define PACKER_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// Builds the package member from a Qt binary resource: base64 pieces, each enciphered twice, in a
// JSON array, then byte XOR, base64 and byte XOR again, as UTF-8 text with a byte-order mark.
class Packer final
{
public:
    Packer(const QString &keyB, const QString &keyC, int byteKeyA, int byteKeyB);

    // The resource of a folder (its files below prefix) or of a .qrc file, made by rcc.
    static QByteArray resourceOf(const QString &input, const QString &rcc, const QString &prefix,
        const QStringList &excluded, QString *error);

    // Pieces of the resource's base64 text; small enough for one decryption round of the runtime.
    QByteArray pack(const QByteArray &resource, int pieceLength = 262144) const;

private:
    QString m_keyB;
    QString m_keyC;
    int m_byteKeyA;
    int m_byteKeyB;
};

#endif // PACKER_H
