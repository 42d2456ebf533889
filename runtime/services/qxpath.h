#ifndef QXPATH_H
#define QXPATH_H

#include "base/qxoperate.h"

// The script object "path": the user's standard folders, the application folder and the parts of
// a path. Paths use forward slashes.
class QxPath final : public QxOperate
{
    Q_OBJECT
public:
    explicit QxPath(QObject *parent = nullptr);

public slots:
    virtual QString getDesktopLocation();
    virtual QString getDocumentsLocation();
    virtual QString getApplicationsLocation();
    virtual QString getHomeLocation();
    virtual QString getDataLocation();
    virtual QString getCacheLocation();
    virtual QString getTempLocation();
    virtual QString getAppPath();
    QString getMoviesLocation();
    QString getDownloadLocation();
    QString getFileName(const QString &path);
    QString getFileSuffix(const QString &path);
    QString getAbsoluteDir(const QString &path);
    QString absolutePath(const QString &path);
};

#endif // QXPATH_H
