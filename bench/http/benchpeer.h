#ifndef BENCHPEER_H
#define BENCHPEER_H

#include <QProcess>
#include <QString>
#include <QStringList>

// The Python test server on 127.0.0.1 for the benchmarks, and the plain libcurl program beside them.
class BenchPeer
{
public:
    ~BenchPeer();
    bool start();
    QString url(const QString &path) const;
    // The same path on the server's HTTPS side (a self-signed certificate).
    QString secureUrl(const QString &path) const;

    // Runs bench_http_direct with arguments and returns its first output line ("" on failure).
    static QString runDirect(const QStringList &arguments);
    static double median(QVector<double> values);

private:
    QProcess m_server;
    quint16 m_port = 0;
    quint16 m_securePort = 0;
};

#endif // BENCHPEER_H
