#ifndef WEBSOCKETCLIENTS_H
#define WEBSOCKETCLIENTS_H

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <functional>

// Real WebSocket clients in a Python process (python3-websockets, websocket_clients.py), steered
// line by line: "open NAME PORT [HOST]", "openfrom NAME PORT ORIGIN", "send NAME TEXT",
// "sendsize NAME BYTES", "close NAME". Each event the clients report (open, message, closed,
// error) is a JSON object with "event" and "name".
class WebSocketClients
{
public:
    ~WebSocketClients();

    // wrapper: a command that runs the clients as another user ("setpriv ...").
    bool start(const QStringList &wrapper = QStringList());
    void command(const QString &line);
    // Waits, processing events (a hub may live in the test's thread), until an event not yet
    // waited for matches; an empty object when none did within timeoutMs.
    QJsonObject waitFor(const std::function<bool(const QJsonObject &)> &match, int timeoutMs = 10000);
    QJsonObject waitFor(const QString &event, const QString &name, int timeoutMs = 10000);
    // Messages received by a client so far, in order.
    QStringList messages(const QString &name) const;
    // Processes events for a moment so that late deliveries would show.
    void settle(int ms = 300);

private:
    QProcess m_process;
    QByteArray m_buffer;
    QList<QJsonObject> m_events;
    QList<QJsonObject> m_unclaimed;
};

#endif // WEBSOCKETCLIENTS_H
