#ifndef QCUSTOMCOOKIEJAR_H
#define QCUSTOMCOOKIEJAR_H

#include "windows/qxscriptcookiejar.h"

// The nested view's cookie jar, kept in a cookie file of the runtime's format: loaded once when the
// view installs it, saved after every change.
class QCustomCookieJar final : public QxScriptCookieJar
{
    Q_OBJECT
public:
    QCustomCookieJar(const QString &path, QObject *parent = nullptr);

    // Replaces the cookies by the file's. A file that cannot be read gives an empty jar and is left
    // as it is until the next save.
    void load() override;
    bool save() override;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;

private:
    QString m_path;
};

#endif // QCUSTOMCOOKIEJAR_H
