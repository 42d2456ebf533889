/*
 * Wraps QDir for the script: each method turns its variant argument into a path string and returns
 * what QDir answers, keeping no state between calls.
 */
#include "services/qxdir.h"

#include <QDir>

QxDir::QxDir(QObject *parent)
    : QxOperate(parent, nullptr, QString(), QString())
{
}

bool QxDir::exists(const QVariant &name, const QString &encode)
{
    Q_UNUSED(encode)
    return QDir(name.toString()).exists();
}

bool QxDir::mkdir(const QVariant &dirName, const QString &encode)
{
    Q_UNUSED(encode)
    const QString name = dirName.toString();
    return QDir(name).mkdir(name);
}

bool QxDir::mkpath(const QVariant &dirPath, const QString &encode)
{
    Q_UNUSED(encode)
    const QString path = dirPath.toString();
    // mkpath also creates every missing parent and reports true when the directory already exists,
    // unlike mkdir.
    return QDir(path).mkpath(path);
}

QStringList QxDir::entryList(const QVariant &dirPath, const QVariant &nameFilters, const QVariant &filters,
    const QVariant &sort, const QString &encode)
{
    Q_UNUSED(encode)
    // -1 is Qt's NoFilter / NoSort: the directory's own defaults (all entries, by name) apply.
    return QDir(dirPath.toString())
        .entryList(nameFilters.toStringList(), QDir::Filters(filters.toInt()), QDir::SortFlags(sort.toInt()));
}
