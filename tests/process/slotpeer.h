#ifndef SLOTPEER_H
#define SLOTPEER_H

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

// The test's second process (cvx-process-peer), driven by requests: each request is a JSON array
// on its standard input, each answer a JSON object on its standard output.
class SlotPeer
{
public:
    ~SlotPeer();

    // Starts the peer, or a wrapper program that ends by running it (given as arguments).
    bool start(const QString &wrapper = QString(), const QStringList &arguments = QStringList());
    // The answer, or an empty object when the peer did not answer within timeoutMs.
    QJsonObject request(const QJsonArray &request, int timeoutMs = 30000);
    // The same in two steps, so the test can work while the peer does.
    void post(const QJsonArray &request);
    QJsonObject answer(int timeoutMs = 30000);
    QJsonValue value(const QJsonArray &request)
    {
        return this->request(request).value(QStringLiteral("value"));
    }
    // Ends the peer the orderly way, or abruptly (SIGKILL), as a crash would.
    bool quit();
    void kill();

    static QString program();

private:
    QProcess m_process;
    QByteArray m_pending;
};

#endif // SLOTPEER_H
