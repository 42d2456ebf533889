/*
 * Hands out the program's fixed settings by number, each built anew on every call from constants,
 * the program's folder or the per-user data folder. Some lookups also touch the disk: the cookie
 * path creates its folder and restricts it to its owner, and the storage path may rename a folder.
 * getStartUrl picks the start page by probing for files in a fixed order, and may register a
 * resource file along the way.
 */
#include "base/qxoption.h"

#include "cvxkeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QResource>
#include <QStandardPaths>

QxOption::QxOption(QObject *parent)
    : QObject(parent)
{
}

QxOption *QxOption::global()
{
    // A function-local static is created once, on the first call, even when several threads call
    // together; it has no parent and is never deleted.
    static QxOption *option = new QxOption;
    return option;
}

QString QxOption::toString(const char *strChar)
{
    return QString(QLatin1String(strChar));
}

QString QxOption::toUtf8String(const char *strChar)
{
    return QString::fromUtf8(strChar);
}

QString QxOption::dataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation);
}

QString QxOption::programDirectory()
{
    return QCoreApplication::applicationDirPath();
}

// Numbers outside the enum, as well as Empty8 and Empty14, give an empty string.
QString QxOption::getConfig(int config)
{
    switch (config) {
    case WindowTitle:
        return toUtf8String(
            "Corvanix\xe7\xbd\x91\xe9\x94\x80\xe6\x9c\x8d\xe5\x8a\xa1\xe5\xb9\xb3\xe5\x8f\xb0");
    case CookieFile: {
        const QString cacheDir = dataLocation() + toString("/cache/");
        QDir().mkpath(cacheDir);
        // The folder of the cookie files: other users may not enter it.
        QFile::setPermissions(cacheDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return cacheDir + toString("cache.dat");
    }
    case StoragePath: {
        // Earlier versions named the folder with a trailing backslash, a literal character of
        // the name here: its databases move to the plain name, or are read where they are.
        const QString folder = dataLocation() + toString("/Storage");
        const QString earlier = folder + QLatin1Char('\\');
        // When both folders exist, the plain one is used and the earlier one is left as it is.
        if (!QFileInfo::exists(folder) && QFileInfo(earlier).isDir() && !QDir().rename(earlier, folder))
            return earlier;
        return folder;
    }
    case RootObjectName:
        return toString("Corvanix");
    case WindowObjectName:
        return toString("CorvanixMe");
    case MainWindowKey:
        return toString("_QxMainWindow");
    case WidgetName:
        return toString("QxMainWindow");
    case WindowStyleSheet:
        return toString("#QxMainWindow{background-color:%1} QMenu{background-color:none;}");
    case SystemKey: {
        // A set, non-empty variable replaces the built-in key and is read as Latin-1; an unset or
        // empty one keeps the built-in key.
        const QByteArray fromEnvironment = qgetenv(systemKeyVariable);
        return fromEnvironment.isEmpty() ? toString(CVX_SYSTEM_KEY) : QString::fromLatin1(fromEnvironment);
    }
    case PackageKeyA:
        return toString(CVX_PACKAGE_KEY_A);
    case PackageKeyB:
        return toString(CVX_PACKAGE_KEY_B);
    case ResourceDatPath:
        return programDirectory() + toString("/Resources/main.dat");
    case PackStartUrl:
        return toString("qrc:/pack/main.html");
    case LocalStartPage:
        return programDirectory() + toString("/Resources/") + toString("main.html");
    case LibraryFileName:
        return toString("libcvx.so");
    case DateTimeFormat:
        return toString("yyyy-MM-dd hh:mm:ss ddd");
    case Empty8:
    case Empty14:
    default:
        return QString();
    }
}

QString QxOption::getQrcStart()
{
    return toUtf8String("qrc:/Corvanix/main.html");
}

QString QxOption::getResourceDatFileName()
{
    return toString(":/res/icudt.dat");
}

QString QxOption::getStartResourceDat()
{
    return programDirectory() + toString("/icudt.dat");
}

QString QxOption::getStartResourceFileName()
{
    return programDirectory() + toString("/Resources/main.ui");
}

QString QxOption::getStartResourceCache()
{
    return dataLocation() + toString("/cache.rdb");
}

QString QxOption::getResourceIcudtName()
{
    return toString(":/icudt.dat");
}

// Probes in order: an icudt.dat beside the program gives the qrc start page without registering
// anything; otherwise a Resources/main.ui is registered (again on each such call) and gives the
// same page; otherwise the local Resources/main.html path; otherwise an empty string.
QString QxOption::getStartUrl()
{
    if (QFileInfo::exists(getStartResourceDat()))
        return getQrcStart();
    const QString resourceFile = getStartResourceFileName();
    if (QFileInfo::exists(resourceFile)) {
        QResource::registerResource(resourceFile);
        return getQrcStart();
    }
    // The same path that getConfig(LocalStartPage) returns.
    const QString localPage = programDirectory() + toString("/Resources/") + toString("main.html");
    if (QFileInfo::exists(localPage))
        return localPage;
    return QString();
}
