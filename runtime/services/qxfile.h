#ifndef QXFILE_H
#define QXFILE_H

#include "base/cvxglobal.h"

#include <QThread>
#include <QVariant>

class QxFileSync;

// The script object "file": whole-file operations run on this object's thread while the calling
// thread keeps processing its events. Each call is one job queued on the worker with its own
// arguments and result, so a call made during another call's wait cannot disturb it.
class QxFile final : public QThread
{
    Q_OBJECT
public:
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
    // Runs the worker's method with copies of the arguments on the worker's thread and waits
    // responsively for its result.
    template<typename... Parameters, typename... Arguments>
    QVariant call(QVariant (QxFileSync::*method)(Parameters...), const Arguments &...arguments);

    QxFileSync *m_worker;
};

#endif // QXFILE_H
