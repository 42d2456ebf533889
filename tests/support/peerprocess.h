#ifndef PEERPROCESS_H
#define PEERPROCESS_H

#include <QProcess>
#include <QString>
#include <QStringList>

// A real peer (server, proxy, client) started by a test on 127.0.0.1 and stopped with it.
class PeerProcess
{
public:
    ~PeerProcess();

    // Starts program and waits until a line of its standard output contains readyText (empty: no
    // wait). Returns false when it did not start or did not get ready within timeoutMs.
    bool start(const QString &program, const QStringList &arguments, const QString &readyText = QString(),
        int timeoutMs = 15000);
    // The first line of standard output that contained readyText.
    QString readyLine() const { return m_readyLine; }
    QString output() const;
    void stop();

    // A TCP port on 127.0.0.1 that was free a moment ago.
    static quint16 freePort();
    // Waits until something accepts connections on 127.0.0.1:port.
    static bool waitForPort(quint16 port, int timeoutMs = 15000);

private:
    QProcess m_process;
    QString m_readyLine;
    QByteArray m_seen;
};

// Paths of the source tree and of build/bin, from the test's environment.
namespace cvxtest {
QString sourceDir();
QString binDir();
QString supportDir();

// Reads program's standard error into *seen until pattern matches in what follows *from (from the
// start when from is null) and answers its first group, or the whole match; *from then points past
// the match. Answers "" when the program ends or timeoutMs passes, and prints what it saw.
QString waitForErrorLine(
    QProcess &program, QByteArray *seen, int *from, const QString &pattern, int timeoutMs);
} // namespace cvxtest

#endif // PEERPROCESS_H
