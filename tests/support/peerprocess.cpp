/*
 * Starts peer programs, watches what they print, and stops them, plus helpers for local TCP ports
 * and test paths. start keeps the standard output it reads in m_seen so that output() can return
 * it later. stop escalates from terminate to kill, and the destructor calls it so a peer never
 * outlives its object. waitForErrorLine works on a caller-owned buffer and byte offset, so
 * repeated calls on one process each pick up after the previous match.
 */
#include "peerprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

PeerProcess::~PeerProcess()
{
    stop();
}

bool PeerProcess::start(
    const QString &program, const QStringList &arguments, const QString &readyText, int timeoutMs)
{
    // Standard error is kept off the channel that is searched for readyText.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    if (readyText.isEmpty())
        return true;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // This waits at most 100 ms, so the deadline and the process state are checked often even
        // when the peer prints nothing.
        m_process.waitForReadyRead(100);
        m_seen += m_process.readAllStandardOutput();
        // Everything read so far is searched again, so readyText that arrives split across reads
        // is still found.
        for (const QByteArray &line : m_seen.split('\n')) {
            if (line.contains(readyText.toUtf8())) {
                m_readyLine = QString::fromUtf8(line).trimmed();
                return true;
            }
        }
        // A peer that exits before printing readyText fails at once instead of waiting out the
        // timeout.
        if (m_process.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

QString PeerProcess::output() const
{
    return QString::fromUtf8(m_seen);
}

void PeerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Each step waits up to three seconds, so stopping takes at most about six seconds.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

quint16 PeerProcess::freePort()
{
    QTcpServer server;
    // Port 0 lets the system choose a free port. The server closes when this function returns,
    // which frees the port again.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

bool PeerProcess::waitForPort(quint16 port, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A fresh socket is used for each try: 200 ms to connect, then a 50 ms pause.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

namespace cvxtest {
QString sourceDir()
{
    return qEnvironmentVariable("CVX_SOURCE_DIR");
}
QString binDir()
{
    return qEnvironmentVariable("CVX_BIN_DIR");
}
QString supportDir()
{
    // This path is fixed when the tests are compiled, unlike the two environment paths above.
    return QStringLiteral(CVX_TEST_SUPPORT_DIR);
}
} // namespace cvxtest

QString cvxtest::waitForErrorLine(
    QProcess &program, QByteArray *seen, int *from, const QString &pattern, int timeoutMs)
{
    // With MultilineOption, ^ and $ match at each line of standard error.
    const QRegularExpression expression(pattern, QRegularExpression::MultilineOption);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        program.waitForReadyRead(50);
        *seen += program.readAllStandardError();
        // *from is a byte offset into seen, so only the unread tail is decoded and matched.
        const QString unread = QString::fromUtf8(seen->mid(from ? *from : 0));
        const QRegularExpressionMatch match = expression.match(unread);
        if (match.hasMatch()) {
            if (from)
                *from += unread.left(match.capturedEnd(0)).toUtf8().size();
            return match.lastCapturedIndex() >= 1 ? match.captured(1) : match.captured(0);
        }
        if (program.state() == QProcess::NotRunning)
            break;
        QCoreApplication::processEvents();
    }
    *seen += program.readAllStandardError();
    qWarning("no line like %s; standard error:\n%s", qPrintable(pattern), seen->constData());
    return QString();
}
