#include "benchpeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QVector>
#include <algorithm>

namespace {

// A port free on the loopback interface a moment ago.
quint16 freePort()
{
    // The probe closes when it goes out of scope, which frees the port for nginx to bind; 0 means
    // listen failed.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Only the TCP connect is checked, within 200 ms, so on the HTTPS port no TLS handshake is
    // tried.
    return socket.waitForConnected(200);
}

} // namespace

BenchPeer::~BenchPeer()
{
    m_server.terminate();
    if (!m_server.waitForFinished(3000))
        m_server.kill();
}

bool BenchPeer::writeFiles(const QList<qint64> &textSizes, const QList<qint64> &zeroSizes)
{
    // mkpath(".") creates www and any missing parents, and succeeds if it already exists.
    QDir www(m_dir.filePath(QStringLiteral("www")));
    if (!www.mkpath(QStringLiteral(".")))
        return false;
    const auto write = [&www](const QString &name, const QByteArray &bytes) {
        QFile file(www.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    if (!write(QStringLiteral("small"), "A short body for many small requests.\n")
        || !write(QStringLiteral("index.html"), "<html><body>benchmark</body></html>\n"))
        return false;
    // The line is 63 'x' plus a newline, 64 bytes, so 16384 lines make exactly 1,048,576 bytes per
    // block.
    const QByteArray line = QByteArray(63, 'x') + '\n';
    for (const qint64 size : textSizes) {
        QFile file(www.filePath(QStringLiteral("bytes-%1").arg(size)));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block = line.repeated(16384); // 1 MiB
        // Whole blocks are written, then the remainder, so the last line may be cut: 2,500,000
        // gives two blocks (2,097,152) and then 402,848 bytes.
        for (qint64 left = size; left > 0; left -= block.size()) {
            if (file.write(block.constData(), qMin<qint64>(left, block.size())) < 0)
                return false;
        }
    }
    for (const qint64 size : zeroSizes) {
        QFile file(www.filePath(QStringLiteral("bytes-%1").arg(size)));
        // Resizing an empty file extends it with zero bytes without writing them.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            return false;
    }
    return true;
}

bool BenchPeer::start(const QList<qint64> &textSizes, const QList<qint64> &zeroSizes)
{
    // m_dir is invalid when the temporary directory could not be created.
    if (!m_dir.isValid() || !writeFiles(textSizes, zeroSizes))
        return false;
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    const QString certificate = m_dir.filePath(QStringLiteral("certificate.pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.setStandardOutputFile(QProcess::nullDevice());
    openssl.start(QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
            QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
            QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate});
    // -nodes leaves the key unencrypted so nginx can load it without a passphrase; a timeout or a
    // non-zero exit fails start().
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return false;
    m_port = freePort();
    m_securePort = freePort();
    // In the config, %1 is this directory throughout, so nginx writes nothing outside it;
    // /bytes?size=N maps to the file bytes-N and answers 404 for sizes that were not written.
    const QString dir = m_dir.path();
    // One process, no daemon: the benchmark owns it.
    const QString config = QStringLiteral(
        "daemon off; master_process off; worker_processes 1; pid %1/nginx.pid; error_log %1/error.log;\n"
        "events { worker_connections 256; }\n"
        "http {\n"
        "  access_log off; sendfile on; tcp_nopush on; tcp_nodelay on;\n"
        "  keepalive_requests 1000000; keepalive_timeout 120s;\n"
        "  client_body_temp_path %1/body; proxy_temp_path %1/proxy; fastcgi_temp_path %1/fastcgi;\n"
        "  uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi;\n"
        "  default_type text/plain; types { text/html html; }\n"
        "  ssl_session_cache shared:bench:1m;\n"
        "  server {\n"
        "    listen 127.0.0.1:%2; listen 127.0.0.1:%3 ssl;\n"
        "    ssl_certificate %4; ssl_certificate_key %5;\n"
        "    root %1/www;\n"
        "    location = /bytes { try_files /bytes-$arg_size =404; }\n"
        "  }\n"
        "}\n")
                               .arg(dir)
                               .arg(m_port)
                               .arg(m_securePort)
                               .arg(certificate, key);
    QFile file(m_dir.filePath(QStringLiteral("nginx.conf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
        return false;
    // Closing flushes the config to disk before nginx reads it.
    file.close();
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(QStringLiteral("nginx"),
        {QStringLiteral("-p"), dir, QStringLiteral("-c"), file.fileName(), QStringLiteral("-e"),
            m_dir.filePath(QStringLiteral("error.log"))});
    if (!m_server.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(30000);
    // Polls every 50 ms for up to 30 s, and gives up early if nginx exits, for example on a bad
    // config or a port already taken.
    while (!deadline.hasExpired() && m_server.state() == QProcess::Running) {
        if (accepts(m_port) && accepts(m_securePort))
            return true;
        QThread::msleep(50);
    }
    return false;
}

QString BenchPeer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QString BenchPeer::secureUrl(const QString &path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_securePort).arg(path);
}

QString BenchPeer::runDirect(const QStringList &arguments)
{
    QProcess direct;
    direct.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_http_direct"), arguments);
    // Allows ten minutes; a timeout or a non-zero exit gives an empty string.
    if (!direct.waitForFinished(600000) || direct.exitCode() != 0)
        return QString();
    return QString::fromUtf8(direct.readAllStandardOutput()).trimmed();
}

double BenchPeer::median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper middle value: {1, 2, 3, 4} gives 3; an empty list
    // gives 0.
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}
