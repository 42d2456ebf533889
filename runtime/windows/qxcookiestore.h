#ifndef QXCOOKIESTORE_H
#define QXCOOKIESTORE_H

#include "base/cvxglobal.h"

#include <QNetworkCookieJar>
#include <QSharedPointer>

// The cookies of one cookie file, shared by every jar of the process that uses that file, so that
// a jar saving the file never drops cookies that another jar stored in it.
class QxCookieStore final : public QNetworkCookieJar
{
    Q_OBJECT
public:
    // The store of the file (one per absolute path while any jar holds it); a private store for an
    // empty path.
    static QSharedPointer<QxCookieStore> forFile(const QString &path);

    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::setAllCookies;

private:
    QxCookieStore() = default;
};

#endif // QXCOOKIESTORE_H
