/*
 * Steers a Python process that holds real WebSocket clients, sending it text commands and
 * collecting the events it reports. command writes one line to the script's standard input.
 * waitFor reads its standard output as newline-separated JSON events into two lists. m_events
 * keeps every event for messages(). m_unclaimed holds the events that no waitFor call has returned
 * yet.
 */
#include "websocketclients.h"

#include "peerprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>

WebSocketClients::~WebSocketClients()
{
    // The clients close their connections on the way out; a hub in this thread must answer.
    m_process.closeWriteChannel();
    QDeadlineTimer deadline(5000);
    // Events keep being processed while waiting, in 20 ms slices for up to five seconds.
    while (!m_process.waitForFinished(20) && !deadline.hasExpired())
        QCoreApplication::processEvents();
    // Kill does nothing if the process has already ended; otherwise it forces the process down.
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool WebSocketClients::start(const QStringList &wrapper)
{
    // Only standard output is read as events; the script's standard error goes straight to the
    // test's own output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList command = wrapper;
    command << QStringLiteral("/usr/bin/python3") << cvxtest::supportDir() + "/websocket_clients.py";
    // The first word becomes the program. With an empty wrapper that is /usr/bin/python3; with
    // {"setpriv", X} it is setpriv, given X, python3 and the script as arguments.
    m_process.start(command.takeFirst(), command);
    return m_process.waitForStarted(10000);
}

void WebSocketClients::command(const QString &line)
{
    m_process.write(line.toUtf8() + '\n');
}

QJsonObject WebSocketClients::waitFor(const std::function<bool(const QJsonObject &)> &match, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (int i = 0; i < m_unclaimed.size(); ++i) {
            // An event that matches is removed from m_unclaimed, so each event is returned by at
            // most one call.
            if (match(m_unclaimed.at(i)))
                return m_unclaimed.takeAt(i);
        }
        if (deadline.hasExpired())
            return QJsonObject();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        m_process.waitForReadyRead(20);
        m_buffer += m_process.readAllStandardOutput();
        int end;
        // Only complete lines are parsed. For example, a buffer of {...}\n{"ev yields one event
        // and keeps {"ev for the next read. A line that is not a JSON object becomes an empty
        // event.
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QJsonObject event = QJsonDocument::fromJson(m_buffer.left(end)).object();
            m_events.append(event);
            m_unclaimed.append(event);
            m_buffer.remove(0, end + 1);
        }
    }
}

QJsonObject WebSocketClients::waitFor(const QString &event, const QString &name, int timeoutMs)
{
    return waitFor([&](const QJsonObject &e) { return e.value("event") == event && e.value("name") == name; },
        timeoutMs);
}

QStringList WebSocketClients::messages(const QString &name) const
{
    QStringList result;
    for (const QJsonObject &e : m_events) {
        if (e.value("event") == "message" && e.value("name") == name)
            result.append(e.value("data").toString());
    }
    return result;
}

void WebSocketClients::settle(int ms)
{
    // The match never succeeds, so this runs until the deadline and collects every event that
    // arrives in the meantime.
    waitFor([](const QJsonObject &) { return false; }, ms);
}
