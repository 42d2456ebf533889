#ifndef QXTRUSTEDORIGINS_H
#define QXTRUSTEDORIGINS_H

#include "base/cvxglobal.h"

#include <QString>
#include <QUrl>

// Which documents get the native script objects. The application's own pages (qrc: and file:
// documents, empty documents) are trusted; web origins only once the application trusts them
// (the start URL given on the command line, CorvanixMe.trustOrigin). Remote content thus gets no
// native reach, even when a frame of a trusted page navigates the whole window elsewhere.
namespace QxTrustedOrigins {

// "scheme://host:port" in lower case with the scheme's default port filled in; empty for URLs that
// have no network origin.
QString originOf(const QUrl &url);

// Trusts the origin of a URL or origin text; false when the text names no network origin.
CVX_EXPORT bool trust(const QString &originOrUrl);

bool isTrusted(const QUrl &url);

// Says once per origin on standard error that a document of it got no native objects.
void reportRefused(const QUrl &url);

} // namespace QxTrustedOrigins

#endif // QXTRUSTEDORIGINS_H
