#ifndef QXFILE_H
#define QXFILE_H

#include "base/cvxglobal.h"

#include <QThread>
#include <QVariant>
#include <QVariantList>

class QxFileSync;

// The script object "file": whole-file operations run on this object's thread while the calling
// thread keeps processing its events. Each call is one job queued on the worker with its own
// arguments and result, so a call made during another call's wait cannot disturb it.
class QxFile final : public QThread
{
    Q_OBJECT
public:
    enum Operation {
        ReadByteArray = 1,
        ReadString = 2,
        IsExits = 3,
        Remove = 4,
        Rename = 5,
        Link = 6,
        Copy = 7,
        Size = 8,
        Permissions = 9,
        Info = 10,
        Write = 11,
        Append = 12,
        WriteData = 13,
        ReadData = 14,
        WriteBinary = 15,
        ReadBinary = 16,
        GetMd5File = 17,
        ToImageBase64 = 18,
        ToBase64 = 19,
        FromBase64 = 20,
        GetEncodingName = 21,
    };

    explicit QxFile(QObject *parent = nullptr);
    ~QxFile() override;

public slots:
    QVariant readByteArray(const QVariant &varFilename, const QString &encode = QStringLiteral("UTF-8"));
    QVariant readString(const QVariant &varFilename, const QString &encode = QStringLiteral("UTF-8"));
    QVariant isExits(const QVariant &varFilename);
    QVariant remove(const QVariant &varFilename);
    QVariant rename(const QVariant &varOldName, const QVariant &varNewName);
    QVariant link(const QVariant &oldname, const QVariant &newName);
    QVariant copy(const QVariant &varFileName, const QVariant &varNewName);
    QVariant size(const QVariant &varFilename);
    QVariant permissions(const QVariant &varFilename, int _permissions);
    QVariant info(const QVariant &varFilename);
    QVariant write(
        const QVariant &varFilename, const QVariant &text, const QString &encode = QStringLiteral("UTF-8"));
    QVariant append(
        const QVariant &varFilename, const QVariant &text, const QString &encode = QStringLiteral("UTF-8"));
    QVariant writeData(const QVariant &varFilename, const QVariant &text);
    QVariant readData(const QVariant &varFilename);
    QVariant writeBinary(const QVariant &varFilename, const QVariant &text);
    QVariant readBinary(const QVariant &varFilename);
    QVariant getMd5File(const QString &filePath);
    QVariant toImageBase64(const QString &filePath, int width = 0, int height = 0);
    QVariant toBase64(const QString &fileName);
    QVariant fromBase64(const QString &base64, const QString &fileName);
    QVariant getEncodingName(const QString &fileName);

private:
    // Queues one operation on the worker and waits responsively for its result.
    QVariant call(Operation operation, const QVariantList &arguments);
    // Runs on the worker thread: unpacks the arguments and calls the worker's method.
    static QVariant dispatch(QxFileSync *worker, Operation operation, const QVariantList &arguments);

    QxFileSync *m_worker;
};

#endif // QXFILE_H
