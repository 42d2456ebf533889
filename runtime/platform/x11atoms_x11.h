#ifndef X11ATOMS_X11_H
#define X11ATOMS_X11_H

#include <QByteArray>
#include <xcb/xcb.h>

// Interns an atom on the given connection (cached per connection for Qt's own connection).
namespace X11Atoms {
xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name);
}

#endif // X11ATOMS_X11_H
