#ifndef X11ATOMS_X11_H
#define X11ATOMS_X11_H

#include <QByteArray>
#include <xcb/xcb.h>

#include <array>

namespace X11Atoms {
// Interns an atom on the given connection (cached per connection).
xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name);

// Sends a 32-bit client message about window to destination, with the given event mask.
void sendClientMessage(xcb_connection_t *connection, xcb_window_t destination, uint32_t eventMask,
    xcb_window_t window, xcb_atom_t type, const std::array<uint32_t, 5> &data);
} // namespace X11Atoms

#endif // X11ATOMS_X11_H
