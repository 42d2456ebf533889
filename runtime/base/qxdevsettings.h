#ifndef QXDEVSETTINGS_H
#define QXDEVSETTINGS_H

#include "base/cvxglobal.h"

#include <QString>
#include <QStringList>

// What an application developer switches on from outside, without rebuilding: page console
// messages on standard error (CORVANIX_CONSOLE, on unless "0"), the web inspector
// (CORVANIX_INSPECTOR: "1", or a port for the remote inspector on 127.0.0.1) and live reload of an
// unpacked application (CORVANIX_RELOAD=1 or a "--reload" argument). Read from the environment on
// every call, so tests can change them; bad values are reported once on standard error.
class CVX_EXPORT QxDevSettings final
{
public:
    static bool consoleEnabled();
    // Writes "source:line: level: message" on standard error (when the console is enabled).
    static void printConsoleMessage(
        const QString &source, int line, const QString &level, const QString &message);

    static bool inspectorEnabled();
    // The port of the remote inspector, 0 for none (not asked for, or not a port number).
    static quint16 inspectorPort();

    static bool reloadRequested(const QStringList &arguments);

    // One line on standard error, prefixed with the program's name.
    static void report(const QString &text);

private:
    QxDevSettings() = delete;
};

#endif // QXDEVSETTINGS_H
