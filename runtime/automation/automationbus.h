#ifndef AUTOMATIONBUS_H
#define AUTOMATIONBUS_H

#include <QObject>
#include <QString>
#include <QVariant>

struct AutomationClass;

// Automation objects on the desktop bus: proxies for remote objects whose methods, properties and
// signals are those the remote object's introspection lists, plus dynamic calls on them. A remote
// object using a type the page bridge cannot hold (a structure, say) comes as a plain object that
// only the dynamic calls drive. All calls go over SessionBus and block the calling (GUI) thread for
// at most its time-out; without a session bus everything fails at once.
class AutomationBus final
{
public:
    // An object named by bus name, optionally followed by an object path and an interface
    // ("org.example.Calc", "org.example.Calc/calc", "org.example.Calc /calc org.example.Calc").
    // Without a path the conventional one (the name with dots as slashes) is tried, then "/".
    // Without an interface the one named like the service, else the first one that is not a
    // standard bus interface. Null when the name is malformed or the object cannot be reached.
    static QObject *createObject(const QString &address);
    // A new instance of a class registered for a server library, made by that server's host.
    static QObject *createInstance(const AutomationClass &registered);

    // Whether the object is a proxy made here (others are refused by call and subObject).
    static bool isObject(const QObject *object);
    // Calls the method `name` with args, or reads the property `name` when the object has no such
    // method and args is empty. The reply converted to script values (numbers, text, booleans,
    // lists, maps, object paths as text). False on an error reply, a time-out or a refused object.
    static bool call(QObject *object, const QString &name, const QVariantList &args, QVariant *result);
    // The same call; when its answer is an object path, a proxy for that path on the same service.
    static QObject *subObject(QObject *object, const QString &name, const QVariantList &args);
};

#endif // AUTOMATIONBUS_H
