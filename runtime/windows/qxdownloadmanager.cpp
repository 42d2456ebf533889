/*
 * Holds the network access manager used for downloads in a static pointer, so
 * getNetworkAccessManager needs no instance, and keeps a weak pointer to the first manager made
 * for shared(). download() issues a GET and adopt() takes over a reply already running. Both wrap
 * the reply in a QxDownloadItem parented to the manager and listed in m_items, with the folder
 * read from the window's dialog object.
 */
#include "windows/qxdownloadmanager.h"

#include "base/qxoption.h"
#include "windows/qxdialogbase.h"
#include "windows/qxdownloaditem.h"
#include "windows/qxnetworkcookies.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>

QNetworkAccessManager *QxDownloadManager::m_pNetworkAccessManager = nullptr;

namespace {
QPointer<QxDownloadManager> sharedManager;
}

QxDownloadManager::QxDownloadManager(QObject *parent)
    : QObject(parent)
{
    // Every new instance overwrites the static, so it names the access manager of the latest
    // manager constructed.
    m_pNetworkAccessManager = new QNetworkAccessManager(this);
    QString cookieFile;
    if (QxOption *option = QxOption::global())
        cookieFile = option->getConfig(QxOption::CookieFile);
    m_pNetworkAccessManager->setCookieJar(new QxNetWorkCookies(cookieFile, this, false));
    auto *cache = new QNetworkDiskCache(this);
    cache->setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    // The disk cache is capped at 1024 bytes.
    cache->setMaximumCacheSize(1024);
    m_pNetworkAccessManager->setCache(cache);
    // Accessible is the default; the setter is deprecated in Qt 5.15.
    if (!sharedManager)
        sharedManager = this;
}

QxDownloadManager::~QxDownloadManager()
{
    // Only an instance that still owns the static clears it; an access manager made by a later
    // instance is left alone.
    if (m_pNetworkAccessManager && m_pNetworkAccessManager->parent() == this) {
        m_pNetworkAccessManager->deleteLater();
        m_pNetworkAccessManager = nullptr;
    }
}

QNetworkAccessManager *QxDownloadManager::getNetworkAccessManager()
{
    return m_pNetworkAccessManager;
}

QxDownloadManager *QxDownloadManager::shared(QObject *parentOnCreation)
{
    // The constructor stores itself in sharedManager; later calls ignore parentOnCreation, and
    // once that manager is destroyed, the next call makes a new one.
    if (!sharedManager)
        new QxDownloadManager(parentOnCreation);
    return sharedManager;
}

void QxDownloadManager::download(
    const QNetworkRequest &request, QxDialogBase *pdiaglogbase, bool requestFileName)
{
    if (request.url().isEmpty() || !m_pNetworkAccessManager)
        return;
    QNetworkRequest get(request);
    // Redirects are followed unless they lead from HTTPS to HTTP.
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_pNetworkAccessManager->get(get);
    if (!reply || reply->url().isEmpty())
        return;
    const QString folder = pdiaglogbase ? pdiaglogbase->downloadPath() : QString();
    m_items.append(new QxDownloadItem(reply, pdiaglogbase, this, folder, requestFileName));
}

void QxDownloadManager::adopt(QNetworkReply *reply, QxDialogBase *pdiaglogbase)
{
    if (!reply)
        return;
    const QString folder = pdiaglogbase ? pdiaglogbase->downloadPath() : QString();
    // An adopted reply never opens a save dialog.
    m_items.append(new QxDownloadItem(reply, pdiaglogbase, this, folder, false));
}

void QxDownloadManager::download(const QUrl &url, QxDialogBase *pdiaglogbase, bool requestFileName)
{
    download(QNetworkRequest(url), pdiaglogbase, requestFileName);
}
