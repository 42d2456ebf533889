#include "services/qxfile.h"

#include "base/qxresponsivewait.h"
#include "services/qxfilesync.h"

QxFile::QxFile(QObject *parent)
    : QThread(parent)
    , m_worker(new QxFileSync)
{
    setObjectName(QStringLiteral("QxFile"));
    m_worker->moveToThread(this);
}

QxFile::~QxFile()
{
    if (isRunning()) {
        // Quit behind the jobs already queued: their callers are waiting for them.
        QMetaObject::invokeMethod(
            m_worker, [this]() { quit(); }, Qt::QueuedConnection);
        wait();
    }
    delete m_worker;
}

QVariant QxFile::call(Operation operation, const QVariantList &arguments)
{
    // The thread is started on first use and then serves every call of this object.
    if (!isRunning())
        start(QThread::InheritPriority);
    QVariant result;
    QxFileSync *worker = m_worker;
    QxResponsiveWait::run(worker,
        [&result, worker, operation, arguments]() { result = dispatch(worker, operation, arguments); });
    return result;
}

QVariant QxFile::dispatch(QxFileSync *worker, Operation operation, const QVariantList &a)
{
    try {
        switch (operation) {
        case ReadByteArray:
            return worker->_readByteArray(a.at(0), a.at(1).toString());
        case ReadString:
            return worker->_readString(a.at(0), a.at(1).toString());
        case IsExits:
            return worker->_isExits(a.at(0));
        case Remove:
            return worker->_remove(a.at(0));
        case Rename:
            return worker->_rename(a.at(0), a.at(1));
        case Link:
            return worker->_link(a.at(0), a.at(1));
        case Copy:
            return worker->_copy(a.at(0), a.at(1));
        case Size:
            return worker->_size(a.at(0));
        case Permissions:
            return worker->_permissions(a.at(0), a.at(1).toInt());
        case Info:
            return worker->_info(a.at(0));
        case Write:
            return worker->_write(a.at(0), a.at(1), a.at(2).toString());
        case Append:
            return worker->_append(a.at(0), a.at(1), a.at(2).toString());
        case WriteData:
            return worker->_writeData(a.at(0), a.at(1));
        case ReadData:
            return worker->_readData(a.at(0));
        case WriteBinary:
            return worker->_writeBinary(a.at(0), a.at(1));
        case ReadBinary:
            return worker->_readBinary(a.at(0));
        case GetMd5File:
            return worker->_getMd5File(a.at(0).toString());
        case ToImageBase64:
            return worker->_toImageBase64(a.at(0).toString(), a.at(1).toInt(), a.at(2).toInt());
        case ToBase64:
            return worker->_toBase64(a.at(0).toString());
        case FromBase64:
            return worker->_fromBase64(a.at(0).toString(), a.at(1).toString());
        case GetEncodingName:
            return worker->_getEncodingName(a.at(0).toString());
        }
    } catch (...) {
        // Out of memory on a huge file: a falsy result, as for any failed operation.
        return QVariant(0);
    }
    return QVariant();
}

QVariant QxFile::readByteArray(const QVariant &varFilename, const QString &encode)
{
    return call(ReadByteArray, {varFilename, encode});
}

QVariant QxFile::readString(const QVariant &varFilename, const QString &encode)
{
    return call(ReadString, {varFilename, encode});
}

QVariant QxFile::isExits(const QVariant &varFilename)
{
    return call(IsExits, {varFilename});
}

QVariant QxFile::remove(const QVariant &varFilename)
{
    return call(Remove, {varFilename});
}

QVariant QxFile::rename(const QVariant &varOldName, const QVariant &varNewName)
{
    return call(Rename, {varOldName, varNewName});
}

QVariant QxFile::link(const QVariant &oldname, const QVariant &newName)
{
    return call(Link, {oldname, newName});
}

QVariant QxFile::copy(const QVariant &varFileName, const QVariant &varNewName)
{
    return call(Copy, {varFileName, varNewName});
}

QVariant QxFile::size(const QVariant &varFilename)
{
    return call(Size, {varFilename});
}

QVariant QxFile::permissions(const QVariant &varFilename, int _permissions)
{
    return call(Permissions, {varFilename, _permissions});
}

QVariant QxFile::info(const QVariant &varFilename)
{
    return call(Info, {varFilename});
}

QVariant QxFile::write(const QVariant &varFilename, const QVariant &text, const QString &encode)
{
    return call(Write, {varFilename, text, encode});
}

QVariant QxFile::append(const QVariant &varFilename, const QVariant &text, const QString &encode)
{
    return call(Append, {varFilename, text, encode});
}

QVariant QxFile::writeData(const QVariant &varFilename, const QVariant &text)
{
    return call(WriteData, {varFilename, text});
}

QVariant QxFile::readData(const QVariant &varFilename)
{
    return call(ReadData, {varFilename});
}

QVariant QxFile::writeBinary(const QVariant &varFilename, const QVariant &text)
{
    return call(WriteBinary, {varFilename, text});
}

QVariant QxFile::readBinary(const QVariant &varFilename)
{
    return call(ReadBinary, {varFilename});
}

QVariant QxFile::getMd5File(const QString &filePath)
{
    return call(GetMd5File, {filePath});
}

QVariant QxFile::toImageBase64(const QString &filePath, int width, int height)
{
    return call(ToImageBase64, {filePath, width, height});
}

QVariant QxFile::toBase64(const QString &fileName)
{
    return call(ToBase64, {fileName});
}

QVariant QxFile::fromBase64(const QString &base64, const QString &fileName)
{
    return call(FromBase64, {base64, fileName});
}

QVariant QxFile::getEncodingName(const QString &fileName)
{
    return call(GetEncodingName, {fileName});
}
