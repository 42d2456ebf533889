/*
 * Implements the shared X11 window layer: a lazily opened process-wide connection guarded by a
 * mutex, and atom interning cached per connection. Its property reads swallow the errors of stale
 * windows, and its EWMH requests go to the root window. cardinals reads through property,
 * windowManagerRunning and hasState read through cardinals, and changeState either messages the
 * manager or rewrites the property itself.
 */
#include "platform/x11window_x11.h"

#include <QHash>
#include <QMutex>
#include <cstring>

namespace {

// Action values of a _NET_WM_STATE request, and the source indication used for pager requests.
constexpr uint32_t stateRemove = 0;
constexpr uint32_t stateAdd = 1;
constexpr uint32_t sourcePager = 2;

QMutex connectionLock;
// Shared by every Connection instance; read and replaced only while connectionLock is held.
xcb_connection_t *ownConnection = nullptr;

} // namespace

namespace X11Window {

Connection::Connection()
    : m_locker(&connectionLock)
{
    // A connection broken by an earlier error is dropped here and reopened below.
    if (ownConnection && xcb_connection_has_error(ownConnection)) {
        xcb_disconnect(ownConnection);
        ownConnection = nullptr;
    }
    if (!ownConnection) {
        // A null display name lets the DISPLAY environment variable choose the display.
        ownConnection = xcb_connect(nullptr, nullptr);
        // On failure xcb_connect returns a connection in an error state rather than null, and it
        // must still be disconnected to free it.
        if (xcb_connection_has_error(ownConnection)) {
            xcb_disconnect(ownConnection);
            ownConnection = nullptr;
        }
    }
    m_connection = ownConnection;
}

xcb_atom_t atom(xcb_connection_t *c, const QByteArray &name)
{
    static QMutex lock;
    static QHash<QPair<quintptr, QByteArray>, xcb_atom_t> cache;
    const auto key = qMakePair(reinterpret_cast<quintptr>(c), name);
    {
        QMutexLocker locker(&lock);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return it.value();
    }
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr));
    // A failed request yields XCB_ATOM_NONE, which is not cached.
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    if (result != XCB_ATOM_NONE) {
        QMutexLocker locker(&lock);
        cache.insert(key, result);
    }
    return result;
}

xcb_window_t root(xcb_connection_t *c)
{
    // Returns the root of the first screen only.
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

bool succeeded(xcb_connection_t *c, xcb_void_cookie_t cookie)
{
    Reply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
    return !error;
}

Reply<xcb_get_window_attributes_reply_t> attributes(xcb_connection_t *c, xcb_window_t window)
{
    // Window 0 is None, so no request is sent for it.
    if (!window)
        return nullptr;
    // The error of a stale id is taken here, so it never reaches the connection's event queue.
    xcb_generic_error_t *error = nullptr;
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error));
    // Taking ownership frees the error; a null error makes an empty holder.
    Reply<xcb_generic_error_t> dropped(error);
    return reply;
}

Reply<xcb_get_property_reply_t> property(
    xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t longs)
{
    xcb_generic_error_t *error = nullptr;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, longs), &error));
    Reply<xcb_generic_error_t> dropped(error);
    // An unset property comes back as a reply of type None, which is reported as null.
    if (reply && reply->type == XCB_ATOM_NONE)
        return nullptr;
    return reply;
}

QVector<uint32_t> cardinals(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    QVector<uint32_t> values;
    Reply<xcb_get_property_reply_t> reply = property(c, window, name, type);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
        // The length is in bytes: 12 bytes hold three 32-bit values.
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        values.reserve(count);
        for (int i = 0; i < count; ++i)
            values.append(data[i]);
    }
    return values;
}

void setCardinals(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
    const QVector<uint32_t> &values)
{
    // Replace mode leaves exactly these values; an empty vector leaves the property empty rather
    // than deleting it.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, name, type, 32,
        static_cast<uint32_t>(values.size()), values.constData());
}

QByteArray bytes(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    Reply<xcb_get_property_reply_t> reply = property(c, window, name, type);
    if (!reply || reply->format != 8)
        return QByteArray();
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
        xcb_get_property_value_length(reply.get()));
}

bool windowManagerRunning(xcb_connection_t *c)
{
    // Any value on the root property counts; the check window it names is not verified.
    return !cardinals(c, root(c), atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).isEmpty();
}

bool managed(xcb_connection_t *c, xcb_window_t window)
{
    // The manager sets WM_STATE on a client window once it manages it.
    return windowManagerRunning(c)
        && !cardinals(c, window, atom(c, "WM_STATE"), atom(c, "WM_STATE")).isEmpty();
}

xcb_client_message_event_t clientMessage(
    xcb_window_t window, xcb_atom_t type, const std::array<uint32_t, 5> &data)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (std::size_t i = 0; i < data.size(); ++i)
        event.data.data32[i] = data[i];
    return event;
}

void sendClientMessage(xcb_connection_t *c, xcb_window_t destination, uint32_t eventMask, xcb_window_t window,
    xcb_atom_t type, const std::array<uint32_t, 5> &data)
{
    const xcb_client_message_event_t event = clientMessage(window, type, data);
    xcb_send_event(c, 0, destination, eventMask, reinterpret_cast<const char *>(&event));
}

void sendToRoot(
    xcb_connection_t *c, xcb_window_t window, xcb_atom_t type, const std::array<uint32_t, 5> &data)
{
    sendClientMessage(c, root(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        window, type, data);
}

void changeState(
    xcb_connection_t *c, xcb_window_t window, StateChange how, bool on, xcb_atom_t first, xcb_atom_t second)
{
    const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    if (how == StateChange::ThroughManager) {
        // Message data: action, up to two atoms, source indication, then an unused slot.
        sendToRoot(c, window, netWmState, {on ? stateAdd : stateRemove, first, second, sourcePager, 0});
        return;
    }
    // Nobody else maintains the property of a window no window manager manages.
    QVector<uint32_t> states = cardinals(c, window, netWmState, XCB_ATOM_ATOM);
    // Each atom is removed before it is added again, so adding keeps exactly one copy and removing
    // drops every copy.
    for (xcb_atom_t state : {first, second}) {
        if (state == XCB_ATOM_NONE)
            continue;
        states.removeAll(state);
        if (on)
            states.append(state);
    }
    setCardinals(c, window, netWmState, XCB_ATOM_ATOM, states);
}

bool hasState(xcb_connection_t *c, xcb_window_t window, const char *state)
{
    return cardinals(c, window, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM).contains(atom(c, state));
}

void activate(xcb_connection_t *c, xcb_window_t window)
{
    sendToRoot(c, window, atom(c, "_NET_ACTIVE_WINDOW"), {sourcePager, XCB_CURRENT_TIME, 0, 0, 0});
    // The raise goes through a configure request, which a running manager may intercept.
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

} // namespace X11Window
