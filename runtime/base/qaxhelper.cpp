/*
 * Implements the process-wide helper as a singleton that is never deleted. The X sleeps run a
 * local event loop so the thread's events keep flowing, the Y sleeps block the thread, and the M
 * forms also hold one lock so only one of them runs at a time. The byte store, object table and
 * base name share a second lock.
 */
#include "base/qaxhelper.h"

#include "base/qxentrypt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <QUuid>

namespace {
// Atomic so one thread can set it while another reads it; while it is null, checkMainWindow does
// nothing.
std::atomic<QAxHelper::WindowProbe> windowProbe {nullptr};
}

void QAxHelper::setWindowProbe(WindowProbe probe)
{
    windowProbe = probe;
}

QAxHelper::QAxHelper()
    : m_entrypt(new QxEntrypt(this))
{
}

QAxHelper *QAxHelper::instance()
{
    // Built on the first call and never deleted; initializing a function-local static is
    // thread-safe.
    static QAxHelper *helper = new QAxHelper;
    return helper;
}

void QAxHelper::XSleep(int nWaitInMSecs)
{
    // Keeps the calling thread's events flowing until the time is up.
    QEventLoop loop;
    // A negative wait becomes 0, so the loop quits on its first pass.
    QTimer::singleShot(qMax(0, nWaitInMSecs), &loop, &QEventLoop::quit);
    loop.exec();
}

void QAxHelper::MSleep(int nWaitInMSecs)
{
    QMutexLocker locker(&m_sleepLock);
    XSleep(nWaitInMSecs);
}

void QAxHelper::YSleep(int nWaitInMSecs)
{
    QThread::msleep(qMax(0, nWaitInMSecs));
}

void QAxHelper::MYSleep(int nWaitInMSecs)
{
    QMutexLocker locker(&m_sleepLock);
    YSleep(nWaitInMSecs);
}

void QAxHelper::XPeekMessage()
{
    QCoreApplication::processEvents();
}

void QAxHelper::doEvents(int ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

bool QAxHelper::isNoSystemBackground()
{
    return m_noSystemBackground;
}

void QAxHelper::setNoSystemBackground(bool isNoSystem)
{
    m_noSystemBackground = isNoSystem;
}

int QAxHelper::getMainWindowHwnd()
{
    return m_mainWindowHwnd;
}

void QAxHelper::setMainWindowHwnd(int hWnd)
{
    m_mainWindowHwnd = hWnd;
}

void QAxHelper::checkMainWindow()
{
    const int handle = m_mainWindowHwnd;
    const WindowProbe probe = windowProbe;
    // A zero handle or a missing probe skips the check. The handle goes through unsigned int so a
    // negative value does not sign-extend. The quit is queued so it runs after the current event.
    if (handle != 0 && probe && !probe(static_cast<quintptr>(static_cast<unsigned int>(handle))))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

QString QAxHelper::getMapKey()
{
    return QUuid::createUuid().toString();
}

QByteArray QAxHelper::getMap(const QString &key)
{
    QMutexLocker locker(&m_storeLock);
    return m_byteMap.value(key);
}

void QAxHelper::insertMap(const QString &key, const QByteArray &value)
{
    QMutexLocker locker(&m_storeLock);
    m_byteMap.insert(key, value);
}

void QAxHelper::removeMap(const QString &key)
{
    QMutexLocker locker(&m_storeLock);
    m_byteMap.remove(key);
}

bool QAxHelper::hasMap(const QString &key)
{
    QMutexLocker locker(&m_storeLock);
    return m_byteMap.contains(key);
}

QxEntrypt *QAxHelper::entrypt()
{
    return m_entrypt;
}

QString QAxHelper::getBaseName()
{
    QMutexLocker locker(&m_storeLock);
    if (m_baseName.isEmpty())
        m_baseName = QCoreApplication::applicationName();
    return m_baseName;
}

void QAxHelper::addObject(const QString &name, QObject *object)
{
    QMutexLocker locker(&m_storeLock);
    // A name passes to a new object only once its earlier object is destroyed and its QPointer
    // reads null.
    if (!m_objects.value(name))
        m_objects.insert(name, object);
}

QMap<QString, QObject *> QAxHelper::getObject()
{
    QMutexLocker locker(&m_storeLock);
    QMap<QString, QObject *> live;
    for (auto it = m_objects.constBegin(); it != m_objects.constEnd(); ++it) {
        // Entries whose objects are gone stay in the table but are left out of the returned copy.
        if (it.value())
            live.insert(it.key(), it.value());
    }
    return live;
}
