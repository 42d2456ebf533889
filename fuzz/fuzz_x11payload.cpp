// Window properties as other programs may set them, read back through the desktop-window layer
// (titles, classes, process ids, kept styles, window states) and the copy-data receiver. The input
// picks the property, its type and format, and holds its value. Needs an X server (DISPLAY); the
// window is one of this process, so any value reaches the readers exactly as written.
#include "fuzzinput.h"
#include "platform/copydata.h"
#include "platform/desktopwindows.h"

#include <QGuiApplication>
#include <QX11Info>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

struct Target
{
    xcb_connection_t *c = nullptr;
    xcb_window_t window = 0;
};

Target *target()
{
    static Target *shown = [] {
        auto *d = new Target;
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return d;
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "cvx-fuzz";
        static char *argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
        d->c = QX11Info::connection();
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(d->c)).data;
        d->window = xcb_generate_id(d->c);
        xcb_create_window(d->c, XCB_COPY_FROM_PARENT, d->window, screen->root, 0, 0, 10, 10, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_flush(d->c);
        return d;
    }();
    return shown;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Target *d = target();
    if (!d->c || size < 3)
        return 0;
    static const char *properties[]
        = {"WM_NAME", "_NET_WM_NAME", "WM_CLASS", "_NET_WM_PID", "_CORVANIX_EXSTYLE", "_NET_WM_STATE",
            "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_OPACITY", "_CVX_COPYDATA_FUZZ"};
    static const char *types[] = {"STRING", "UTF8_STRING", "CARDINAL", "ATOM", "WINDOW", "COMPOUND_TEXT"};
    const char *property = properties[data[0] % (sizeof properties / sizeof *properties)];
    const uint8_t formats[] = {8, 16, 32};
    const uint8_t format = formats[data[1] % 3];
    const xcb_atom_t type = atom(d->c, types[data[2] % (sizeof types / sizeof *types)]);
    const uint32_t units = uint32_t((size - 3) / (format / 8));
    const xcb_atom_t name = atom(d->c, property);
    xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, d->window, name, type, format, units, data + 3);
    free(xcb_get_input_focus_reply(d->c, xcb_get_input_focus(d->c), nullptr)); // the server has it now

    const DesktopWindows::WindowId id = d->window;
    DesktopWindows::title(id);
    DesktopWindows::className(id);
    DesktopWindows::processId(id);
    DesktopWindows::extendedStyle(id);

    // The copy-data receiver, as a client message naming the property arrives.
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = d->window;
    message.type = atom(d->c, "_CVX_COPYDATA");
    message.data.data32[0] = name;
    QByteArray payload;
    if (CopyData::receive(QByteArrayLiteral("xcb_generic_event_t"), &message, &payload)
        && payload.contains('\0'))
        std::abort();
    return 0;
}
