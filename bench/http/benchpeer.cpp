#include "benchpeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QVector>
#include <algorithm>

BenchPeer::~BenchPeer()
{
    m_server.terminate();
    if (!m_server.waitForFinished(3000))
        m_server.kill();
}

bool BenchPeer::start()
{
    m_server.start(QStringLiteral("python3"), {QStringLiteral(CVX_HTTP_TEST_SERVER)});
    QByteArray seen;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && m_server.state() != QProcess::NotRunning) {
        m_server.waitForReadyRead(100);
        seen += m_server.readAllStandardOutput();
        const QRegularExpressionMatch ready
            = QRegularExpression(QStringLiteral("READY http=(\\d+) https=(\\d+)"))
                  .match(QString::fromUtf8(seen));
        if (ready.hasMatch()) {
            m_port = ready.captured(1).toUShort();
            m_securePort = ready.captured(2).toUShort();
            return true;
        }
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
    if (!direct.waitForFinished(600000) || direct.exitCode() != 0)
        return QString();
    return QString::fromUtf8(direct.readAllStandardOutput()).trimmed();
}

double BenchPeer::median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}
