/*
 * Builds a binary Qt resource from an application folder or a .qrc file by running rcc, then turns
 * it into the package text. resourceOf works in a temporary folder, writing a .qrc for a folder
 * and reading back what rcc produced. pack base64-encodes that resource, encrypts it piece by
 * piece with the two text keys, and wraps the JSON array of pieces in byte-key and base64 layers.
 */
#include "packer.h"

#include "base/qxentrypt.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

Packer::Packer(const QString &keyB, const QString &keyC, int byteKeyA, int byteKeyB)
    : m_keyB(keyB)
    , m_keyC(keyC)
    , m_byteKeyA(byteKeyA)
    , m_byteKeyB(byteKeyB)
{
}

QByteArray Packer::resourceOf(const QString &input, const QString &rcc, const QString &prefix,
    const QStringList &excluded, QString *error)
{
    // Everything written here is deleted when the function returns, which is why the result is
    // read into memory before returning.
    QTemporaryDir work;
    QString qrc = input;
    const QFileInfo info(input);
    if (info.isDir()) {
        qrc = work.filePath("package.qrc");
        QFile file(qrc);
        if (!file.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write %1").arg(qrc);
            return {};
        }
        QXmlStreamWriter xml(&file);
        xml.writeStartElement("RCC");
        xml.writeStartElement("qresource");
        xml.writeAttribute("prefix", prefix);
        const QDir root(info.absoluteFilePath());
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files << root.relativeFilePath(it.next());
        // Sorted so the same folder always gives the same .qrc with the same file order.
        files.sort();
        for (const QString &relative : files) {
            // Exclusions match the relative path exactly, with '/' separators, for example
            // "img/logo.png".
            if (excluded.contains(relative))
                continue;
            xml.writeStartElement("file");
            // The alias places each file at the prefix plus its relative path, so main.html under
            // the prefix /Corvanix is read as :/Corvanix/main.html.
            xml.writeAttribute("alias", relative);
            xml.writeCharacters(root.absoluteFilePath(relative));
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndElement();
    } else if (!info.isFile()) {
        *error = QStringLiteral("%1 is neither a folder nor a .qrc file").arg(input);
        return {};
    }
    const QString output = work.filePath("package.rcc");
    QProcess process;
    // rcc's own messages go straight to this tool's output and error streams.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(rcc, {"--binary", "-o", output, qrc});
    // rcc gets up to two minutes; a timeout, a crash or a nonzero exit all give the same error.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        *error = QStringLiteral("%1 failed on %2").arg(rcc, qrc);
        return {};
    }
    QFile result(output);
    if (!result.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("rcc wrote no resource");
        return {};
    }
    return result.readAll();
}

QByteArray Packer::pack(const QByteArray &resource, int pieceLength) const
{
    QxEntrypt cipher;
    const QString text = QString::fromLatin1(resource.toBase64());
    QJsonArray pieces;
    // The base64 text is cut into pieces of pieceLength characters, the last one shorter: 10
    // characters with a length of 4 give pieces of 4, 4 and 2.
    for (int start = 0; start < text.size(); start += pieceLength) {
        const QByteArray piece = text.mid(start, pieceLength).toLatin1();
        // The runtime undoes the outer layer with key B first, then the inner one with key C, each
        // with the key window of a text starting at index 0.
        const QByteArray inner = QxEntrypt::encryptRound(
            piece, QxEntrypt::keyWindow(m_keyC, 0, piece.size()).toLocal8Bit(), QxEntrypt::oneRoundLimit);
        const QByteArray outer = QxEntrypt::encryptRound(
            inner, QxEntrypt::keyWindow(m_keyB, 0, inner.size()).toLocal8Bit(), QxEntrypt::oneRoundLimit);
        pieces.append(QString::fromLatin1(outer));
    }
    const QString document = QString::fromUtf8(QJsonDocument(pieces).toJson(QJsonDocument::Compact));
    // The compact JSON array is XORed with byte key B, passed through base64Encrypt, then XORed
    // with byte key A, so reading it back means undoing these steps in reverse order.
    const QString layered
        = cipher.byteXor(cipher.base64Encrypt(cipher.byteXor(document, m_byteKeyB)), m_byteKeyA);
    // Three fixed bytes come before the UTF-8 of the layered text.
    return QByteArray("\xEF\xBB\xBF") + layered.toUtf8();
}
