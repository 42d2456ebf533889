/*
 * Script cookie reads, writes and deletions on a jar, with an empty domain replaced by the page's
 * host. Reads filter the jar's full list through QxCookieRules::matchesDomain. Writes go through
 * the jar's setCookiesFromUrl, which saves. Deletions go through removeMatching, which saves once
 * at the end.
 */
#include "windows/qxpagecookies.h"

#include "windows/qxcookierules.h"
#include "windows/qxscriptcookiejar.h"

QxPageCookies::QxPageCookies(QxScriptCookieJar *jar, const QUrl &pageUrl)
    : m_jar(jar)
    , m_pageUrl(pageUrl)
{
}

QString QxPageCookies::domainOrHost(const QString &domain) const
{
    return domain.isEmpty() ? m_pageUrl.host(QUrl::FullyDecoded) : domain;
}

QString QxPageCookies::get(const QString &name, const QString &domain) const
{
    if (!m_jar)
        return QString();
    const QString host = domainOrHost(domain);
    QList<QNetworkCookie> matching;
    for (const QNetworkCookie &cookie : m_jar->cookies()) {
        if (!QxCookieRules::matchesDomain(cookie, host))
            continue;
        // With a name, the first matching cookie in jar order wins. A name with no match falls
        // through to the join of the still-empty list.
        if (name.isEmpty())
            matching.append(cookie);
        else if (QString::fromLatin1(cookie.name()) == name)
            return QString::fromLatin1(cookie.value());
    }
    return QxCookieRules::joinNameValues(matching);
}

void QxPageCookies::set(const QString &key, const QString &value, const QString &domain) const
{
    if (!m_jar)
        return;
    // toLatin1 turns characters outside Latin-1 into '?'.
    const QNetworkCookie cookie(key.toLatin1(), value.toLatin1());
    m_jar->setCookiesFromUrl(
        {cookie}, QUrl(QStringLiteral("http://") + domainOrHost(domain), QUrl::TolerantMode));
}

void QxPageCookies::setString(const QString &cookieString, const QString &domain) const
{
    for (const auto &pair : QxCookieRules::parseCookieString(cookieString))
        set(pair.first, pair.second, domain);
}

void QxPageCookies::remove(const QString &name, const QString &domain) const
{
    if (name.isEmpty())
        return;
    removeMatching(
        domain, [&name](const QNetworkCookie &cookie) { return QString::fromLatin1(cookie.name()) == name; });
}

void QxPageCookies::clear(const QString &domain) const
{
    removeMatching(domain, [](const QNetworkCookie &) { return true; });
}

void QxPageCookies::removeMatching(
    const QString &domain, const std::function<bool(const QNetworkCookie &)> &also) const
{
    if (!m_jar)
        return;
    const QString host = domainOrHost(domain);
    bool deleted = false;
    // The loop walks the copy returned by cookies(), so deleting inside it does not disturb the
    // iteration.
    for (const QNetworkCookie &cookie : m_jar->cookies()) {
        // The deletion is written first in the ||, so it runs for every match while deleted stays
        // true once any succeeds.
        if (QxCookieRules::matchesDomain(cookie, host) && also(cookie))
            deleted = m_jar->deleteCookie(cookie) || deleted;
    }
    if (deleted)
        m_jar->save();
}
