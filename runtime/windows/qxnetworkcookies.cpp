/*
 * A cookie jar whose cookies live in a QxCookieStore obtained for its file. A memory-only jar asks
 * for the store of an empty path and never reads or writes the file. The file is read once, at
 * construction, and each setCookiesFromUrl writes it back. Insert, update and delete change only
 * the store and leave saving to the caller.
 */
#include "windows/qxnetworkcookies.h"

#include "windows/qxcookierules.h"
#include "windows/qxcookiestore.h"

QxNetWorkCookies::QxNetWorkCookies(const QString &path, QObject *parent, bool memoryOnly)
    : QxScriptCookieJar(parent)
    , m_memoryOnly(memoryOnly)
    , m_filePath(path)
    , m_store(QxCookieStore::forFile(memoryOnly ? QString() : path))
{
    load();
}

QxNetWorkCookies::~QxNetWorkCookies() = default;

void QxNetWorkCookies::load()
{
    if (m_filePath.isEmpty() || m_memoryOnly)
        return;
    bool readable = false;
    const QList<QNetworkCookie> cookies = QxCookieRules::readCookieFile(m_filePath, &readable);
    // An unreadable file leaves the store's current cookies untouched instead of emptying them.
    if (readable)
        m_store->setAllCookies(cookies);
}

bool QxNetWorkCookies::save()
{
    if (m_filePath.isEmpty() || m_memoryOnly)
        return false;
    return QxCookieRules::writeCookieFile(m_filePath, m_store->allCookies());
}

QList<QNetworkCookie> QxNetWorkCookies::cookies() const
{
    return m_store->allCookies();
}

QList<QNetworkCookie> QxNetWorkCookies::cookiesForUrl(const QUrl &url) const
{
    return m_store->cookiesForUrl(url);
}

bool QxNetWorkCookies::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    const bool stored = m_store->setCookiesFromUrl(cookieList, url);
    // The store's result is returned whatever the save gives.
    if (!m_memoryOnly)
        save();
    return stored;
}

bool QxNetWorkCookies::insertCookie(const QNetworkCookie &cookie)
{
    return m_store->insertCookie(cookie);
}

bool QxNetWorkCookies::updateCookie(const QNetworkCookie &cookie)
{
    return m_store->updateCookie(cookie);
}

bool QxNetWorkCookies::deleteCookie(const QNetworkCookie &cookie)
{
    return m_store->deleteCookie(cookie);
}
