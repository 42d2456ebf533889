#ifndef QXPAGECOOKIES_H
#define QXPAGECOOKIES_H

#include "base/cvxglobal.h"

#include <QNetworkCookie>
#include <QPointer>
#include <QUrl>
#include <functional>

class QxScriptCookieJar;

// The script cookie operations of a page-control object (a window's dialog object, the nested
// view) over its jar. Wherever a domain is left empty, the host of the page's current URL stands
// in; a domain that is still empty (a local page has no host) matches no cookie. A cookie matches
// a domain when its domain attribute contains the text (case-sensitive). Without a jar nothing
// changes and reads answer "".
class CVX_EXPORT QxPageCookies final
{
public:
    QxPageCookies(QxScriptCookieJar *jar, const QUrl &pageUrl);

    // With an empty name, "name=value" of every matching cookie joined with ";"; otherwise the
    // value of the first matching cookie of that name, or "".
    QString get(const QString &name, const QString &domain) const;
    // Stored as received from http://domain, so the jar gives it that host, path "/" and no
    // expiry; the jar then saves.
    void set(const QString &key, const QString &value, const QString &domain) const;
    // "a=1;b=x=y": each name=value part through set(); parts without "=" are skipped.
    void setString(const QString &cookieString, const QString &domain) const;
    // Deletes the matching cookies of that name (none for an empty name); saves when any went.
    void remove(const QString &name, const QString &domain) const;
    // Deletes every matching cookie; saves when any went.
    void clear(const QString &domain) const;

    // domain, or the page's host when domain is empty.
    QString domainOrHost(const QString &domain) const;

private:
    void removeMatching(const QString &domain, const std::function<bool(const QNetworkCookie &)> &also) const;

    QPointer<QxScriptCookieJar> m_jar;
    QUrl m_pageUrl;
};

#endif // QXPAGECOOKIES_H
