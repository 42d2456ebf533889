#ifndef COPYDATA_H
#define COPYDATA_H

#include <QByteArray>
#include <QtGlobal>

// A synchronous byte message to another top-level window, possibly of another process: the
// sender hands over a zero-terminated payload and returns once the receiver has taken it.
namespace CopyData {

// Sends payload to the window id; waits (bounded by timeoutMs) until the receiver took it.
// Returns false when the window does not exist or did not take the message in time.
bool send(quintptr targetWindow, const QByteArray &payload, int timeoutMs = 5000);

// Called from a widget's nativeEvent: when message is a copy-data message, fills payload (the
// bytes up to the first zero) and returns true.
bool receive(const QByteArray &eventType, void *message, QByteArray *payload);

} // namespace CopyData

#endif // COPYDATA_H
