#include "platform/automationregistry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <dlfcn.h>

namespace {

// $XDG_DATA_HOME (or ~/.local/share): the session bus reads per-user activation files below it.
QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString activationDir()
{
    return dataHome() + QStringLiteral("/dbus-1/services");
}

QString classDir()
{
    return dataHome() + QStringLiteral("/corvanix/automation");
}

// A class id in the registry's form: braces, lower-case hex; empty when the text is none.
QString normalClassId(const QString &text)
{
    const QUuid id(text.trimmed());
    if (id.isNull() || !text.trimmed().startsWith(QLatin1Char('{')))
        return QString();
    return id.toString();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(data);
    return file.commit();
}

QString quoted(const QString &argument)
{
    QString text = argument;
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The host that loads server libraries sits beside the program (build/bin, the install folder);
// CORVANIX_AUTOMATION_HOST names another one.
QString defaultHost()
{
    const QString configured = qEnvironmentVariable("CORVANIX_AUTOMATION_HOST");
    if (!configured.isEmpty())
        return configured;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/cvx-automation-host");
}

QList<AutomationClass> registeredClasses()
{
    QList<AutomationClass> classes;
    const QDir dir(classDir());
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject entry = QJsonDocument::fromJson(file.readAll()).object();
        AutomationClass c;
        c.classId = normalClassId(entry.value(QStringLiteral("classId")).toString());
        c.progId = entry.value(QStringLiteral("progId")).toString();
        c.service = entry.value(QStringLiteral("service")).toString();
        c.library = entry.value(QStringLiteral("library")).toString();
        for (const QJsonValue &i : entry.value(QStringLiteral("interfaces")).toArray())
            c.interfaces << i.toString();
        if (!c.classId.isEmpty() && !c.service.isEmpty())
            classes << c;
    }
    return classes;
}

QString entryPath(const QString &classId)
{
    QString stem = classId;
    stem.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    return classDir() + QLatin1Char('/') + stem + QStringLiteral(".json");
}

} // namespace

QString AutomationRegistry::factoryInterface()
{
    return QStringLiteral("org.corvanix.Automation.Factory");
}

QString AutomationRegistry::factoryPath()
{
    return QStringLiteral("/org/corvanix/Automation/Factory");
}

QList<AutomationClass> AutomationRegistry::parseDescription(const QByteArray &description)
{
    QList<AutomationClass> classes;
    const QJsonArray entries
        = QJsonDocument::fromJson(description).object().value(QStringLiteral("entries")).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("kind")).toString() != QLatin1String("class"))
            continue;
        AutomationClass c;
        c.classId = normalClassId(entry.value(QStringLiteral("classId")).toString());
        c.progId = entry.value(QStringLiteral("progId")).toString();
        for (const QJsonValue &i : entry.value(QStringLiteral("interfaces")).toArray())
            c.interfaces << i.toString();
        if (!c.classId.isEmpty())
            classes << c;
    }
    return classes;
}

QString AutomationRegistry::serviceForLibrary(const QString &libraryPath)
{
    const QByteArray digest = QCryptographicHash::hash(
        QFileInfo(libraryPath).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1)
                                  .toHex()
                                  .left(16);
    return QStringLiteral("org.corvanix.Automation.L") + QString::fromLatin1(digest);
}

QString AutomationRegistry::libraryContaining(const void *address)
{
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
}

bool AutomationRegistry::registerLibrary(
    const QString &libraryPath, const QByteArray &description, const QString &hostProgram)
{
    const QList<AutomationClass> classes = parseDescription(description);
    if (libraryPath.isEmpty() || classes.isEmpty())
        return false;
    const QString library = QFileInfo(libraryPath).absoluteFilePath();
    const QString service = serviceForLibrary(library);
    const QString host = hostProgram.isEmpty() ? defaultHost() : hostProgram;
    const QString activation = QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 %3\n")
                                   .arg(service, quoted(host), quoted(library));
    if (!writeFile(
            activationDir() + QLatin1Char('/') + service + QStringLiteral(".service"), activation.toUtf8()))
        return false;
    for (const AutomationClass &c : classes) {
        QJsonObject entry;
        entry.insert(QStringLiteral("classId"), c.classId);
        entry.insert(QStringLiteral("progId"), c.progId);
        entry.insert(QStringLiteral("interfaces"), QJsonArray::fromStringList(c.interfaces));
        entry.insert(QStringLiteral("service"), service);
        entry.insert(QStringLiteral("library"), library);
        if (!writeFile(entryPath(c.classId), QJsonDocument(entry).toJson()))
            return false;
    }
    return true;
}

bool AutomationRegistry::unregisterLibrary(const QString &libraryPath)
{
    const QString library = QFileInfo(libraryPath).absoluteFilePath();
    const QString service = serviceForLibrary(library);
    bool removed = QFile::remove(activationDir() + QLatin1Char('/') + service + QStringLiteral(".service"));
    for (const AutomationClass &c : registeredClasses()) {
        if (c.service == service)
            removed = QFile::remove(entryPath(c.classId)) || removed;
    }
    return removed;
}

bool AutomationRegistry::find(const QString &progIdOrClassId, AutomationClass *found)
{
    const QString key = progIdOrClassId.trimmed();
    if (key.isEmpty())
        return false;
    const QString classId = normalClassId(key);
    for (const AutomationClass &c : registeredClasses()) {
        if ((!classId.isEmpty() && c.classId == classId) || (classId.isEmpty() && c.progId == key)) {
            if (found)
                *found = c;
            return true;
        }
    }
    return false;
}
