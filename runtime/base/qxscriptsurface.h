#ifndef QXSCRIPTSURFACE_H
#define QXSCRIPTSURFACE_H

#include "base/cvxglobal.h"

// What page scripts see of a native object is what its class declares, nothing of Qt's own
// classes: QObject's deleteLater(), destroyed, objectNameChanged and objectName, and QThread's
// start, quit, terminate, started and finished would let a page delete or stop a native object
// that the runtime still uses. The script bridges (QtWebKit's and QtScript's) show public members
// only, so those members are marked private in Qt's meta-objects, once per process. C++ keeps
// every use of them: calls, connections and invokeMethod() do not look at a member's access.
class CVX_EXPORT QxScriptSurface final
{
public:
    // Idempotent and thread-safe; called before any object reaches a page.
    static void hideQtMembers();
    // Whether the members are hidden (false when the meta-object layout is not the one expected:
    // the process then runs with them visible rather than with a damaged meta-object).
    static bool qtMembersHidden();
};

#endif // QXSCRIPTSURFACE_H
