#ifndef HTTPPEERS_H
#define HTTPPEERS_H

#include "peerprocess.h"

#include <QString>
#include <QTemporaryDir>

// The real peers of the HTTP client tests, all on 127.0.0.1 with free ports: the Python HTTP/HTTPS
// test server, tinyproxy, microsocks and a Python SOCKS4/SOCKS4A proxy. Each proxy logs to a file, so a test
// can prove that the proxy carried its request.
class HttpPeers
{
public:
    bool startServer();
    bool startTinyproxy();
    bool startMicrosocks(const QString &user, const QString &password);
    bool startSocks4();

    QString http(const QString &path) const;
    QString https(const QString &path) const;
    quint16 httpPort() const { return m_httpPort; }
    quint16 tinyproxyPort() const { return m_tinyproxyPort; }
    quint16 microsocksPort() const { return m_microsocksPort; }
    quint16 socks4Port() const { return m_socks4Port; }
    QString tinyproxyLog() const;
    QString microsocksLog() const;
    QString socks4Log() const;

private:
    QTemporaryDir m_dir;
    PeerProcess m_server;
    PeerProcess m_tinyproxy;
    PeerProcess m_microsocks;
    PeerProcess m_socks4;
    quint16 m_httpPort = 0;
    quint16 m_httpsPort = 0;
    quint16 m_tinyproxyPort = 0;
    quint16 m_microsocksPort = 0;
    quint16 m_socks4Port = 0;
};

#endif // HTTPPEERS_H
