/*
 * Serves the factory's CreateInstance call: it makes an object of the loaded library for a listed
 * class id, exports it on the session bus under a numbered path and keeps it as a child of the
 * factory.
 */
#include "automationfactory.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QUuid>

AutomationFactory::AutomationFactory(Create create, const QStringList &classIds, QObject *parent)
    : QObject(parent)
    , m_create(create)
    , m_classIds(classIds)
{
}

QDBusObjectPath AutomationFactory::CreateInstance(const QString &classId)
{
    // Parsing and printing the id through QUuid gives it one canonical form before it is compared
    // with the class ids of the library.
    const QString id = QUuid(classId).toString();
    QObject *object = m_classIds.contains(id) ? m_create(id.toLatin1().constData()) : nullptr;
    // The counter advances even when creation or export fails, so a path is never handed out
    // twice.
    const QString path = QStringLiteral("/org/corvanix/Automation/object%1").arg(++m_next);
    if (!object
        || !QDBusConnection::sessionBus().registerObject(path, object,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                | QDBusConnection::ExportAllProperties)) {
        delete object;
        // An empty reply path tells the caller there is no object.
        return QDBusObjectPath(QStringLiteral("/"));
    }
    // Parented to the factory, so an exported object lives as long as the factory does.
    object->setParent(this);
    return QDBusObjectPath(path);
}
