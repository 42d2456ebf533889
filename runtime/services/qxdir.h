#ifndef QXDIR_H
#define QXDIR_H

#include "base/qxoperate.h"

#include <QStringList>
#include <QVariant>

// The script object "dir": directory existence, creation and listing. The trailing encode argument
// of every method is accepted for compatibility and changes nothing.
class QxDir final : public QxOperate
{
    Q_OBJECT
public:
    explicit QxDir(QObject *parent = nullptr);

public slots:
    virtual bool exists(const QVariant &name, const QString &encode = QStringLiteral("UTF-8"));
    virtual bool mkdir(const QVariant &dirName, const QString &encode = QStringLiteral("UTF-8"));
    virtual bool mkpath(const QVariant &dirPath, const QString &encode = QStringLiteral("UTF-8"));
    virtual QStringList entryList(const QVariant &dirPath, const QVariant &nameFilters,
        const QVariant &filters = -1, const QVariant &sort = -1,
        const QString &encode = QStringLiteral("UTF-8"));
};

#endif // QXDIR_H
