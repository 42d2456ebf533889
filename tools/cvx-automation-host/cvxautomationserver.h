#ifndef CVXAUTOMATIONSERVER_H
#define CVXAUTOMATIONSERVER_H

#include <QDBusObjectPath>
#include <QObject>
#include <QString>

// What an automation server library needs. The library describes its classes as JSON text:
//   {"entries": [{"kind": "interface", "name": "org.example.ICalc"},
//                {"kind": "class", "classId": "{...}", "progId": "Example.Calc",
//                 "interfaces": ["org.example.Calc"]}]}
// and makes a QObject per class id (its Q_CLASSINFO "D-Bus Interface" names the bus interface).
// CVX_AUTOMATION_SERVER(description, create) then exports the entry points the runtime and the
// host call: DllRegisterServer, DllUnregisterServer, CvxAutomationTypeLibrary, CvxAutomationCreate.
namespace CvxAutomationServer {

// Registration of the library holding `symbol`: a per-user bus activation file that starts the
// host with it, and the registry entries of its classes.
bool registerLibrary(const void *symbol, const char *description);
bool unregisterLibrary(const void *symbol);
// Exports an object made by the library (a sub-object) on the host's bus; its path, or "/" when
// it could not be exported. The host owns exported objects from then on.
QDBusObjectPath exportObject(QObject *object);

} // namespace CvxAutomationServer

#define CVX_AUTOMATION_SERVER(description, create)                                                           \
    extern "C" Q_DECL_EXPORT const char *CvxAutomationTypeLibrary()                                          \
    {                                                                                                        \
        return description;                                                                                  \
    }                                                                                                        \
    extern "C" Q_DECL_EXPORT QObject *CvxAutomationCreate(const char *classId)                               \
    {                                                                                                        \
        return create(QString::fromLatin1(classId));                                                         \
    }                                                                                                        \
    extern "C" Q_DECL_EXPORT long DllRegisterServer()                                                        \
    {                                                                                                        \
        return CvxAutomationServer::registerLibrary(                                                         \
                   reinterpret_cast<const void *>(&CvxAutomationCreate), description)                        \
            ? 0                                                                                              \
            : 1;                                                                                             \
    }                                                                                                        \
    extern "C" Q_DECL_EXPORT long DllUnregisterServer()                                                      \
    {                                                                                                        \
        return CvxAutomationServer::unregisterLibrary(reinterpret_cast<const void *>(&CvxAutomationCreate))  \
            ? 0                                                                                              \
            : 1;                                                                                             \
    }

#endif // CVXAUTOMATIONSERVER_H
