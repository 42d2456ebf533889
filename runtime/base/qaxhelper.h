#ifndef QAXHELPER_H
#define QAXHELPER_H

#include "base/cvxglobal.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>

class QxEntrypt;

// Process-wide helper: responsive sleeps, a byte-array store, the object table of installed script
// objects, the application name and two process-wide switches. Used from several threads, so its
// stores are guarded by a lock.
class QAxHelper final : public QObject
{
    Q_OBJECT
public:
    static QAxHelper *instance();

    // Whether a native window handle still names a window. The helper sits below the platform
    // layer, so the start-up wiring hands it the platform's probe.
    using WindowProbe = bool (*)(quintptr handle);
    static void setWindowProbe(WindowProbe probe);

public slots:
    void XSleep(int nWaitInMSecs);
    void MSleep(int nWaitInMSecs);
    void YSleep(int nWaitInMSecs);
    void MYSleep(int nWaitInMSecs);
    void XPeekMessage();
    void doEvents(int ms = 50);

    bool isNoSystemBackground();
    void setNoSystemBackground(bool isNoSystem);
    int getMainWindowHwnd();
    void setMainWindowHwnd(int hWnd);
    void checkMainWindow();

    QString getMapKey();
    QByteArray getMap(const QString &key);
    void insertMap(const QString &key, const QByteArray &value);
    void removeMap(const QString &key);
    bool hasMap(const QString &key);

    // The helper's own cipher object (a child of the helper).
    QxEntrypt *entrypt();
    QString getBaseName();
    // The object table: the first live object registered under a name. An object leaves the table
    // when it is destroyed; the next one registered under its name takes its place.
    void addObject(const QString &name, QObject *object);
    QMap<QString, QObject *> getObject();

private:
    QAxHelper();

    QMap<QString, QByteArray> m_byteMap;
    QxEntrypt *m_entrypt;
    QString m_baseName;
    QMap<QString, QPointer<QObject>> m_objects;
    QMutex m_sleepLock;
    mutable QMutex m_storeLock;
    std::atomic_bool m_noSystemBackground {false};
    std::atomic_int m_mainWindowHwnd {0};
};

#endif // QAXHELPER_H
