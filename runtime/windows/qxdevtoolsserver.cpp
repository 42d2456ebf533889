#include "windows/qxdevtoolsserver.h"

#include "platform/loopbackpeer.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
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

const char cookieName[] = "corvanix-inspector";
const int headLimit = 16 * 1024;
const int headTimeoutMs = 10000;

// The engine's server takes connections only from its own listening socket; the gate puts the
// ones it admits into the same queue. QTcpServer keeps that queue behind a protected member, which
// a derived class may name as a member of QTcpServer (no cast of the engine's server to a class
// it is not).
class PendingQueue final : public QTcpServer
{
public:
    static void add(QTcpServer *server, QTcpSocket *socket)
    {
        void (QTcpServer::*addPending)(QTcpSocket *) = &PendingQueue::addPendingConnection;
        (server->*addPending)(socket);
    }
};

QByteArray randomSecret()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes.toHex();
}

// Compares in a time that does not depend on where the texts differ: how long a refusal takes tells
// nothing about the secret.
bool sameSecret(const QByteArray &given, const QByteArray &secret)
{
    if (given.size() != secret.size())
        return false;
    unsigned char difference = 0;
    for (int i = 0; i < secret.size(); ++i)
        difference |= static_cast<unsigned char>(given.at(i) ^ secret.at(i));
    return difference == 0;
}

bool carriesSecret(const QList<QByteArray> &cookies, const QByteArray &secret)
{
    const QByteArray name = QByteArray(cookieName) + '=';
    for (const QByteArray &cookie : cookies) {
        if (cookie.startsWith(name) && sameSecret(cookie.mid(name.size()), secret))
            return true;
    }
    return false;
}

void answer(QTcpSocket *socket, const QByteArray &status, const QByteArray &headers = QByteArray())
{
    socket->write("HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

struct Head
{
    QByteArray path;
    QByteArray host;
    QByteArray origin;
    QList<QByteArray> cookies;
};

Head parseHead(const QByteArray &bytes)
{
    Head head;
    const QList<QByteArray> lines = bytes.split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    head.path = request.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "host")
            head.host = value;
        else if (name == "origin")
            head.origin = value;
        else if (name == "cookie")
            for (const QByteArray &cookie : value.split(';'))
                head.cookies.append(cookie.trimmed());
    }
    return head;
}

// Sees one connection through the gate: reads (without consuming) the request head, then answers
// it itself or hands the untouched connection to the engine.
void admit(QTcpSocket *socket, QPointer<QTcpServer> engine, quint16 port, const QByteArray &secret)
{
    if (!LoopbackPeer::isOwnUser(
            socket->peerAddress(), socket->peerPort(), socket->localAddress(), socket->localPort())) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, socket, &QTcpSocket::abort);
    deadline->start(headTimeoutMs);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto examine = [socket, deadline, engine, port, secret]() {
        const QByteArray seen = socket->peek(headLimit);
        const int end = seen.indexOf("\r\n\r\n");
        if (end < 0) {
            if (seen.size() >= headLimit) {
                QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                answer(socket, "431 Request Header Fields Too Large");
            }
            return;
        }
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        deadline->stop();
        const Head head = parseHead(seen.left(end));
        const QByteArray self = ":" + QByteArray::number(port);
        if (head.host != "127.0.0.1" + self && head.host != "localhost" + self) {
            answer(socket, "403 Forbidden");
            return;
        }
        if (!head.origin.isEmpty() && head.origin != "http://127.0.0.1" + self
            && head.origin != "http://localhost" + self) {
            answer(socket, "403 Forbidden");
            return;
        }
        const QByteArray given = head.path.mid(1, secret.size());
        const QByteArray after = head.path.mid(1 + secret.size());
        if (head.path.startsWith('/') && sameSecret(given, secret)
            && (after.isEmpty() || after.startsWith('/'))) {
            QByteArray rest = after;
            if (!rest.startsWith('/') || rest.startsWith("//"))
                rest = "/"; // a path of this server, never another site
            answer(socket, "302 Found",
                "Location: " + rest + "\r\nSet-Cookie: " + cookieName + "=" + secret
                    + "; Path=/; HttpOnly; SameSite=Strict\r\n");
            return;
        }
        if (!carriesSecret(head.cookies, secret) || !engine) {
            answer(socket, "403 Forbidden");
            return;
        }
        // The engine reads the request itself: it is still in the socket's buffer.
        QObject::disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        PendingQueue::add(engine, socket);
        QMetaObject::invokeMethod(engine, "newConnection");
        QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
    };
    QObject::connect(socket, &QTcpSocket::readyRead, socket, examine);
    if (socket->bytesAvailable() > 0)
        examine();
}

} // namespace

bool QxDevToolsServer::start(QWebPage *page, quint16 port, QString *address, QString *error)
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

    QTcpServer *engine = nullptr;
    for (const QPointer<QObject> &object : objects) {
        auto *server = qobject_cast<QTcpServer *>(object.data());
        if (!server || !server->isListening() || server->serverPort() != port)
            continue;
        // Still inside this call: no connection can have been accepted yet.
        server->close();
        engine = server;
    }
    if (!engine) {
        *error = QStringLiteral("the engine's inspector server did not start on port %1").arg(port);
        return false;
    }
    auto *gate = new QTcpServer(engine);
    if (!gate->listen(QHostAddress::LocalHost, port)) {
        *error = QStringLiteral("127.0.0.1:%1: %2").arg(port).arg(gate->errorString());
        return false;
    }
    const QByteArray secret = randomSecret();
    QPointer<QTcpServer> guardedEngine(engine);
    QObject::connect(gate, &QTcpServer::newConnection, gate, [gate, guardedEngine, port, secret]() {
        while (QTcpSocket *socket = gate->nextPendingConnection())
            admit(socket, guardedEngine, port, secret);
    });
    *address = QStringLiteral("http://127.0.0.1:%1/%2/").arg(port).arg(QString::fromLatin1(secret));
    return true;
}
