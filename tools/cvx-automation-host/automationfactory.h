#ifndef AUTOMATIONFACTORY_H
#define AUTOMATIONFACTORY_H

#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>

class QLibrary;

// The class factory of a host: makes objects of the loaded server library and exports each on the
// session bus under a path of its own.
class AutomationFactory final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.corvanix.Automation.Factory")
public:
    using Create = QObject *(*)(const char *);
    AutomationFactory(Create create, const QStringList &classIds, QObject *parent = nullptr);

public slots:
    // The path of a new object of that class; a bus error for a class the library does not offer.
    QDBusObjectPath CreateInstance(const QString &classId);

private:
    Create m_create;
    QStringList m_classIds;
    int m_next = 0;
};

#endif // AUTOMATIONFACTORY_H
