#ifndef QXSCRIPTCOOKIEJAR_H
#define QXSCRIPTCOOKIEJAR_H

#include "base/cvxglobal.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>

// A cookie jar kept in a cookie file, as page scripts reach it through their page-control object
// (QxPageCookies): every window's jar and the nested view's.
class CVX_EXPORT QxScriptCookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    explicit QxScriptCookieJar(QObject *parent = nullptr);
    ~QxScriptCookieJar() override;

    // Every cookie of the jar, in the jar's order.
    virtual QList<QNetworkCookie> cookies() const;
    // Replaces the cookies by the file's, when the file can be read.
    virtual void load() = 0;
    // Writes every cookie to the file; false when it could not be written.
    virtual bool save() = 0;
};

#endif // QXSCRIPTCOOKIEJAR_H
