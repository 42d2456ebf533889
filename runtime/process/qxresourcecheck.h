#ifndef QXRESOURCECHECK_H
#define QXRESOURCECHECK_H

#include "base/cvxglobal.h"

#include <QByteArray>

// Checks a Qt binary resource (the rcc format) before it is registered: Qt reads a registered
// resource without bounds checks, so a damaged package (or a tampered shared cache) would make it
// read outside the buffer, crash or loop. Accepts only a known header and version, a tree whose
// every node, name and data block lies inside the buffer, children that always come after their
// parent and belong to one parent only, and names that are single path segments (so no walk can
// loop or revisit a subtree).
namespace QxResourceCheck {

bool isValid(const QByteArray &resource);

} // namespace QxResourceCheck

#endif // QXRESOURCECHECK_H
