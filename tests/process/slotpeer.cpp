/*
 * Runs cvx-process-peer, or a wrapper that runs it, as a child process. Requests go to its
 * standard input as compact JSON arrays, one per line, and answers come back as one JSON object
 * per line. start waits for the peer's ready line. request is post followed by answer, and answer
 * keeps any bytes past the first newline in m_pending for the next call, so answers are taken in
 * the order the requests were posted.
 */
#include "slotpeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>

SlotPeer::~SlotPeer()
{
    if (m_process.state() != QProcess::NotRunning)
        kill();
}

QString SlotPeer::program()
{
    // Built beside the test executables.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("cvx-process-peer"));
}

bool SlotPeer::start(const QString &wrapper, const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (wrapper.isEmpty())
        m_process.start(program(), QStringList());
    else
        m_process.start(wrapper, arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    return answer().contains(QStringLiteral("ready"));
}

QJsonObject SlotPeer::request(const QJsonArray &request, int timeoutMs)
{
    post(request);
    return answer(timeoutMs);
}

void SlotPeer::post(const QJsonArray &request)
{
    m_process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    // Out now: the caller may not return to an event loop for a while.
    m_process.waitForBytesWritten(30000);
}

QJsonObject SlotPeer::answer(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!m_pending.contains('\n')) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return QJsonObject();
        // Waits in slices of 1 to 100 ms, so a peer that has exited or an expired deadline is
        // noticed within about 100 ms.
        m_process.waitForReadyRead(int(qBound<qint64>(1, deadline.remainingTime(), 100)));
        m_pending += m_process.readAllStandardOutput();
    }
    const int end = m_pending.indexOf('\n');
    const QByteArray line = m_pending.left(end);
    m_pending.remove(0, end + 1);
    return QJsonDocument::fromJson(line).object();
}

bool SlotPeer::quit()
{
    m_process.write("[\"quit\"]\n");
    // Closing standard input also ends the peer's read loop if the quit line is not read.
    m_process.closeWriteChannel();
    return m_process.waitForFinished(10000) && m_process.exitCode() == 0;
}

void SlotPeer::kill()
{
    m_process.kill();
    m_process.waitForFinished(10000);
}
