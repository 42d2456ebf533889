#ifndef BENCHPEER_H
#define BENCHPEER_H

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// nginx on 127.0.0.1 as the benchmarks' HTTP and HTTPS peer (a self-signed certificate), started and
// stopped by the benchmark, and the plain libcurl program beside it. It serves
//   /small             a short text body
//   /bytes?size=N      N bytes: text lines, or zero bytes for the sizes start() is given as such
//   /                  a small page
class BenchPeer
{
public:
    ~BenchPeer();
    // textSizes: bodies served as text (a page reads them as strings); zeroSizes: bodies of zero
    // bytes from sparse files, for downloads to files.
    bool start(const QList<qint64> &textSizes = {}, const QList<qint64> &zeroSizes = {});
    QString url(const QString &path) const;
    // The same path on the server's HTTPS side.
    QString secureUrl(const QString &path) const;

    // Runs bench_http_direct with arguments and returns its first output line ("" on failure).
    static QString runDirect(const QStringList &arguments);
    static double median(QVector<double> values);

private:
    bool writeFiles(const QList<qint64> &textSizes, const QList<qint64> &zeroSizes);

    QTemporaryDir m_dir;
    QProcess m_server;
    quint16 m_port = 0;
    quint16 m_securePort = 0;
};

#endif // BENCHPEER_H
