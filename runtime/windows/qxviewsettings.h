#ifndef QXVIEWSETTINGS_H
#define QXVIEWSETTINGS_H

#include "base/cvxglobal.h"

#include <QString>

class QNetworkAccessManager;
class QWebSettings;

// Settings that a window's dialog object and the nested view apply alike to their view and its
// network access manager; a null manager or settings object changes nothing.
namespace QxViewSettings {

// Script, Java, window opening and closing, and clipboard access, together.
CVX_EXPORT void setJavascriptEnabled(QWebSettings *settings, bool enabled);
// "host:port" in the text wins over the port argument; a port that is no number gives 0.
CVX_EXPORT void useHttpProxy(QNetworkAccessManager *manager, const QString &proxy, int port);
CVX_EXPORT void useSocks5Proxy(QNetworkAccessManager *manager, const QString &hostName, int port,
    const QString &username, const QString &password);
// A disk cache in the program's cache folder, or none.
CVX_EXPORT void setDiskCacheEnabled(QNetworkAccessManager *manager, bool enabled);

} // namespace QxViewSettings

#endif // QXVIEWSETTINGS_H
