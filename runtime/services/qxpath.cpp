/*
 * Answers path questions for scripts, keeping no state between calls. Each folder getter asks
 * QStandardPaths for the writable location of one folder type, and getAppPath gives the
 * executable's directory. The rest split a given path with QFileInfo.
 */
#include "services/qxpath.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

QxPath::QxPath(QObject *parent)
    : QxOperate(parent, nullptr, QString(), QString())
{
}

QString QxPath::getDesktopLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString QxPath::getDocumentsLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString QxPath::getApplicationsLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}

QString QxPath::getHomeLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

QString QxPath::getDataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation);
}

QString QxPath::getCacheLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QString QxPath::getTempLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

QString QxPath::getAppPath()
{
    return QCoreApplication::applicationDirPath();
}

QString QxPath::getMoviesLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
}

QString QxPath::getDownloadLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QString QxPath::getFileName(const QString &path)
{
    // The last path component: "docs/a.tar.gz" gives "a.tar.gz".
    return QFileInfo(path).fileName();
}

QString QxPath::getFileSuffix(const QString &path)
{
    // Only the part after the last dot: "docs/a.tar.gz" gives "gz", and a name without a dot gives
    // an empty string.
    return QFileInfo(path).suffix();
}

QString QxPath::getAbsoluteDir(const QString &path)
{
    // The directory that holds the entry, made absolute: "docs/a.txt" resolved from /home/u gives
    // "/home/u/docs".
    return QFileInfo(path).absolutePath();
}

QString QxPath::absolutePath(const QString &path)
{
    const QFileInfo info(path);
    // Rebuilt from directory and name, so "docs/a.txt" gives "/home/u/docs/a.txt". A path ending
    // in a slash has an empty name and keeps a trailing slash: "docs/" gives "/home/u/docs/".
    return info.absolutePath() + QLatin1Char('/') + info.fileName();
}
