/*
 * Base of the script-reachable jars. cookies() opens the protected allCookies() to outside
 * callers.
 */
#include "windows/qxscriptcookiejar.h"

QxScriptCookieJar::QxScriptCookieJar(QObject *parent)
    : QNetworkCookieJar(parent)
{
}

QxScriptCookieJar::~QxScriptCookieJar() = default;

QList<QNetworkCookie> QxScriptCookieJar::cookies() const
{
    return allCookies();
}
