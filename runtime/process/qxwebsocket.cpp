#include "process/qxwebsocket.h"

#include "base/qxscriptemitter.h"
#include "base/qxtrustedorigins.h"
#include "platform/loopbackpeer.h"
#include "platform/moduleloader.h"
#include "process/qxwebsocketmodule.h"

#include <QHostAddress>
#include <QTextStream>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <cstdio>

namespace {

// Larger messages and frames close the connection instead of filling the memory.
constexpr quint64 maxMessageSize = 64 * 1024 * 1024;
constexpr quint64 maxFrameSize = 16 * 1024 * 1024;

} // namespace

QxWebSocket::QxWebSocket(int port, QObject *parent)
    : QObject(parent)
{
    listen(port);
    if (m_listening)
        printLine(QString::number(this->port()));
}

QxWebSocket::~QxWebSocket()
{
    // Clients die with this object as children; their last signals must not reach it.
    for (QWebSocket *client : qAsConst(m_clients))
        client->disconnect(this);
    for (QWebSocketServer *server : qAsConst(m_servers))
        server->close();
}

void QxWebSocket::listen(int port)
{
    if (port < 0 || port > 65535)
        return;
    quint16 wanted = quint16(port);
    for (const QHostAddress &address :
        {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        auto *server
            = new QWebSocketServer(QStringLiteral("Chat Server"), QWebSocketServer::NonSecureMode, this);
        // The second address takes the port the first one got, so port 0 means one port for both.
        // The IPv4 loopback is required (a port taken there is in use); IPv6 may be switched off.
        if (!server->listen(address, wanted)) {
            delete server;
            if (address == QHostAddress(QHostAddress::LocalHost))
                break;
            continue;
        }
        wanted = server->serverPort();
        // Direct: the server reads the answer when the emission returns.
        connect(server, &QWebSocketServer::originAuthenticationRequired, this, &QxWebSocket::checkOrigin,
            Qt::DirectConnection);
        connect(server, &QWebSocketServer::newConnection, this, &QxWebSocket::onNewConnection);
        m_servers.append(server);
    }
    m_listening = !m_servers.isEmpty();
}

quint16 QxWebSocket::port() const
{
    return m_servers.isEmpty() ? 0 : m_servers.first()->serverPort();
}

bool QxWebSocket::status()
{
    return m_listening;
}

void QxWebSocket::send(const QString &message)
{
    broadcast(message, nullptr);
}

void QxWebSocket::relay(const QString &messageData)
{
    broadcast(messageData, qobject_cast<QWebSocket *>(sender()));
}

void QxWebSocket::broadcast(const QString &message, QWebSocket *except)
{
    // A copy: sending may run a disconnection handler that edits the list.
    const QList<QWebSocket *> clients = m_clients;
    for (QWebSocket *client : clients) {
        if (client != except)
            client->sendTextMessage(message);
    }
}

void QxWebSocket::recv(const QString &messageData)
{
    QxScriptEmitter::relay(this, &QxWebSocket::onRecv, messageData);
}

void QxWebSocket::onNewConnection()
{
    auto *server = qobject_cast<QWebSocketServer *>(sender());
    if (!server)
        return;
    while (QWebSocket *client = server->nextPendingConnection()) {
        const QString description
            = QStringLiteral("%1:%2").arg(client->peerAddress().toString()).arg(client->peerPort());
        // Loopback is reachable by every user of the machine: only this user's programs may talk
        // to the page.
        if (!LoopbackPeer::isOwnUser(
                client->peerAddress(), client->peerPort(), client->localAddress(), client->localPort())) {
            printLine(description + QStringLiteral(" refused: another user's connection"));
            client->abort();
            client->deleteLater();
            continue;
        }
        client->setMaxAllowedIncomingMessageSize(maxMessageSize);
        client->setMaxAllowedIncomingFrameSize(maxFrameSize);
        printLine(description + QStringLiteral(" connected!"));
        client->setParent(this);
        // Relay first, so the other clients have a message before the page hears of it.
        connect(client, &QWebSocket::textMessageReceived, this, &QxWebSocket::relay);
        connect(client, &QWebSocket::textMessageReceived, this, &QxWebSocket::recv);
        connect(client, &QWebSocket::disconnected, this, &QxWebSocket::socketDisconnected);
        m_descriptions.insert(client, description);
        m_clients.append(client);
    }
}

void QxWebSocket::checkOrigin(QWebSocketCorsAuthenticator *authenticator)
{
    // Browsers send the Origin of the page that opens the connection; a web site the user visits
    // in an ordinary browser must not reach the hub. Programs that send none are local clients.
    const QString origin = authenticator->origin();
    const bool allowed = origin.isEmpty() || QxTrustedOrigins::isTrusted(QUrl(origin));
    authenticator->setAllowed(allowed);
    if (!allowed)
        printLine(origin + QStringLiteral(" refused: untrusted origin"));
}

void QxWebSocket::socketDisconnected()
{
    auto *client = qobject_cast<QWebSocket *>(sender());
    if (!client)
        return;
    printLine(m_descriptions.take(client) + QStringLiteral(" disconnected!"));
    m_clients.removeAll(client);
    client->deleteLater();
}

void QxWebSocket::printLine(const QString &line)
{
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

namespace {
const QxWebSocketModule webSocketModule {[](int port, QObject *parent) -> QObject * {
    auto *hub = new QxWebSocket(port, parent);
    if (hub->status())
        return hub;
    delete hub;
    return nullptr;
}};
} // namespace

CVX_PROVIDE_MODULE(QxWebSocketModule, webSocketModule)
