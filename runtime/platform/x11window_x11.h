#ifndef X11WINDOW_X11_H
#define X11WINDOW_X11_H

#include <QByteArray>
#include <QMutexLocker>
#include <QVector>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <memory>

// The X11 window layer of the platform code: the runtime's own connection, the reply holder and
// the window operations that the window operations, the desktop-window helpers and copy-data share.
// Every function takes the connection to use: Qt's for our own windows (whose grabs and requests
// Qt's connection owns), the runtime's own for other windows and other threads.
namespace X11Window {

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
// An xcb reply or error, freed when the holder goes.
template<typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The runtime's own connection, apart from Qt's: usable from any thread (the watchdog asks whether
// windows exist), and errors of checked requests about stale windows come back to the caller here
// instead of reaching Qt's error handler. An instance holds the connection's lock; it is opened on
// first use and again after an error. get() is null when no display can be reached.
class Connection
{
public:
    Connection();
    xcb_connection_t *get() const { return m_connection; }

private:
    QMutexLocker m_locker;
    xcb_connection_t *m_connection;
};

// The atom of name on connection (cached per connection).
xcb_atom_t atom(xcb_connection_t *c, const QByteArray &name);
xcb_window_t root(xcb_connection_t *c);

// True when the request was carried out (its error, if any, is consumed here).
bool succeeded(xcb_connection_t *c, xcb_void_cookie_t cookie);

// The window's attributes; null when window names no window.
Reply<xcb_get_window_attributes_reply_t> attributes(xcb_connection_t *c, xcb_window_t window);

// A property of window; null when it is not set.
Reply<xcb_get_property_reply_t> property(
    xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t longs = 16384);
// The 32-bit values of a property (atoms, windows, cardinals); empty when it is not set.
QVector<uint32_t> cardinals(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type);
void setCardinals(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
    const QVector<uint32_t> &values);
// The bytes of an 8-bit property; null when it is not set.
QByteArray bytes(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type);

bool windowManagerRunning(xcb_connection_t *c);
// Whether a window manager runs and manages window.
bool managed(xcb_connection_t *c, xcb_window_t window);

// A 32-bit client message about window.
xcb_client_message_event_t clientMessage(
    xcb_window_t window, xcb_atom_t type, const std::array<uint32_t, 5> &data);
// Sends a 32-bit client message about window to destination, with the given event mask.
void sendClientMessage(xcb_connection_t *c, xcb_window_t destination, uint32_t eventMask, xcb_window_t window,
    xcb_atom_t type, const std::array<uint32_t, 5> &data);
// A client message about window to the window manager, through the root window.
void sendToRoot(
    xcb_connection_t *c, xcb_window_t window, xcb_atom_t type, const std::array<uint32_t, 5> &data);

// How a _NET_WM_STATE change reaches the window: as a request to the window manager that manages
// it, or written into the property (read by the window manager when the window is mapped).
enum class StateChange { ThroughManager, OnProperty };
// Adds or removes one _NET_WM_STATE atom (or two at once).
void changeState(xcb_connection_t *c, xcb_window_t window, StateChange how, bool on, xcb_atom_t first,
    xcb_atom_t second = XCB_ATOM_NONE);
bool hasState(xcb_connection_t *c, xcb_window_t window, const char *state);

// Asks the window manager to activate window and raises it.
void activate(xcb_connection_t *c, xcb_window_t window);

} // namespace X11Window

#endif // X11WINDOW_X11_H
