/*
 * Reads development switches from the environment on every call, and writes console messages and
 * reports to standard error as single flushed lines.
 */
#include "base/qxdevsettings.h"

#include <QCoreApplication>
#include <QSet>
#include <cstdio>

namespace {
const char consoleVariable[] = "CORVANIX_CONSOLE";
const char inspectorVariable[] = "CORVANIX_INSPECTOR";
const char reloadVariable[] = "CORVANIX_RELOAD";

// A bad value is worth one line, not one per window.
void reportOnce(const QString &text)
{
    // Remembers each reported text for the life of the process.
    static QSet<QString> said;
    if (said.contains(text))
        return;
    said.insert(text);
    QxDevSettings::report(text);
}
} // namespace

bool QxDevSettings::consoleEnabled()
{
    // An unset variable reads as empty, which is not "0", so the console is on by default.
    return qgetenv(consoleVariable).trimmed() != "0";
}

void QxDevSettings::printConsoleMessage(
    const QString &source, int line, const QString &level, const QString &message)
{
    if (!consoleEnabled())
        return;
    // Joined, never arg()-chained: a "%2" in a URL or a message must print as it stands.
    const QByteArray text
        = ((source.isEmpty() ? QStringLiteral("(page)") : source) + QLatin1Char(':') + QString::number(line)
            + QStringLiteral(": ") + level + QStringLiteral(": ") + message + QLatin1Char('\n'))
              .toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

bool QxDevSettings::inspectorEnabled()
{
    const QByteArray value = qgetenv(inspectorVariable).trimmed();
    return !value.isEmpty() && value != "0";
}

quint16 QxDevSettings::inspectorPort()
{
    const QByteArray value = qgetenv(inspectorVariable).trimmed();
    // "1" asks only for the local inspector, so like an unset value or "0" it gives no port.
    if (value.isEmpty() || value == "0" || value == "1")
        return 0;
    bool ok = false;
    const uint port = value.toUInt(&ok);
    // The values 0 and 1 are taken by the check above, so ports start at 2; for example, "70000"
    // or "abc" is reported once and yields 0.
    if (!ok || port < 2 || port > 65535) {
        reportOnce(QStringLiteral("%1=%2 is neither 1 nor a port number: no remote inspector")
                       .arg(QLatin1String(inspectorVariable), QString::fromLocal8Bit(value)));
        return 0;
    }
    return quint16(port);
}

bool QxDevSettings::reloadRequested(const QStringList &arguments)
{
    if (qgetenv(reloadVariable).trimmed() == "1")
        return true;
    // The first argument, the program itself, is skipped.
    return arguments.mid(1).contains(QStringLiteral("--reload"));
}

void QxDevSettings::report(const QString &text)
{
    const QString program = QCoreApplication::applicationName();
    // An empty application name gets a fixed default prefix.
    const QByteArray line = ((program.isEmpty() ? QStringLiteral("Corvanix") : program) + QStringLiteral(": ")
        + text + QLatin1Char('\n'))
                                .toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
