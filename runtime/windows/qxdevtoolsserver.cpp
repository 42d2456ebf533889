#include "windows/qxdevtoolsserver.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QTcpServer>
#include <QThread>
#include <QVariant>
#include <QWebPage>

// Qt's hook table (QtCore, used by debugging tools): entry 3 is called at the end of every
// QObject's base construction.
extern Q_DECL_IMPORT quintptr qtHookData[];

namespace {
enum HookIndex { HookDataVersion = 0, HookDataSize = 1, AddQObject = 3 };
using ObjectHook = void (*)(QObject *);

QList<QPointer<QObject>> *created = nullptr;
ObjectHook previousAdd = nullptr;

// The engine's other threads create objects too: only the calling (GUI) thread's are recorded.
QThread *recordingThread = nullptr;

QMutex lock;

void objectAdded(QObject *object)
{
    if (created && QThread::currentThread() == recordingThread) {
        QMutexLocker locker(&lock);
        created->append(object);
    }
    if (previousAdd)
        previousAdd(object);
}

} // namespace

bool QxDevToolsServer::start(QWebPage *page, quint16 port, QString *error)
{
    // A taken port would only fail inside the engine, silently: try it first.
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, port)) {
            *error = QStringLiteral("127.0.0.1:%1 is not free (%2)").arg(port).arg(probe.errorString());
            return false;
        }
    }
    if (!page || qtHookData[HookDataVersion] < 1 || qtHookData[HookDataSize] <= AddQObject) {
        *error = QStringLiteral("cannot confine the inspector server to loopback here");
        return false;
    }
    // Guarded pointers: objects the engine makes and drops meanwhile read as null afterwards.
    QList<QPointer<QObject>> objects;
    recordingThread = QThread::currentThread();
    created = &objects;
    previousAdd = reinterpret_cast<ObjectHook>(qtHookData[AddQObject]);
    qtHookData[AddQObject] = reinterpret_cast<quintptr>(&objectAdded);
    page->setProperty("_q_webInspectorServerPort", port);
    qtHookData[AddQObject] = reinterpret_cast<quintptr>(previousAdd);
    {
        QMutexLocker locker(&lock);
        created = nullptr;
    }

    bool confined = false;
    for (const QPointer<QObject> &object : objects) {
        auto *server = qobject_cast<QTcpServer *>(object.data());
        if (!server || !server->isListening() || server->serverPort() != port)
            continue;
        // Still inside this call: no connection can have been accepted yet.
        server->close();
        if (server->listen(QHostAddress::LocalHost, port)) {
            confined = true;
        } else {
            *error = QStringLiteral("127.0.0.1:%1: %2").arg(port).arg(server->errorString());
            return false;
        }
    }
    if (!confined)
        *error = QStringLiteral("the engine's inspector server did not start on port %1").arg(port);
    return confined;
}
