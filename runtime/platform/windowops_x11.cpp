/*
 * Carries out the WindowOps requests on X11 through Qt's xcb connection. EWMH client messages sent
 * to the root window ask the window manager to move, resize, activate or change _NET_WM_STATE, and
 * the property is written directly when no manager handles the window. Edge resizing is an
 * event-filter object parented to the window and found again by its object name. isWindow alone
 * uses the runtime's separate locked connection.
 */
#include "platform/windowops.h"

#include "platform/x11window_x11.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QX11Info>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace {

using namespace X11Window;

// EWMH source indication for a request from a normal application.
constexpr uint32_t sourceNormal = 1;
// Width in pixels of the band along each edge where a press starts a resize.
constexpr int resizeBorder = 6;

// Our own windows go through Qt's connection: it owns their grabs, and its requests about them
// stay in order with Qt's own.
xcb_connection_t *qtConnection()
{
    // Null when Qt does not run on X11; callers check for this before sending requests.
    return QX11Info::isPlatformX11() ? QX11Info::connection() : nullptr;
}

xcb_atom_t qtAtom(const char *name)
{
    return atom(qtConnection(), name);
}

xcb_window_t idOf(QWidget *window)
{
    return static_cast<xcb_window_t>(window->winId());
}

// Changes one _NET_WM_STATE atom: through the window manager when one runs and the window is
// shown, and directly on the property otherwise.
void changeOwnState(QWidget *window, xcb_atom_t state, bool on)
{
    xcb_connection_t *c = qtConnection();
    // A shown window under a running manager is changed by request, because the manager owns the
    // property then; otherwise the property itself is rewritten and read when the window is
    // mapped.
    const StateChange how = windowManagerRunning(c) && window->isVisible() ? StateChange::ThroughManager
                                                                           : StateChange::OnProperty;
    changeState(c, idOf(window), how, on, state);
    xcb_flush(c);
}

// Hands a move or resize with the pressed first button over to the window manager.
bool startMoveResize(QWidget *window, uint32_t direction)
{
    xcb_connection_t *c = qtConnection();
    if (!c || !window || !windowManagerRunning(c))
        return false;
    const QPoint pointer = QCursor::pos();
    // The press left an implicit grab on our window, a core or an XInput 2 one depending on how
    // Qt reads the mouse; the window manager can only take the pointer once both are released.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    // The XInput 2 grab belongs to the client pointer device; if that query fails, only the core
    // ungrab is done.
    Reply<xcb_input_xi_get_client_pointer_reply_t> client(xcb_input_xi_get_client_pointer_reply(
        c, xcb_input_xi_get_client_pointer(c, XCB_WINDOW_NONE), nullptr));
    if (client)
        xcb_input_xi_ungrab_device(c, XCB_CURRENT_TIME, client->deviceid);
    // Message data: pointer x and y, direction, button 1, source indication.
    sendToRoot(c, idOf(window), qtAtom("_NET_WM_MOVERESIZE"),
        {static_cast<uint32_t>(pointer.x()), static_cast<uint32_t>(pointer.y()), direction, 1, sourceNormal});
    xcb_flush(c);
    return true;
}

// Maps edges to _NET_WM_MOVERESIZE directions, clockwise from 0 at top-left to 7 at left;
// Bottom|Right gives 4 and Left alone gives 7. Empty edges fall through to 3, but the filter only
// passes non-empty edges.
uint32_t moveResizeDirection(Qt::Edges edges)
{
    const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
    const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
    if (top)
        return left ? 0 : right ? 2 : 1;
    if (bottom)
        return left ? 6 : right ? 4 : 5;
    return left ? 7 : 3;
}

// Turns presses at the window's edges into system resizes.
class ResizeFrame final : public QObject
{
public:
    explicit ResizeFrame(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(QStringLiteral("cvxResizeFrame"));
    }

    // A corner press hits two edges: (2, 2) yields Left|Top. In a window narrower than twice the
    // border, a point can hit both Left and Right.
    Qt::Edges edgesAt(const QPoint &pos) const
    {
        Qt::Edges edges;
        if (pos.x() < resizeBorder)
            edges |= Qt::LeftEdge;
        if (pos.x() >= m_window->width() - resizeBorder)
            edges |= Qt::RightEdge;
        if (pos.y() < resizeBorder)
            edges |= Qt::TopEdge;
        if (pos.y() >= m_window->height() - resizeBorder)
            edges |= Qt::BottomEdge;
        return edges;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::MouseMove) {
            const Qt::Edges edges = edgesAt(static_cast<QMouseEvent *>(event)->pos());
            if (edges) {
                m_window->setCursor(cursorFor(edges));
                // Remembers that this filter set the cursor, so leaving the band resets only a
                // cursor it set itself.
                m_cursorSet = true;
            } else if (m_cursorSet) {
                m_window->unsetCursor();
                m_cursorSet = false;
            }
        } else if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const Qt::Edges edges = edgesAt(mouse->pos());
            // The press is consumed only when the hand-over was sent; otherwise the window still
            // receives it.
            if (mouse->button() == Qt::LeftButton && edges)
                return startMoveResize(m_window, moveResizeDirection(edges));
        }
        return false;
    }

private:
    static Qt::CursorShape cursorFor(Qt::Edges edges)
    {
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (horizontal && vertical) {
            // Top-left and bottom-right share the backslash-diagonal cursor; the other two corners
            // get the slash one.
            const bool mainDiagonal = (edges.testFlag(Qt::LeftEdge) && edges.testFlag(Qt::TopEdge))
                || (edges.testFlag(Qt::RightEdge) && edges.testFlag(Qt::BottomEdge));
            return mainDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
        }
        return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
    }

    QWidget *m_window;
    bool m_cursorSet = false;
};

} // namespace

namespace WindowOps {

bool isWindow(quintptr id)
{
    // The runtime's own connection: this runs on the watchdog thread, away from Qt's connection.
    Connection connection;
    if (!connection.get())
        return true; // cannot tell: never report a live window as gone
    return attributes(connection.get(), static_cast<xcb_window_t>(id)) != nullptr;
}

Qt::WindowFlags nativeFlags(Qt::WindowFlags flags)
{
    return flags & ~Qt::BypassWindowManagerHint;
}

void setAppWindow(QWidget *window)
{
    if (!qtConnection() || !window)
        return;
    // Clearing both skip hints lets the window appear in the taskbar and the pager.
    changeOwnState(window, qtAtom("_NET_WM_STATE_SKIP_TASKBAR"), false);
    changeOwnState(window, qtAtom("_NET_WM_STATE_SKIP_PAGER"), false);
}

void startSystemMove(QWidget *window)
{
    // The _NET_WM_MOVERESIZE code for a move, which follows the eight edge directions 0 to 7.
    constexpr uint32_t moveDirection = 8;
    startMoveResize(window, moveDirection);
}

void setResizeFrame(QWidget *window, bool resizable)
{
    if (!window)
        return;
    // Only direct children are searched, by object name, so repeating a call with the same flag
    // does nothing.
    auto *frame
        = window->findChild<ResizeFrame *>(QStringLiteral("cvxResizeFrame"), Qt::FindDirectChildrenOnly);
    if (resizable && !frame) {
        frame = new ResizeFrame(window);
        window->installEventFilter(frame);
    } else if (!resizable && frame) {
        window->removeEventFilter(frame);
        // The frame may have left a resize cursor on the window.
        window->unsetCursor();
        delete frame;
    }
}

bool isAlwaysOnTop(QWidget *window)
{
    if (!qtConnection() || !window)
        return false;
    return hasState(qtConnection(), idOf(window), "_NET_WM_STATE_ABOVE");
}

bool setAlwaysOnTop(QWidget *window, bool onTop)
{
    // The current state is read from the property; when it already matches, no request is sent.
    if (!qtConnection() || !window || isAlwaysOnTop(window) == onTop)
        return false;
    changeOwnState(window, qtAtom("_NET_WM_STATE_ABOVE"), onTop);
    // A hidden window is shown here, so the written property takes effect when the window is
    // mapped.
    if (onTop && !window->isVisible())
        window->show();
    return true;
}

void activate(QWidget *window)
{
    xcb_connection_t *c = qtConnection();
    if (!c || !window)
        return;
    X11Window::activate(c, idOf(window));
    // Focus is set only on a visible window; a hidden one gets just the activation request.
    if (window->isVisible())
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, idOf(window), XCB_CURRENT_TIME);
    xcb_flush(c);
}

void restore(QWidget *window)
{
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
}

QRect frameGeometry(QWidget *window)
{
    xcb_connection_t *c = qtConnection();
    // Calling winId() on a widget with no native window would create one, so such widgets report
    // empty.
    if (!c || !window || !window->testAttribute(Qt::WA_WState_Created))
        return QRect();
    // The outermost ancestor below the root is the frame a window manager put around the window.
    xcb_window_t top = idOf(window);
    // Walks up through the parents: a client inside a manager's frame stops at the frame, and an
    // unmanaged window stops at itself.
    for (;;) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
        if (!tree)
            return QRect();
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            break;
        top = tree->parent;
    }
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    if (!geometry)
        return QRect();
    const int border = geometry->border_width;
    // x and y are relative to the parent, which is the root here; the X border lies outside width
    // and height, so it is added on both sides.
    return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
}

void redrawDesktop()
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return;
    // Zero width and height extend the cleared area to the window's edges, and exposures on makes
    // the server send Expose events for it.
    xcb_clear_area(c, 1, root(c), 0, 0, 0, 0);
    xcb_flush(c);
}

} // namespace WindowOps
