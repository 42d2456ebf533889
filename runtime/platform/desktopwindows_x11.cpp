#include "platform/desktopwindows.h"

#include "platform/x11window_x11.h"

#include <QList>
#include <QVector>
#include <cstring>
#include <xcb/res.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

// Runs on the runtime's own connection: errors about stale ids come back as replies to checked
// requests here and never reach Qt's connection (whose error handler would only log them).
namespace {

using namespace X11Window;

// The entry type of an X-Resource client-id query, as xcb_res_query_client_ids takes it.
template<typename Cookie, typename Connection, typename Count, typename Entry>
Entry queryEntry(Cookie (*)(Connection, Count, const Entry *));
using ClientIdQuery = decltype(queryEntry(&xcb_res_query_client_ids));

constexpr uint32_t iconicState = 3;
constexpr uint32_t inputHint = 1;
constexpr uint32_t shiftMask = 1;

// Requests reach the window manager only for windows it manages.
void changeState(
    xcb_connection_t *c, xcb_window_t window, bool on, xcb_atom_t first, xcb_atom_t second = XCB_ATOM_NONE)
{
    const StateChange how = managed(c, window) ? StateChange::ThroughManager : StateChange::OnProperty;
    X11Window::changeState(c, window, how, on, first, second);
}

// X keysym of a virtual-key code (the keys a US keyboard has).
uint32_t keysymOfVirtualKey(int vk)
{
    if ((vk >= '0' && vk <= '9') || vk == ' ')
        return static_cast<uint32_t>(vk);
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<uint32_t>(vk - 'A' + 'a');
    if (vk >= 0x60 && vk <= 0x69) // numeric keypad digits
        return static_cast<uint32_t>(0xffb0 + vk - 0x60);
    if (vk >= 0x70 && vk <= 0x87) // F1..F24
        return static_cast<uint32_t>(0xffbe + vk - 0x70);
    switch (vk) {
    case 0x08:
        return 0xff08; // back space
    case 0x09:
        return 0xff09; // tab
    case 0x0D:
        return 0xff0d; // return
    case 0x10:
        return 0xffe1; // shift
    case 0x11:
        return 0xffe3; // control
    case 0x12:
        return 0xffe9; // alt
    case 0x13:
        return 0xff13; // pause
    case 0x14:
        return 0xffe5; // caps lock
    case 0x1B:
        return 0xff1b; // escape
    case 0x21:
        return 0xff55; // page up
    case 0x22:
        return 0xff56; // page down
    case 0x23:
        return 0xff57; // end
    case 0x24:
        return 0xff50; // home
    case 0x25:
        return 0xff51; // left
    case 0x26:
        return 0xff52; // up
    case 0x27:
        return 0xff53; // right
    case 0x28:
        return 0xff54; // down
    case 0x2D:
        return 0xff63; // insert
    case 0x2E:
        return 0xffff; // delete
    case 0x6A:
        return 0xffaa; // keypad *
    case 0x6B:
        return 0xffab; // keypad +
    case 0x6D:
        return 0xffad; // keypad -
    case 0x6E:
        return 0xffae; // keypad .
    case 0x6F:
        return 0xffaf; // keypad /
    case 0xBA:
        return ';';
    case 0xBB:
        return '=';
    case 0xBC:
        return ',';
    case 0xBD:
        return '-';
    case 0xBE:
        return '.';
    case 0xBF:
        return '/';
    case 0xC0:
        return '`';
    case 0xDB:
        return '[';
    case 0xDC:
        return '\\';
    case 0xDD:
        return ']';
    case 0xDE:
        return '\'';
    default:
        return 0;
    }
}

uint32_t keysymOfCharacter(uint character)
{
    if ((character >= 0x20 && character <= 0x7e) || (character >= 0xa0 && character <= 0xff))
        return character;
    switch (character) {
    case '\b':
        return 0xff08;
    case '\t':
        return 0xff09;
    case '\r':
    case '\n':
        return 0xff0d;
    case 0x1b:
        return 0xff1b;
    default:
        return character > 0xff ? 0x01000000 | character : 0;
    }
}

// The key code that produces keysym, and whether it needs shift; 0 when no key produces it.
xcb_keycode_t keycodeOf(xcb_connection_t *c, uint32_t keysym, bool *shifted)
{
    if (!keysym)
        return 0;
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr));
    if (!mapping)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    for (int column = 0; column < qMin(perCode, 2); ++column) {
        for (int code = 0; code < count; ++code) {
            if (syms[code * perCode + column] == keysym) {
                *shifted = column == 1;
                return static_cast<xcb_keycode_t>(setup->min_keycode + code);
            }
        }
    }
    return 0;
}

bool sendTag(xcb_connection_t *c, xcb_window_t window, const DesktopWindows::MessageTag &tag)
{
    const xcb_client_message_event_t event
        = clientMessage(window, atom(c, "_CORVANIX_MESSAGE"), {tag.message, tag.wParam, tag.lParam, 0, 0});
    return succeeded(c, xcb_send_event_checked(c, 0, window, 0, reinterpret_cast<const char *>(&event)));
}

// A key or pointer event at point (window coordinates); events go to the window's own client.
bool sendInput(
    xcb_connection_t *c, xcb_window_t window, uint8_t type, uint8_t detail, QPoint point, uint16_t state)
{
    Reply<xcb_translate_coordinates_reply_t> translated(xcb_translate_coordinates_reply(c,
        xcb_translate_coordinates(
            c, window, root(c), static_cast<int16_t>(point.x()), static_cast<int16_t>(point.y())),
        nullptr));
    if (!translated)
        return false;
    xcb_key_press_event_t event; // same layout for key, button and motion events
    std::memset(&event, 0, sizeof event);
    event.response_type = type;
    event.detail = detail;
    event.time = XCB_CURRENT_TIME;
    event.root = root(c);
    event.event = window;
    event.child = XCB_WINDOW_NONE;
    event.root_x = translated->dst_x;
    event.root_y = translated->dst_y;
    event.event_x = static_cast<int16_t>(point.x());
    event.event_y = static_cast<int16_t>(point.y());
    event.state = state;
    event.same_screen = 1;
    return succeeded(c, xcb_send_event_checked(c, 0, window, 0, reinterpret_cast<const char *>(&event)));
}

bool shapeAvailable(xcb_connection_t *c)
{
    const xcb_query_extension_reply_t *shape = xcb_get_extension_data(c, &xcb_shape_id);
    return shape && shape->present;
}

bool inputShapeEmpty(xcb_connection_t *c, xcb_window_t window)
{
    if (!shapeAvailable(c))
        return false;
    Reply<xcb_shape_get_rectangles_reply_t> reply(
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_INPUT), nullptr));
    return reply && reply->rectangles_len == 0;
}

uint32_t nativeStyle(xcb_connection_t *c, xcb_window_t window)
{
    using namespace DesktopWindows::Style;
    uint32_t style = 0;
    if (hasState(c, window, "_NET_WM_STATE_ABOVE"))
        style |= TopMost;
    if (cardinals(c, window, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM)
            .contains(atom(c, "_NET_WM_WINDOW_TYPE_UTILITY")))
        style |= ToolWindow;
    if (!cardinals(c, window, atom(c, "_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL).isEmpty())
        style |= Layered;
    if (inputShapeEmpty(c, window))
        style |= Transparent;
    const QVector<uint32_t> hints = cardinals(c, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
    if (hints.size() >= 2 && (hints[0] & inputHint) && hints[1] == 0)
        style |= NoActivate;
    return style;
}

constexpr uint32_t nativeStyleBits = DesktopWindows::Style::TopMost | DesktopWindows::Style::ToolWindow
    | DesktopWindows::Style::Layered | DesktopWindows::Style::Transparent | DesktopWindows::Style::NoActivate;

} // namespace

namespace DesktopWindows {

#define CONNECT_OR(failure)                                                                                  \
    const Connection connection;                                                                             \
    xcb_connection_t *c = connection.get();                                                                  \
    if (!c)                                                                                                  \
        return failure;

bool isWindow(WindowId window)
{
    CONNECT_OR(false)
    return attributes(c, window) != nullptr;
}

WindowId activeWindow()
{
    CONNECT_OR(0)
    const QVector<uint32_t> active = cardinals(c, root(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return active.isEmpty() ? 0 : active.first();
}

bool activate(WindowId window)
{
    CONNECT_OR(false)
    if (!attributes(c, window))
        return false;
    X11Window::activate(c, window);
    xcb_flush(c);
    return true;
}

WindowId topChild(WindowId window)
{
    CONNECT_OR(0)
    if (!window && windowManagerRunning(c)) {
        const QVector<uint32_t> stacking
            = cardinals(c, root(c), atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
        return stacking.isEmpty() ? 0 : stacking.last();
    }
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, window ? window : root(c)), nullptr));
    if (!tree || !tree->children_len)
        return 0;
    // Children come bottom to top.
    return xcb_query_tree_children(tree.get())[tree->children_len - 1];
}

WindowId setFocus(WindowId window)
{
    CONNECT_OR(0)
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus || !attributes(c, window))
        return 0;
    if (!succeeded(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME)))
        return 0;
    // None and PointerRoot are no windows.
    return focus->focus > 1 ? focus->focus : 0;
}

WindowId setParent(WindowId child, WindowId parent)
{
    CONNECT_OR(0)
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, child), nullptr));
    if (!child || !tree)
        return 0;
    const xcb_window_t previous = tree->parent;
    if (!succeeded(c, xcb_reparent_window_checked(c, child, parent ? parent : root(c), 0, 0)))
        return 0;
    return previous;
}

qint64 processId(WindowId window)
{
    CONNECT_OR(0)
    if (!attributes(c, window))
        return 0;
    const QVector<uint32_t> pid = cardinals(c, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!pid.isEmpty())
        return pid.first();
    // Without the property: the process of the client that created the window, as the server knows it.
    const xcb_query_extension_reply_t *res = xcb_get_extension_data(c, &xcb_res_id);
    if (!res || !res->present)
        return 0;
    // One query entry: this window's client, asked for its process id only, so every value that
    // comes back is a process id. The entry's type is the one the request function takes.
    ClientIdQuery query {window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    Reply<xcb_res_query_client_ids_reply_t> ids(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &query), nullptr));
    if (!ids)
        return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem;
         xcb_res_client_id_value_next(&it)) {
        if (xcb_res_client_id_value_value_length(it.data) >= 1)
            return *xcb_res_client_id_value_value(it.data);
    }
    return 0;
}

QString title(WindowId window)
{
    CONNECT_OR(QString())
    if (!attributes(c, window))
        return QString();
    const QByteArray utf8 = bytes(c, window, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"));
    if (!utf8.isNull())
        return QString::fromUtf8(utf8);
    Reply<xcb_get_property_reply_t> name = property(c, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
    if (!name || name->format != 8)
        return QString();
    const QByteArray text(static_cast<const char *>(xcb_get_property_value(name.get())),
        xcb_get_property_value_length(name.get()));
    return name->type == XCB_ATOM_STRING ? QString::fromLatin1(text) : QString::fromUtf8(text);
}

QString className(WindowId window)
{
    CONNECT_OR(QString())
    if (!attributes(c, window))
        return QString();
    const QList<QByteArray> parts = bytes(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    return parts.size() >= 2 ? QString::fromLatin1(parts.at(1)) : QString();
}

bool show(WindowId window, ShowCommand command)
{
    CONNECT_OR(false)
    Reply<xcb_get_window_attributes_reply_t> before = attributes(c, window);
    if (!before)
        return false;
    const bool wasViewable = before->map_state == XCB_MAP_STATE_VIEWABLE;
    const bool wm = windowManagerRunning(c);
    switch (command) {
    case ShowCommand::Hide:
        xcb_unmap_window(c, window);
        if (wm) { // withdraws the window (the synthetic notify the window manager expects)
            xcb_unmap_notify_event_t unmap;
            std::memset(&unmap, 0, sizeof unmap);
            unmap.response_type = XCB_UNMAP_NOTIFY;
            unmap.event = root(c);
            unmap.window = window;
            xcb_send_event(c, 0, root(c),
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char *>(&unmap));
        }
        break;
    case ShowCommand::Minimise:
        if (wm)
            sendToRoot(c, window, atom(c, "WM_CHANGE_STATE"), {iconicState, 0, 0, 0, 0});
        else
            xcb_unmap_window(c, window);
        break;
    case ShowCommand::Maximise:
        changeState(c, window, true, atom(c, "_NET_WM_STATE_MAXIMIZED_VERT"),
            atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ"));
        xcb_map_window(c, window);
        if (wm)
            X11Window::activate(c, window);
        break;
    case ShowCommand::Restore:
        changeState(c, window, false, atom(c, "_NET_WM_STATE_MAXIMIZED_VERT"),
            atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ"));
        Q_FALLTHROUGH();
    case ShowCommand::Show:
        xcb_map_window(c, window);
        if (wm) // also brings an iconified window back
            X11Window::activate(c, window);
        break;
    }
    xcb_flush(c);
    return wasViewable;
}

void demandAttention(WindowId window, bool on)
{
    CONNECT_OR()
    if (!attributes(c, window))
        return;
    changeState(c, window, on, atom(c, "_NET_WM_STATE_DEMANDS_ATTENTION"));
    xcb_flush(c);
}

quint32 extendedStyle(WindowId window)
{
    CONNECT_OR(0)
    if (!attributes(c, window))
        return 0;
    const QVector<uint32_t> kept = cardinals(c, window, atom(c, "_CORVANIX_EXSTYLE"), XCB_ATOM_CARDINAL);
    return ((kept.isEmpty() ? 0 : kept.first()) & ~nativeStyleBits) | nativeStyle(c, window);
}

quint32 setExtendedStyle(WindowId window, quint32 style)
{
    const quint32 previous = extendedStyle(window);
    CONNECT_OR(0)
    if (!attributes(c, window))
        return 0;
    const quint32 changed = previous ^ style;
    if (changed & Style::TopMost)
        changeState(c, window, style & Style::TopMost, atom(c, "_NET_WM_STATE_ABOVE"));
    if (changed & Style::ToolWindow) {
        const xcb_atom_t type = atom(
            c, (style & Style::ToolWindow) ? "_NET_WM_WINDOW_TYPE_UTILITY" : "_NET_WM_WINDOW_TYPE_NORMAL");
        setCardinals(c, window, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, {type});
    }
    if (changed & (Style::ToolWindow | Style::AppWindow)) {
        // A tool window stays off the taskbar unless it is also an app window.
        const bool skip = (style & Style::ToolWindow) && !(style & Style::AppWindow);
        changeState(c, window, skip, atom(c, "_NET_WM_STATE_SKIP_TASKBAR"));
    }
    if (changed & Style::Layered) {
        const xcb_atom_t opacity = atom(c, "_NET_WM_WINDOW_OPACITY");
        if (style & Style::Layered)
            setCardinals(c, window, opacity, XCB_ATOM_CARDINAL, {0xffffffffu});
        else
            xcb_delete_property(c, window, opacity);
    }
    if ((changed & Style::Transparent) && shapeAvailable(c)) {
        // Click-through: an empty input shape; clearing it restores the default shape.
        if (style & Style::Transparent)
            xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window,
                0, 0, 0, nullptr);
        else
            xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_PIXMAP_NONE);
    }
    if (changed & Style::NoActivate) {
        QVector<uint32_t> hints = cardinals(c, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
        hints.resize(qMax(hints.size(), 9));
        hints[0] |= inputHint;
        hints[1] = (style & Style::NoActivate) ? 0 : 1;
        setCardinals(c, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, hints);
    }
    setCardinals(c, window, atom(c, "_CORVANIX_EXSTYLE"), XCB_ATOM_CARDINAL, {style});
    xcb_flush(c);
    return previous;
}

bool setLayered(WindowId window, quint32 colourKey, quint8 alpha, quint32 flags)
{
    CONNECT_OR(false)
    if (!attributes(c, window))
        return false;
    constexpr quint32 alphaFlag = 2;
    if (flags & alphaFlag)
        setCardinals(c, window, atom(c, "_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, {alpha * 0x01010101u});
    // A colour key needs a compositor that knows it: it is kept with the window for one that does.
    setCardinals(c, window, atom(c, "_CORVANIX_LAYERED"), XCB_ATOM_CARDINAL, {colourKey, alpha, flags});
    xcb_flush(c);
    return true;
}

bool sendKey(WindowId window, int virtualKey, bool pressed, const MessageTag &tag)
{
    CONNECT_OR(false)
    if (!attributes(c, window) || !sendTag(c, window, tag))
        return false;
    bool shifted = false;
    const xcb_keycode_t code = keycodeOf(c, keysymOfVirtualKey(virtualKey), &shifted);
    if (!code)
        return false;
    return sendInput(c, window, pressed ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, QPoint(), 0);
}

bool sendCharacter(WindowId window, uint character, const MessageTag &tag)
{
    CONNECT_OR(false)
    if (!attributes(c, window) || !sendTag(c, window, tag))
        return false;
    bool shifted = false;
    const xcb_keycode_t code = keycodeOf(c, keysymOfCharacter(character), &shifted);
    if (!code)
        return false;
    const uint16_t state = shifted ? shiftMask : 0;
    return sendInput(c, window, XCB_KEY_PRESS, code, QPoint(), state)
        && sendInput(c, window, XCB_KEY_RELEASE, code, QPoint(), state);
}

bool sendPointer(
    WindowId window, int button, bool pressed, QPoint point, int buttonsHeld, const MessageTag &tag)
{
    CONNECT_OR(false)
    if (!attributes(c, window) || !sendTag(c, window, tag))
        return false;
    uint16_t state = 0;
    if (buttonsHeld & 1)
        state |= XCB_BUTTON_MASK_1;
    if (buttonsHeld & 2)
        state |= XCB_BUTTON_MASK_2;
    if (buttonsHeld & 4)
        state |= XCB_BUTTON_MASK_3;
    if (!button)
        return sendInput(c, window, XCB_MOTION_NOTIFY, XCB_MOTION_NORMAL, point, state);
    return sendInput(c, window, pressed ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<uint8_t>(button),
        point, state);
}

bool requestClose(WindowId window, const MessageTag &tag)
{
    CONNECT_OR(false)
    if (!attributes(c, window) || !sendTag(c, window, tag))
        return false;
    const xcb_client_message_event_t event = clientMessage(
        window, atom(c, "WM_PROTOCOLS"), {atom(c, "WM_DELETE_WINDOW"), XCB_CURRENT_TIME, 0, 0, 0});
    return succeeded(c, xcb_send_event_checked(c, 0, window, 0, reinterpret_cast<const char *>(&event)));
}

bool sendMessage(WindowId window, const MessageTag &tag)
{
    CONNECT_OR(false)
    return attributes(c, window) && sendTag(c, window, tag);
}

void sync()
{
    CONNECT_OR()
    // A reply arrives only after the server has handled everything sent before it.
    Reply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

#undef CONNECT_OR

} // namespace DesktopWindows
