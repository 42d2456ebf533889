#include "windows/qxlivereload.h"

#include "base/qxdevsettings.h"
#include "platform/safefile.h"

#include <QApplication>
#include <QFileInfo>
#include <QUrl>
#include <QWebView>

namespace {
// Bounds on what one application folder can make us watch (inotify watches are a shared budget).
const int maxWatched = 4000;
const int maxDepth = 8;

// Only this user's entries count: in a folder others write to, their files neither trigger
// reloads nor take up the budget.
bool isOwn(const QFileInfo &info)
{
    return SafeFile::isOwnEntry(info.absoluteFilePath());
}

// A folder every user may write to (/tmp): the page's own files in it are watched, nothing below.
bool isShared(const QFileInfo &folder)
{
    return folder.permission(QFileDevice::WriteOther);
}
} // namespace

QxLiveReload::QxLiveReload(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
{
    // Editors save in bursts (write, rename, touch): one reload after things settle.
    m_settle.setSingleShot(true);
    m_settle.setInterval(150);
    connect(&m_settle, &QTimer::timeout, this, &QxLiveReload::reloadWindows);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &QxLiveReload::changed);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &QxLiveReload::changed);
    rescan();
    if (m_watching)
        QxDevSettings::report(QStringLiteral("live reload: watching %1").arg(this->folder()));
}

QString QxLiveReload::folderOfArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments.mid(1)) {
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        const QUrl url(argument);
        QString path = argument;
        if (url.isLocalFile())
            path = url.toLocalFile();
        else if (!url.scheme().isEmpty() && url.scheme().size() > 1)
            return QString(); // a web or resource URL: nothing on disk to watch
        const QFileInfo file(path);
        return file.isFile() ? file.absolutePath() : QString();
    }
    return QString();
}

void QxLiveReload::changed()
{
    if (m_watching)
        m_settle.start();
}

void QxLiveReload::rescan()
{
    if (!m_folder.exists()) {
        m_watching = false;
        m_settle.stop();
        if (!m_watcher.files().isEmpty())
            m_watcher.removePaths(m_watcher.files());
        if (!m_watcher.directories().isEmpty())
            m_watcher.removePaths(m_watcher.directories());
        QxDevSettings::report(QStringLiteral("live reload: %1 is gone; no longer watching").arg(folder()));
        return;
    }
    // Editors often replace a file instead of writing into it, which ends its watch: watch anew.
    // The page's own tree, without links (they may lead anywhere), bounded in depth and size.
    QStringList paths {m_folder.absolutePath()};
    QList<QPair<QString, int>> folders {{m_folder.absolutePath(), 0}};
    while (!folders.isEmpty() && paths.size() < maxWatched) {
        const QPair<QString, int> folder = folders.takeFirst();
        const bool descend = folder.second < maxDepth && !isShared(QFileInfo(folder.first));
        const QFileInfoList entries
            = QDir(folder.first)
                  .entryInfoList(
                      QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (paths.size() >= maxWatched)
                break;
            if (!isOwn(entry) || (entry.isDir() && !descend))
                continue;
            paths << entry.absoluteFilePath();
            if (entry.isDir())
                folders.append({entry.absoluteFilePath(), folder.second + 1});
        }
    }
    QStringList missing;
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    for (const QString &path : paths) {
        if (!watched.contains(path))
            missing << path;
    }
    if (!missing.isEmpty())
        m_watcher.addPaths(missing);
}

void QxLiveReload::reloadWindows()
{
    rescan();
    if (!m_watching)
        return;
    const QString prefix = m_folder.absolutePath() + QLatin1Char('/');
    int count = 0;
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *view = qobject_cast<QWebView *>(widget);
        if (!view || !view->url().isLocalFile())
            continue;
        if (!view->url().toLocalFile().startsWith(prefix))
            continue;
        view->reload();
        ++count;
    }
    emit reloaded(count);
}
