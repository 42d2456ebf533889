/*
 * Implements the application script object. Most slots forward to the platform layer, a shared
 * helper, Qt, the mutex map, or the one QxDataSeg child made in the constructor, so every memory
 * and shared accessor reaches the same process-wide sections. Further instances are QProcess
 * objects started from this executable and tracked until this object goes.
 */
#include "process/qxapplication.h"

#include "base/qaxhelper.h"
#include "platform/copydata.h"
#include "platform/moduleloader.h"
#include "platform/windowops.h"
#include "process/qxdataseg.h"
#include "process/qxwebsocketmodule.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <QWebSettings>

QxApplication::QxApplication(QObject *parent)
    : QObject(parent)
    , m_dataSeg(new QxDataSeg(this))
{
}

QxApplication::~QxApplication()
{
    // Processes from run() are created without a parent. Here each one still alive is killed,
    // given up to three seconds to finish, then deleted. A QPointer reads null if the process was
    // deleted elsewhere, and that entry is skipped.
    for (const QPointer<QProcess> &process : qAsConst(m_processes)) {
        if (process) {
            process->kill();
            process->waitForFinished(3000);
            delete process.data();
        }
    }
}

void QxApplication::setMainHandle(int hWnd)
{
    QAxHelper::instance()->setMainWindowHwnd(hWnd);
}

int QxApplication::getMainHandle()
{
    return QAxHelper::instance()->getMainWindowHwnd();
}

void QxApplication::updateDesktop()
{
    WindowOps::redrawDesktop();
}

void QxApplication::openUrl(const QVariant &url)
{
    QDesktopServices::openUrl(QUrl(url.toString(), QUrl::TolerantMode));
}

void QxApplication::run(const QVariant &argument)
{
    QStringList arguments;
    // Only a string becomes an argument; any other variant starts the copy with no arguments at
    // all.
    if (argument.userType() == QMetaType::QString)
        arguments << argument.toString();
    auto *process = new QProcess;
    process->start(QCoreApplication::applicationFilePath(), arguments, QIODevice::ReadWrite);
    // Entries are never removed, so the list grows by one per call until this object is destroyed.
    m_processes << process;
}

void QxApplication::quit()
{
    QCoreApplication::quit();
}

QString QxApplication::ver()
{
    return QStringLiteral("4.0.4");
}

void QxApplication::doEvents(int ms)
{
    QAxHelper::instance()->doEvents(ms);
}

void QxApplication::sleep(int ms)
{
    // Measured on a monotonic clock: a wait across midnight lasts as long as any other.
    QElapsedTimer clock;
    clock.start();
    // Steps of 5 ms with events served between them keep the caller's thread responsive. A zero or
    // negative ms returns at once.
    while (clock.elapsed() < ms) {
        QThread::msleep(5);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

bool QxApplication::createMutex(const QString &mutexName)
{
    return m_mutexes.create(mutexName);
}

void QxApplication::releaseMutex(const QString &mutexName)
{
    m_mutexes.release(mutexName);
}

bool QxApplication::isMutex(const QString &mutexName)
{
    return QxMutexes::exists(mutexName);
}

QVariant QxApplication::getArguments()
{
    return QCoreApplication::arguments();
}

void QxApplication::clearMemoryAll()
{
    for (int i = 0; i < 2; ++i) {
        QWebSettings::clearIconDatabase();
        QWebSettings::clearMemoryCaches();
    }
}

// The handle passes through unsigned int before widening, so a negative int keeps its 32-bit
// pattern instead of being sign-extended: -1 becomes 0xFFFFFFFF.
void QxApplication::sendCopyData(int hWnd, const QString &data)
{
    // Latin-1 with "?" for other characters, as the message has always carried.
    CopyData::send(static_cast<quintptr>(static_cast<unsigned int>(hWnd)), data.toLatin1());
}

bool QxApplication::connectToNet(const QString &, const QString &, const QString &)
{
    // There is no dial-up service to drive on this platform.
    return false;
}

void QxApplication::disconnect(const QString &) { }

QObject *QxApplication::websocket(int port)
{
    const auto *module = ModuleLoader::get<QxWebSocketModule>();
    // Null when the WebSocket module is not loaded, so callers must check the result before use.
    return module ? module->open(port, this) : nullptr;
}

void QxApplication::clipboardSet(const QVariant &str)
{
    // A null variant leaves the clipboard as it is, while an empty non-null string still replaces
    // it.
    if (str.isNull())
        return;
    auto *mime = new QMimeData;
    mime->setText(str.toString());
    QApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

QVariant QxApplication::clipboardGet()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime)
        return QString();
    // The checks run in this order, so an image wins over HTML, and HTML wins over plain text.
    if (mime->hasImage())
        return mime->imageData();
    if (mime->hasHtml())
        return mime->html();
    if (mime->hasText())
        return mime->text();
    return QString();
}

void QxApplication::memorySet(int index, const QString &str)
{
    m_dataSeg->memorySet(index, str);
}

QString QxApplication::memoryGet(int index)
{
    return m_dataSeg->memoryGet(index);
}

void QxApplication::sharedSet(int index, const QString &str)
{
    m_dataSeg->sharedSet(index, str);
}

QString QxApplication::sharedGet(int index)
{
    return m_dataSeg->sharedGet(index);
}

void QxApplication::setMemoryData(const QString &res)
{
    m_dataSeg->setMemoryData(res);
}

QString QxApplication::getMemoryData()
{
    return m_dataSeg->getMemoryData();
}

void QxApplication::setMemoryMessage(int index, const QString &str)
{
    m_dataSeg->setMemoryMessage(index, str);
}

QString QxApplication::getMemoryMessage(int index)
{
    return m_dataSeg->getMemoryMessage(index);
}
