#ifndef QXBROWSERSESSION_H
#define QXBROWSERSESSION_H

#include <QNetworkCookieJar>
#include <QObject>

class QWebEngineProfile;

// What every browser control of the process shares: the engine's default profile, its user agent,
// and a mirror of its cookie store. The store is reachable only through signals, and HttpOnly
// cookies never show in a document's cookie string, so the mirror is what answers "all cookies for
// a URL". Created on the first control, kept until the process ends.
class QxBrowserSession final : public QObject
{
    Q_OBJECT
public:
    static QxBrowserSession *instance();

    QWebEngineProfile *profile() const { return m_profile; }
    QString userAgent() const;
    void setUserAgent(const QString &userAgent);
    // "name=value; ..." of every stored cookie that a request to url would carry.
    QString cookiesFor(const QUrl &url) const;

private:
    QxBrowserSession();

    // QNetworkCookieJar's matching (domain, path, secure, expiry) over the mirrored cookies.
    class Mirror final : public QNetworkCookieJar
    {
    public:
        using QNetworkCookieJar::deleteCookie;
        using QNetworkCookieJar::insertCookie;
    };

    QWebEngineProfile *m_profile;
    Mirror m_mirror;
};

#endif // QXBROWSERSESSION_H
