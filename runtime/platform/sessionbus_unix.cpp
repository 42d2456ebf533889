/*
 * Keeps one private, named connection to the session bus and reconnects under a fresh name when
 * the address variable changes or the link drops; it also holds the call timeout that other code
 * reads.
 */
#include "platform/sessionbus.h"

#include <QString>
#include <atomic>

namespace {

std::atomic_int callTimeout {5000};

} // namespace

QDBusConnection SessionBus::connection()
{
    // No address: no bus (the X11 auto-launch is never tried, it can start a stray daemon or hang).
    static QString address;
    static int generation = 0;
    static QString name;
    const QString wanted = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (wanted.isEmpty())
        return QDBusConnection(QStringLiteral("cvx-automation-none"));
    if (!name.isEmpty()) {
        QDBusConnection current(name);
        if (address == wanted && current.isConnected())
            return current;
        QDBusConnection::disconnectFromBus(name);
    }
    address = wanted;
    // Each reconnect takes a new name, so the new link never reuses the name of the one just
    // dropped.
    name = QStringLiteral("cvx-automation-%1").arg(++generation);
    return QDBusConnection::connectToBus(address, name);
}

bool SessionBus::isAvailable()
{
    return connection().isConnected();
}

int SessionBus::timeout()
{
    return callTimeout;
}

void SessionBus::setTimeout(int milliseconds)
{
    // The timeout is at least one millisecond: zero or a negative value becomes 1.
    callTimeout = qMax(1, milliseconds);
}
