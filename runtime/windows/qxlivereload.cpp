#include "windows/qxlivereload.h"

#include "base/qxdevsettings.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QUrl>
#include <QWebView>

namespace {
// A bound on what one application folder can make us watch (inotify watches are a shared budget).
const int maxWatched = 4000;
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
    QStringList paths {m_folder.absolutePath()};
    QDirIterator it(m_folder.absolutePath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
        QDirIterator::Subdirectories);
    while (it.hasNext() && paths.size() < maxWatched)
        paths << it.next();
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
