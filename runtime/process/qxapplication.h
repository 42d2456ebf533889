/*
 * Declares the application object, whose public slots make up its script interface. Most of them
 * forward to the three members below, and the rest go to shared helpers or Qt.
 */
#ifndef QXAPPLICATION_H
#define QXAPPLICATION_H

#include "base/cvxglobal.h"
#include "process/qxmutexes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

class QProcess;
class QxDataSeg;

// Process-level services for page scripts ("Corvanix.appliction"): quitting, waiting, further
// instances, named mutexes, the clipboard, copy-data messages, a WebSocket hub, and the text slots
// shared by all running instances.
class QxApplication final : public QObject
{
    Q_OBJECT
public:
    explicit QxApplication(QObject *parent = nullptr);
    ~QxApplication() override;

public slots:
    void setMainHandle(int hWnd);
    int getMainHandle();
    void updateDesktop();
    void openUrl(const QVariant &url);
    void run(const QVariant &argument);
    void quit();
    QString ver();
    // A call without an argument passes 50 to the helper.
    void doEvents(int ms = 50);
    void sleep(int ms);
    bool createMutex(const QString &mutexName);
    void releaseMutex(const QString &mutexName);
    bool isMutex(const QString &mutexName);
    QVariant getArguments();
    void clearMemoryAll();
    void sendCopyData(int hWnd, const QString &data);
    bool connectToNet(const QString &adslName, const QString &userName, const QString &userPass);
    void disconnect(const QString &adslName);
    QObject *websocket(int port);
    void clipboardSet(const QVariant &str);
    QVariant clipboardGet();
    void memorySet(int index, const QString &str);
    QString memoryGet(int index);
    void sharedSet(int index, const QString &str);
    QString sharedGet(int index);
    void setMemoryData(const QString &res);
    QString getMemoryData();
    void setMemoryMessage(int index, const QString &str);
    QString getMemoryMessage(int index);

private:
    // Destroying this object does not close these mutexes: the destructor hands their handles to a
    // process-wide store.
    QxMutexes m_mutexes;
    // Guarded pointers, so a process deleted elsewhere reads as null in the destructor rather than
    // dangling.
    QList<QPointer<QProcess>> m_processes;
    // A Qt child of this object, deleted with it.
    QxDataSeg *m_dataSeg;
};

#endif // QXAPPLICATION_H
