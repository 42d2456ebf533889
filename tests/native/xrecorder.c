/* A plain X client for the window-helper tests: maps one top-level window and prints every key,
 * pointer and client-message event it receives, one line each, on standard output.
 * Usage: cvx-x-recorder <title> [--no-pid] [--title-length N] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/xcb.h>

/* Looks up the atom for a name. With only_if_exists set to 0 the server creates the atom if it
   does not exist yet. A failed reply yields XCB_ATOM_NONE instead of a null dereference. */
static xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    /* Each call is a full round trip. It blocks until the server answers, and the reply is
       malloc'd and must be freed. */
    xcb_intern_atom_reply_t *r
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

/* Returns a pointer into one static buffer, so each call overwrites the text of the previous call.
   A caller that needs the name for longer must copy it first. */
static char *atomName(xcb_connection_t *c, xcb_atom_t a)
{
    static char buffer[256];
    xcb_get_atom_name_reply_t *r = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), NULL);
    /* On a failed request the caller gets an empty string rather than stale text from an earlier
       call. */
    buffer[0] = 0;
    if (r) {
        int n = xcb_get_atom_name_name_length(r);
        /* Names longer than 255 bytes are cut so the terminator still fits in the 256-byte buffer. */
        if (n > 255)
            n = 255;
        memcpy(buffer, xcb_get_atom_name_name(r), (size_t)n);
        buffer[n] = 0;
        free(r);
    }
    return buffer;
}

/* Asks the server for the keysyms of this one keycode (count 1) and returns the first one in the
   row, or 0 if the request fails. This costs one round trip per key event. */
static unsigned keysymOf(xcb_connection_t *c, xcb_keycode_t code)
{
    xcb_get_keyboard_mapping_reply_t *m
        = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, code, 1), NULL);
    unsigned sym = 0;
    if (m) {
        sym = xcb_get_keyboard_mapping_keysyms(m)[0];
        free(m);
    }
    return sym;
}

int main(int argc, char **argv)
{
    /* Only argv[1] is taken as the title. The option loop starts at index 2, so options placed
       before the title would be read as the title. */
    const char *title = argc > 1 ? argv[1] : "recorder";
    int withPid = 1;
    long titleLength = 0;
    for (int i = 2; i < argc; ++i) {
        if (!strcmp(argv[i], "--no-pid"))
            withPid = 0;
        else if (!strcmp(argv[i], "--title-length") && i + 1 < argc)
            titleLength = atol(argv[++i]);
    }
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 1;
    /* Uses only the first screen of the display. */
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t w = xcb_generate_id(c);
    /* The values must follow the bit order of the value mask: XCB_CW_BACK_PIXEL is a lower bit
       than XCB_CW_EVENT_MASK. Client messages need no mask bit. Structure events are selected but
       fall into the default case below. */
    uint32_t values[2] = {screen->white_pixel,
        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS
            | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION
            | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 50, 50, 200, 150, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    char *name = (char *)title;
    /* Builds a synthetic title of the requested length from a repeating alphabet. For example, 28
       gives "abcdefghijklmnopqrstuvwxyzab". */
    if (titleLength > 0) {
        name = malloc((size_t)titleLength + 1);
        for (long i = 0; i < titleLength; ++i)
            name[i] = (char)('a' + i % 26);
        name[titleLength] = 0;
    }
    /* The same bytes go into both the UTF-8 _NET_WM_NAME and the legacy WM_NAME, so readers of
       either property see one title. */
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern(c, "_NET_WM_NAME"), intern(c, "UTF8_STRING"), 8,
        (uint32_t)strlen(name), name);
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, (uint32_t)strlen(name), name);
    /* WM_CLASS holds the instance name and the class name, each NUL-terminated. sizeof is 25, and
       subtracting 1 drops only the literal's implicit terminator, so the property is 24 bytes
       long. */
    static const char wmClass[] = "cvxrecorder\0CvxRecorder\0";
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass - 1, wmClass);
    xcb_atom_t deleteWindow = intern(c, "WM_DELETE_WINDOW");
    /* Listing WM_DELETE_WINDOW in WM_PROTOCOLS makes a close request arrive as a client message,
       which the loop prints, rather than the connection being cut. */
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, w, intern(c, "WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, &deleteWindow);
    if (withPid) {
        uint32_t pid = (uint32_t)getpid();
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, w, intern(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    /* The flush sends all the requests queued so far before the id is announced. */
    xcb_map_window(c, w);
    xcb_flush(c);
    /* This line tells a reader of stdout which window to target. The flush is needed because a
       piped stdout is fully buffered. */
    printf("window %u\n", w);
    fflush(stdout);
    xcb_generic_event_t *e;
    /* xcb_wait_for_event returns NULL once the connection breaks, which ends the loop with status
       0. */
    while ((e = xcb_wait_for_event(c))) {
        /* Masking off the high bit also matches events that another client sent with SendEvent,
           which the server flags in that bit. */
        switch (e->response_type & 0x7f) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            xcb_key_press_event_t *k = (xcb_key_press_event_t *)e;
            printf("key %s sym=0x%x state=%u\n",
                (e->response_type & 0x7f) == XCB_KEY_PRESS ? "press" : "release", keysymOf(c, k->detail),
                k->state);
            break;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            xcb_button_press_event_t *b = (xcb_button_press_event_t *)e;
            printf("button %s %u at %d,%d state=%u\n",
                (e->response_type & 0x7f) == XCB_BUTTON_PRESS ? "press" : "release", b->detail, b->event_x,
                b->event_y, b->state);
            break;
        }
        case XCB_MOTION_NOTIFY: {
            xcb_motion_notify_event_t *m = (xcb_motion_notify_event_t *)e;
            printf("motion at %d,%d state=%u\n", m->event_x, m->event_y, m->state);
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            xcb_client_message_event_t *m = (xcb_client_message_event_t *)e;
            char type[256];
            /* The name is copied out because atomName's static buffer would otherwise be shared
               with any later call. */
            snprintf(type, sizeof type, "%s", atomName(c, m->type));
            /* A protocol message carries the protocol atom in its first data word. Anything else
               is printed as its first three raw 32-bit words. */
            if (m->data.data32[0] == deleteWindow)
                printf("client %s WM_DELETE_WINDOW\n", type);
            else
                printf("client %s 0x%x 0x%x 0x%x\n", type, m->data.data32[0], m->data.data32[1],
                    m->data.data32[2]);
            break;
        }
        default:
            break;
        }
        /* A flush after every event lets a test read each line as soon as it happens. */
        fflush(stdout);
        /* Events returned by xcb are malloc'd and owned by the caller. */
        free(e);
    }
    return 0;
}
