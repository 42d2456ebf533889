#ifndef QXLIVERELOAD_H
#define QXLIVERELOAD_H

#include "base/cvxglobal.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

// Live reload for developing an unpacked application: watches the folder of its start page (and
// the folders and files below it) and reloads every web window showing a page from that folder
// when something there changes. A folder that disappears ends the watch, said on standard error.
class QxLiveReload final : public QObject
{
    Q_OBJECT
public:
    explicit QxLiveReload(const QString &folder, QObject *parent = nullptr);

    QString folder() const { return m_folder.absolutePath(); }
    bool isWatching() const { return m_watching; }

    // The application folder named by the first argument that is a local page, or "" for none.
    static QString folderOfArguments(const QStringList &arguments);

signals:
    // Emitted after the windows showing the folder's pages were told to reload.
    void reloaded(int windows);

private:
    void changed();
    void rescan();
    void reloadWindows();

    QDir m_folder;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    bool m_watching = true;
};

#endif // QXLIVERELOAD_H
