/*
 * Keeps the jar's cookies in a file: load replaces them by its contents, and each
 * setCookiesFromUrl call writes the whole jar back.
 */
#include "qcustomcookiejar.h"

#include "windows/qxcookierules.h"

QCustomCookieJar::QCustomCookieJar(const QString &path, QObject *parent)
    : QxScriptCookieJar(parent)
    , m_path(path)
{
}

void QCustomCookieJar::load()
{
    // An empty path means no file, and the jar is left as it is.
    if (m_path.isEmpty())
        return;
    setAllCookies(QxCookieRules::readCookieFile(m_path));
}

bool QCustomCookieJar::save()
{
    // Written through a temporary file: a crash or a full disk never leaves half a cookie file.
    return QxCookieRules::writeCookieFile(m_path, allCookies());
}

QList<QNetworkCookie> QCustomCookieJar::cookiesForUrl(const QUrl &url) const
{
    return QNetworkCookieJar::cookiesForUrl(url);
}

bool QCustomCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    const bool stored = QNetworkCookieJar::setCookiesFromUrl(cookieList, url);
    // Saved even when the base stored nothing; the save's result is dropped and the base's answer
    // is returned.
    save();
    return stored;
}

bool QCustomCookieJar::deleteCookie(const QNetworkCookie &cookie)
{
    return QNetworkCookieJar::deleteCookie(cookie);
}
