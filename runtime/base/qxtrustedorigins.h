#ifndef QXTRUSTEDORIGINS_H
#define QXTRUSTEDORIGINS_H

#include "base/cvxglobal.h"

#include <QString>
#include <QUrl>

// Which documents get the native script objects and the page plug-ins. The application's own pages
// (qrc: and file: documents, empty documents) are trusted; web origins only once the application
// trusts them (the start URL given on the command line, CorvanixMe.trustOrigin). Remote content thus
// gets no native reach, even when a frame of a trusted page navigates the whole window elsewhere.
// A local document is trusted because of who loaded it: the application, or a trusted document.
// Pages refuse local documents that an untrusted document asks for (mayNavigate), so the scheme of
// a document that made it into a window tells who loaded it.
namespace QxTrustedOrigins {

// "scheme://host:port" in lower case with the scheme's default port filled in; empty for URLs that
// have no network origin.
QString originOf(const QUrl &url);

// Trusts the origin of a URL or origin text; false when the text names no network origin.
CVX_EXPORT bool trust(const QString &originOrUrl);

CVX_EXPORT bool isTrusted(const QUrl &url);

// Whether a document showing url may, on its own, load target into one of its page's frames: an
// untrusted document never reaches local documents (file:, qrc:), nor, in the whole window, the
// empty document a window starts with.
CVX_EXPORT bool mayNavigate(const QUrl &current, const QUrl &target, bool topLevel);

// Says once per origin on standard error that a document of it was refused a local document.
CVX_EXPORT void reportRefusedNavigation(const QUrl &current, const QUrl &target);

// Says once per origin on standard error that a document of it got no native objects.
void reportRefused(const QUrl &url);

} // namespace QxTrustedOrigins

#endif // QXTRUSTEDORIGINS_H
