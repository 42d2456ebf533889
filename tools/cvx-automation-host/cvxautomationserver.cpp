/*
 * Implements the helpers behind CVX_AUTOMATION_SERVER. Registration and unregistration find the
 * library file from the address of one of its symbols and pass it to AutomationRegistry, and
 * exportObject puts library-made sub-objects on the session bus.
 */
#include "cvxautomationserver.h"

#include "platform/automationregistry.h"

#include <QDBusConnection>

namespace CvxAutomationServer {

bool registerLibrary(const void *symbol, const char *description)
{
    return AutomationRegistry::registerLibrary(
        AutomationRegistry::libraryContaining(symbol), QByteArray(description));
}

bool unregisterLibrary(const void *symbol)
{
    return AutomationRegistry::unregisterLibrary(AutomationRegistry::libraryContaining(symbol));
}

QDBusObjectPath exportObject(QObject *object)
{
    // Shared by all calls, so exports get /org/corvanix/Automation/sub1, then sub2 and so on; a
    // failed export still uses up its number.
    static int next = 0;
    if (!object)
        return QDBusObjectPath(QStringLiteral("/"));
    const QString path = QStringLiteral("/org/corvanix/Automation/sub%1").arg(++next);
    if (!QDBusConnection::sessionBus().registerObject(path, object,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                | QDBusConnection::ExportAllProperties))
        return QDBusObjectPath(QStringLiteral("/"));
    return QDBusObjectPath(path);
}

} // namespace CvxAutomationServer
