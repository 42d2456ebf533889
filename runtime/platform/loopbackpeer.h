#ifndef LOOPBACKPEER_H
#define LOOPBACKPEER_H

#include "base/cvxglobal.h"

#include <QHostAddress>

// Who is at the other end of a TCP connection on this machine.
namespace LoopbackPeer {

// Whether the local socket at peerAddress:peerPort, connected to localAddress:localPort, belongs
// to the user this process runs as. False when the socket cannot be found (not on this machine,
// or already gone).
CVX_EXPORT bool isOwnUser(
    const QHostAddress &peerAddress, quint16 peerPort, const QHostAddress &localAddress, quint16 localPort);

} // namespace LoopbackPeer

#endif // LOOPBACKPEER_H
