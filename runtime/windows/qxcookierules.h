#ifndef QXCOOKIERULES_H
#define QXCOOKIERULES_H

#include "base/cvxglobal.h"

#include <QList>
#include <QNetworkCookie>
#include <QPair>
#include <QString>
#include <QStringList>

// The cookie rules shared by every cookie jar of the system: domain matching, the script cookie
// string, the name=value listing and the cookie file format.
namespace QxCookieRules {

// A cookie matches when its domain attribute contains domain (case-sensitive); an empty domain
// matches nothing.
CVX_EXPORT bool matchesDomain(const QNetworkCookie &cookie, const QString &domain);

// "a=1;b=x=y" -> (a,1), (b,x=y). Parts are split at ";" without trimming; parts without "=" are
// skipped.
CVX_EXPORT QList<QPair<QString, QString>> parseCookieString(const QString &cookieString);

// "name=value" of each cookie joined with ";".
CVX_EXPORT QString joinNameValues(const QList<QNetworkCookie> &cookies);

// Cookie file: two markers, then a variant holding the cookies' raw forms (stream version 16).
// Reading stops at the first damaged record and returns what was read before it; ok is false for a
// file that cannot be opened.
CVX_EXPORT QList<QNetworkCookie> readCookieFile(const QString &path, bool *ok = nullptr);
// Written through a temporary file, so a crash never leaves half a file.
CVX_EXPORT bool writeCookieFile(const QString &path, const QList<QNetworkCookie> &cookies);

constexpr qint32 fileMarkerA = 0x00005588;
constexpr qint32 fileMarkerB = 0x0518E808;

} // namespace QxCookieRules

#endif // QXCOOKIERULES_H
