/*
 * Starts and describes the local peers the HTTP tests talk to: a Python HTTP/HTTPS server,
 * tinyproxy, microsocks and a Python SOCKS4 proxy, each held in its own PeerProcess. Ports come
 * either from the ready line a Python peer prints or from PeerProcess::freePort for the two
 * external proxies. They are kept in members that stay 0 until a start succeeds. Config and log
 * files all live in one QTemporaryDir, shared by the start methods, the URL builders and the log
 * readers.
 */
#include "httppeers.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Reads a whole file as UTF-8; a file that cannot be opened, such as a log a peer has not written
// yet, reads as an empty string.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

bool HttpPeers::startServer()
{
    // Without python3 on the path the server cannot run, so the start fails before any process is
    // tried.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()
        || !m_server.start(python, {cvxtest::supportDir() + QStringLiteral("/http_test_server.py")},
            QStringLiteral("READY"), 30000))
        return false;
    // The ports are taken from the ready line the start call kept: a line such as "READY
    // http=41000 https=41001" gives 41000 and 41001.
    const QRegularExpressionMatch ports
        = QRegularExpression(QStringLiteral("http=(\\d+) https=(\\d+)")).match(m_server.readyLine());
    // On no match the captures are empty and convert to 0, so both ports stay 0 and the false
    // return below reports it.
    m_httpPort = ports.captured(1).toUShort();
    m_httpsPort = ports.captured(2).toUShort();
    return ports.hasMatch();
}

bool HttpPeers::startTinyproxy()
{
    // The port is chosen before tinyproxy runs and written into its config, so the proxy listens
    // where the tests will look.
    m_tinyproxyPort = PeerProcess::freePort();
    const QString config = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // No ConnectPort line: CONNECT is allowed to every port, which the tunnelled kinds need.
    file.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\n"
                              "LogFile \"%2\"\nLogLevel Info\n")
                   .arg(m_tinyproxyPort)
                   .arg(m_dir.filePath(QStringLiteral("tinyproxy.log")))
                   .toUtf8());
    file.close();
    // The start only counts once waitForPort also succeeds for the chosen port.
    return m_tinyproxy.start(
               QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), config})
        && PeerProcess::waitForPort(m_tinyproxyPort);
}

bool HttpPeers::startMicrosocks(const QString &user, const QString &password)
{
    m_microsocksPort = PeerProcess::freePort();
    // microsocks logs each connection to stderr; keep it in a file the tests can read.
    const QString command = QStringLiteral("exec microsocks -i 127.0.0.1 -p %1 -u '%2' -P '%3' >'%4' 2>&1")
                                .arg(m_microsocksPort)
                                .arg(user, password, m_dir.filePath(QStringLiteral("microsocks.log")));
    // exec lets microsocks replace the shell, so the process PeerProcess holds is microsocks
    // itself; the redirections send both of its output streams to the log file.
    return m_microsocks.start(QStringLiteral("sh"), {QStringLiteral("-c"), command})
        && PeerProcess::waitForPort(m_microsocksPort);
}

bool HttpPeers::startSocks4()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()
        || !m_socks4.start(python,
            {cvxtest::supportDir() + QStringLiteral("/socks4_test_proxy.py"), QStringLiteral("--log"),
                m_dir.filePath(QStringLiteral("socks4.log"))},
            QStringLiteral("READY"), 30000))
        return false;
    // The port is everything after the first '=' of the ready line; a line without '=' or with a
    // non-number there yields 0 and a false return.
    m_socks4Port = m_socks4.readyLine().section(QLatin1Char('='), 1).toUShort();
    return m_socks4Port != 0;
}

QString HttpPeers::http(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_httpPort).arg(path);
}

QString HttpPeers::https(const QString &path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_httpsPort).arg(path);
}

QString HttpPeers::tinyproxyLog() const
{
    // Each log reader rereads the whole file, so a caller compares the text before and after a
    // request to isolate what that request added.
    return readFile(m_dir.filePath(QStringLiteral("tinyproxy.log")));
}

QString HttpPeers::microsocksLog() const
{
    return readFile(m_dir.filePath(QStringLiteral("microsocks.log")));
}

QString HttpPeers::socks4Log() const
{
    return readFile(m_dir.filePath(QStringLiteral("socks4.log")));
}
