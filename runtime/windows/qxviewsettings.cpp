/*
 * Applies script switches, an HTTP or SOCKS5 proxy and an optional disk cache to a view's settings
 * object and network access manager. Each function checks its pointer first, then changes only the
 * one thing it names, so they can be called in any order and again later.
 */
#include "windows/qxviewsettings.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkProxy>
#include <QStandardPaths>
#include <QStringList>
#include <QWebSettings>

namespace QxViewSettings {

void setJavascriptEnabled(QWebSettings *settings, bool enabled)
{
    if (!settings)
        return;
    for (QWebSettings::WebAttribute attribute :
        {QWebSettings::JavascriptEnabled, QWebSettings::JavaEnabled, QWebSettings::JavascriptCanOpenWindows,
            QWebSettings::JavascriptCanCloseWindows, QWebSettings::JavascriptCanAccessClipboard})
        settings->setAttribute(attribute, enabled);
}

void useHttpProxy(QNetworkAccessManager *manager, const QString &proxy, int port)
{
    if (!manager)
        return;
    QString host = proxy;
    // A single colon splits host from port: "proxy:8080" gives host "proxy" and port 8080; text
    // without a colon keeps the port argument, and text with two or more colons stays whole as the
    // host.
    const QStringList parts = proxy.split(QLatin1Char(':'));
    if (parts.size() == 2) {
        host = parts.at(0);
        port = parts.at(1).toInt();
    }
    manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port)));
}

void useSocks5Proxy(QNetworkAccessManager *manager, const QString &hostName, int port,
    const QString &username, const QString &password)
{
    if (manager)
        manager->setProxy(
            QNetworkProxy(QNetworkProxy::Socks5Proxy, hostName, quint16(port), username, password));
}

void setDiskCacheEnabled(QNetworkAccessManager *manager, bool enabled)
{
    if (!manager)
        return;
    if (!enabled) {
        manager->setCache(nullptr);
        return;
    }
    // The cache is a child of the manager and lives in the writable cache location, so enabling it
    // again builds a fresh cache object over the same folder.
    auto *cache = new QNetworkDiskCache(manager);
    cache->setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    manager->setCache(cache);
}

} // namespace QxViewSettings
