#ifndef QCUSTOMCOOKIEJAR_H
#define QCUSTOMCOOKIEJAR_H

#include <QNetworkCookie>
#include <QNetworkCookieJar>

// The nested view's cookie jar, kept in a cookie file of the runtime's format: loaded once when the
// view installs it, saved after every change.
class QCustomCookieJar final : public QNetworkCookieJar
{
    Q_OBJECT
public:
    QCustomCookieJar(const QString &path, QObject *parent = nullptr);

    // Replaces the cookies by the file's. A file that cannot be read gives an empty jar and is left
    // as it is until the next save.
    void load();
    void save() const;

    QList<QNetworkCookie> cookies() const { return allCookies(); }

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;

private:
    QString m_path;
};

#endif // QCUSTOMCOOKIEJAR_H
