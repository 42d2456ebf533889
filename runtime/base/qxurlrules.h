#ifndef QXURLRULES_H
#define QXURLRULES_H

#include "base/cvxglobal.h"

#include <QString>
#include <QStringList>

// The URL normalisations of the runtime, in one place. Local paths become file URLs of the local
// path and file URLs become local paths, so absolute paths of this platform work.
namespace QxUrlRules {

// The start page: an absolute path becomes a file URL; other text without ':' gets "http://".
QString forStart(const QString &url);

// The page a command line names: its first argument after the program that is no switch (no
// leading '-'). Text that starts with a scheme is taken as it is; anything else is a path from the
// working folder, made a file URL. Empty when no argument names a page.
QString argumentPage(const QStringList &arguments);

// CorvanixMe.setUrl: text without ":/" is a path below the program directory (written with a
// leading "/"); absolute paths become file URLs; empty text is "about:blank".
QString forSetUrl(const QString &url);

// A nested view's address: text without ":/" is a path below the program directory (written with
// a leading "/"); absolute paths become file URLs; empty text names the program directory.
CVX_EXPORT QString forNav(const QString &url);

// dialogs.add: only http://, https:// and file:/// URLs are taken as they are; any other text is a
// path below the program directory, made a file URL.
QString forAdd(const QString &url);

// The local file URL prefix tests of the network layer.
bool isFileUrlText(const QString &text);
QString withoutFileScheme(const QString &text);

} // namespace QxUrlRules

#endif // QXURLRULES_H
