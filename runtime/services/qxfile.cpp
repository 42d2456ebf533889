/*
 * Forwards every script call to a QxFileSync worker that lives on this thread. call starts the
 * thread on first use, queues the chosen worker method with copies of the arguments, and waits
 * through QxResponsiveWait until the job has stored its QVariant. The worker is created in the
 * constructor and moved here, so all its methods run on this thread one after another in queue
 * order. The destructor queues the quit behind any pending jobs, waits for the thread to end and
 * only then deletes the worker.
 */
#include "services/qxfile.h"

#include "base/qxresponsivewait.h"
#include "services/qxfilesync.h"

QxFile::QxFile(QObject *parent)
    : QThread(parent)
    , m_worker(new QxFileSync)
{
    setObjectName(QStringLiteral("QxFile"));
    // The worker is created without a parent so it can be moved alone; it must be on this thread
    // before the first job is queued to it.
    m_worker->moveToThread(this);
}

QxFile::~QxFile()
{
    if (isRunning()) {
        // Quit behind the jobs already queued: their callers are waiting for them.
        QMetaObject::invokeMethod(
            m_worker, [this]() { quit(); }, Qt::QueuedConnection);
        // After wait returns the event loop has ended, so no job is still running in the worker
        // when it is deleted below.
        wait();
    }
    delete m_worker;
}

template<typename... Parameters, typename... Arguments>
QVariant QxFile::call(QVariant (QxFileSync::*method)(Parameters...), const Arguments &...arguments)
{
    // The thread is started on first use and then serves every call of this object.
    if (!isRunning())
        start(QThread::InheritPriority);
    // result is captured by reference, which holds only because QxResponsiveWait::run returns
    // after the job has run; the arguments are captured by copy, so the job never refers to the
    // caller's temporaries.
    QVariant result;
    // A local copy of the pointer, so the job captures the worker itself rather than this.
    QxFileSync *worker = m_worker;
    QxResponsiveWait::run(worker, [&result, worker, method, arguments...]() {
        try {
            result = (worker->*method)(arguments...);
        } catch (...) {
            // Out of memory on a huge file: a falsy result, as for any failed operation.
            result = QVariant(0);
        }
    });
    return result;
}

QVariant QxFile::readByteArray(const QVariant &varFilename, const QString &encode)
{
    return call(&QxFileSync::_readByteArray, varFilename, encode);
}

QVariant QxFile::readString(const QVariant &varFilename, const QString &encode)
{
    return call(&QxFileSync::_readString, varFilename, encode);
}

QVariant QxFile::isExits(const QVariant &varFilename)
{
    return call(&QxFileSync::_isExits, varFilename);
}

QVariant QxFile::remove(const QVariant &varFilename)
{
    return call(&QxFileSync::_remove, varFilename);
}

QVariant QxFile::rename(const QVariant &varOldName, const QVariant &varNewName)
{
    return call(&QxFileSync::_rename, varOldName, varNewName);
}

QVariant QxFile::link(const QVariant &oldname, const QVariant &newName)
{
    return call(&QxFileSync::_link, oldname, newName);
}

QVariant QxFile::copy(const QVariant &varFileName, const QVariant &varNewName)
{
    return call(&QxFileSync::_copy, varFileName, varNewName);
}

QVariant QxFile::size(const QVariant &varFilename)
{
    return call(&QxFileSync::_size, varFilename);
}

QVariant QxFile::permissions(const QVariant &varFilename, int _permissions)
{
    return call(&QxFileSync::_permissions, varFilename, _permissions);
}

QVariant QxFile::info(const QVariant &varFilename)
{
    return call(&QxFileSync::_info, varFilename);
}

QVariant QxFile::write(const QVariant &varFilename, const QVariant &text, const QString &encode)
{
    return call(&QxFileSync::_write, varFilename, text, encode);
}

QVariant QxFile::append(const QVariant &varFilename, const QVariant &text, const QString &encode)
{
    return call(&QxFileSync::_append, varFilename, text, encode);
}

QVariant QxFile::writeData(const QVariant &varFilename, const QVariant &text)
{
    return call(&QxFileSync::_writeData, varFilename, text);
}

QVariant QxFile::readData(const QVariant &varFilename)
{
    return call(&QxFileSync::_readData, varFilename);
}

QVariant QxFile::writeBinary(const QVariant &varFilename, const QVariant &text)
{
    return call(&QxFileSync::_writeBinary, varFilename, text);
}

QVariant QxFile::readBinary(const QVariant &varFilename)
{
    return call(&QxFileSync::_readBinary, varFilename);
}

QVariant QxFile::getMd5File(const QString &filePath)
{
    return call(&QxFileSync::_getMd5File, filePath);
}

QVariant QxFile::toImageBase64(const QString &filePath, int width, int height)
{
    return call(&QxFileSync::_toImageBase64, filePath, width, height);
}

QVariant QxFile::toBase64(const QString &fileName)
{
    return call(&QxFileSync::_toBase64, fileName);
}

QVariant QxFile::fromBase64(const QString &base64, const QString &fileName)
{
    return call(&QxFileSync::_fromBase64, base64, fileName);
}

QVariant QxFile::getEncodingName(const QString &fileName)
{
    return call(&QxFileSync::_getEncodingName, fileName);
}
