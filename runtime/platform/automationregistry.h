#ifndef AUTOMATIONREGISTRY_H
#define AUTOMATIONREGISTRY_H

#include <QList>
#include <QString>
#include <QStringList>

// One class an automation server library offers, as its description lists it.
struct AutomationClass
{
    QString classId; // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", lower case
    QString progId;
    QStringList interfaces; // bus interface names, the first one is the default
    QString service; // bus name of the host serving the library (filled in by registration)
    QString library; // absolute path of the library (filled in by registration)
};

// The per-user registry of automation servers: a bus activation file per server library, which
// starts our host program with that library, and one entry per class mapping its programmatic id
// and class id to the host's bus name. Used by the server libraries (registration) and by the
// runtime (look-up).
class AutomationRegistry final
{
public:
    // Interface name and object path of the class factory every host exports.
    static QString factoryInterface();
    static QString factoryPath();

    // Classes of a library description (JSON text: {"entries": [...]}) in declaration order;
    // entries of kind "interface" are skipped. Empty when the text is not a description.
    static QList<AutomationClass> parseDescription(const QByteArray &description);
    // The bus name that serves the library at that path.
    static QString serviceForLibrary(const QString &libraryPath);
    // Absolute path of the library file that contains the given address (a symbol of it).
    static QString libraryContaining(const void *address);

    // Writes the activation file and the class entries for the library; false on a write failure
    // or a description without classes. hostProgram empty: the default host (see .cpp).
    static bool registerLibrary(
        const QString &libraryPath, const QByteArray &description, const QString &hostProgram = QString());
    // Removes the activation file and every class entry of the library.
    static bool unregisterLibrary(const QString &libraryPath);

    // The class registered under a class id ("{...}") or programmatic id; false when none is.
    static bool find(const QString &progIdOrClassId, AutomationClass *found);
};

#endif // AUTOMATIONREGISTRY_H
