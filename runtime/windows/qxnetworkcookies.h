#ifndef QXNETWORKCOOKIES_H
#define QXNETWORKCOOKIES_H

#include "windows/qxscriptcookiejar.h"

#include <QSharedPointer>

class QxCookieStore;

// A cookie jar kept in a cookie file: loaded when created, saved whenever cookies are stored or
// deleted. Jars on the same file share their cookies (see QxCookieStore).
class QxNetWorkCookies final : public QxScriptCookieJar
{
    Q_OBJECT
public:
    QxNetWorkCookies(const QString &path, QObject *parent = nullptr, bool memoryOnly = false);
    ~QxNetWorkCookies() override;

    QString filePath() const { return m_filePath; }

    // Replaces the cookies by the file's, when the file can be read.
    void load() override;
    bool save() override;

    QList<QNetworkCookie> cookies() const override;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;
    bool insertCookie(const QNetworkCookie &cookie) override;
    bool updateCookie(const QNetworkCookie &cookie) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;

private:
    bool m_memoryOnly;
    QString m_filePath;
    QSharedPointer<QxCookieStore> m_store;
};

#endif // QXNETWORKCOOKIES_H
