/*
 * Declares the file operations behind a script file object. They cover reading and writing text in
 * a given encoding, raw data and binary data, and base64 conversion. They also query or change
 * files: existence, removal, rename, link, copy, size, permissions and info. Every operation
 * answers with a QVariant, so one return type carries either the result or the failure value. Text
 * operations use UTF-8 when no encoding is passed.
 */
#ifndef QXFILESYNC_H
#define QXFILESYNC_H

#include "base/cvxglobal.h"

#include <QObject>
#include <QString>
#include <QVariant>

class QxBMBinaryIO;

// The worker of the file service: one method per script operation of QxFile, run on the file
// service's thread. File names declared QVariant must hold a string; anything else gives the
// operation's failure value.
class QxFileSync final : public QObject
{
    Q_OBJECT
public:
    explicit QxFileSync(QObject *parent = nullptr);
    ~QxFileSync() override;

    QVariant _readByteArray(const QVariant &varFilename, const QString &encode = QStringLiteral("UTF-8"));
    QVariant _readString(const QVariant &varFilename, const QString &encode = QStringLiteral("UTF-8"));
    QVariant _isExits(const QVariant &varFilename);
    QVariant _remove(const QVariant &varFilename);
    QVariant _rename(const QVariant &varOldName, const QVariant &varNewName);
    QVariant _link(const QVariant &oldname, const QVariant &newName);
    QVariant _copy(const QVariant &varFileName, const QVariant &varNewName);
    QVariant _size(const QVariant &varFilename);
    QVariant _permissions(const QVariant &varFilename, int _permissions);
    QVariant _info(const QVariant &varFilename);
    QVariant _write(
        const QVariant &varFilename, const QVariant &text, const QString &encode = QStringLiteral("UTF-8"));
    QVariant _append(
        const QVariant &varFilename, const QVariant &text, const QString &encode = QStringLiteral("UTF-8"));
    QVariant _writeData(const QVariant &varFilename, const QVariant &text);
    QVariant _readData(const QVariant &varFilename);
    QVariant _writeBinary(const QVariant &varFilename, const QVariant &text);
    QVariant _readBinary(const QVariant &varFilename);
    // The last five operations take their paths as QString, so the string check that the QVariant
    // file names need does not apply to them.
    QVariant _getMd5File(const QString &filePath);
    QVariant _toImageBase64(const QString &filePath, int width = 0, int height = 0);
    QVariant _toBase64(const QString &fileName);
    QVariant _fromBase64(const QString &base64, const QString &fileName);
    QVariant _getEncodingName(const QString &fileName);

private:
    // Held through a pointer to a forward-declared class, so this header needs no definition of
    // QxBMBinaryIO.
    QxBMBinaryIO *m_binary;
};

#endif // QXFILESYNC_H
