/*
 * Interns X atoms through a cache keyed by connection and name, and builds and sends 32-bit client
 * messages.
 */
#include "platform/x11atoms_x11.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <cstdlib>
#include <cstring>

namespace X11Atoms {

xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name)
{
    static QMutex lock;
    static QHash<QPair<quintptr, QByteArray>, xcb_atom_t> cache;
    // The connection's address is part of the key because atom values differ between displays.
    const auto key = qMakePair(reinterpret_cast<quintptr>(connection), name);
    {
        QMutexLocker locker(&lock);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return it.value();
    }
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    // Failed lookups are not cached, so a later call asks the server again.
    if (result != XCB_ATOM_NONE) {
        QMutexLocker locker(&lock);
        cache.insert(key, result);
    }
    return result;
}

void sendClientMessage(xcb_connection_t *connection, xcb_window_t destination, uint32_t eventMask,
    xcb_window_t window, xcb_atom_t type, const std::array<uint32_t, 5> &data)
{
    xcb_client_message_event_t event;
    // Zeroing makes the unused bytes and the padding sent to the server defined.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (std::size_t i = 0; i < data.size(); ++i)
        event.data.data32[i] = data[i];
    // With propagate off, the event goes only to clients that selected eventMask on destination.
    xcb_send_event(connection, 0, destination, eventMask, reinterpret_cast<const char *>(&event));
}

} // namespace X11Atoms
