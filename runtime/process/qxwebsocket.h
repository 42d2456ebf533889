#ifndef QXWEBSOCKET_H
#define QXWEBSOCKET_H

#include "base/cvxglobal.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QWebSocket;
class QWebSocketCorsAuthenticator;
class QWebSocketServer;

// A text-message hub on a local port: every text message of a client goes to all other clients,
// then to the page as onRecv; the page broadcasts with send. Listens on the loopback addresses
// only, so the hub is not reachable from the network; takes only connections of this user's
// processes whose page origin, when they name one, is trusted; caps message and frame sizes.
class QxWebSocket final : public QObject
{
    Q_OBJECT
public:
    // Port 0 takes a free port chosen by the system; the port in use is printed either way.
    QxWebSocket(int port, QObject *parent = nullptr);
    ~QxWebSocket() override;

    // The port listened on, 0 when not listening.
    quint16 port() const;

signals:
    void onRecv(const QString &messageData);

public slots:
    void send(const QString &message);
    bool status();

private slots:
    void recv(const QString &messageData);
    void relay(const QString &messageData);
    void onNewConnection();
    void checkOrigin(QWebSocketCorsAuthenticator *authenticator);
    void socketDisconnected();

private:
    void listen(int port);
    void broadcast(const QString &message, QWebSocket *except);
    static void printLine(const QString &line);

    QList<QWebSocketServer *> m_servers;
    QList<QWebSocket *> m_clients;
    // "address:port" of each client, kept because the peer is unknown once disconnected.
    QHash<QWebSocket *, QString> m_descriptions;
    bool m_listening = false;
};

#endif // QXWEBSOCKET_H
