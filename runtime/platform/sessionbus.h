#ifndef SESSIONBUS_H
#define SESSIONBUS_H

#include <QDBusConnection>

// The desktop bus transport of automation: the runtime's own connection to the session bus and
// the bound of every call made over it.
class SessionBus final
{
public:
    // Our own connection to the session bus named by DBUS_SESSION_BUS_ADDRESS, renewed when that
    // address changes or the bus went away; not connected without an address.
    static QDBusConnection connection();
    // Whether a session bus is configured and answers.
    static bool isAvailable();
    // Bound of every call, activation and introspection, in milliseconds.
    static int timeout();
    static void setTimeout(int milliseconds);
};

#endif // SESSIONBUS_H
