#include "platform/windowops.h"

#include "platform/x11atoms_x11.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QX11Info>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace {

constexpr uint32_t netWmStateRemove = 0;
constexpr uint32_t netWmStateAdd = 1;
constexpr uint32_t sourceNormal = 1;
constexpr uint32_t sourcePager = 2;
constexpr int resizeBorder = 6;

xcb_connection_t *qtConnection()
{
    return QX11Info::isPlatformX11() ? QX11Info::connection() : nullptr;
}

xcb_atom_t atom(const char *name)
{
    return X11Atoms::atom(qtConnection(), name);
}

xcb_window_t rootWindow()
{
    return static_cast<xcb_window_t>(QX11Info::appRootWindow());
}

void sendRootMessage(xcb_window_t window, xcb_atom_t type, uint32_t d0, uint32_t d1, uint32_t d2 = 0,
    uint32_t d3 = 0, uint32_t d4 = 0)
{
    X11Atoms::sendClientMessage(qtConnection(), rootWindow(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, window, type,
        {d0, d1, d2, d3, d4});
}

QVector<xcb_atom_t> atomList(xcb_window_t window, xcb_atom_t property)
{
    QVector<xcb_atom_t> atoms;
    xcb_connection_t *c = qtConnection();
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        atoms.reserve(count);
        for (int i = 0; i < count; ++i)
            atoms.append(data[i]);
    }
    std::free(reply);
    return atoms;
}

bool windowManagerRunning()
{
    xcb_connection_t *c = qtConnection();
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c,
        xcb_get_property(c, 0, rootWindow(), atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    const bool running = reply && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return running;
}

// Changes one _NET_WM_STATE atom: through the window manager when one runs, and directly on the
// property when none does (then nobody else maintains it).
void changeState(QWidget *window, xcb_atom_t state, bool on)
{
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_atom_t netWmState = atom("_NET_WM_STATE");
    if (windowManagerRunning() && window->isVisible()) {
        sendRootMessage(id, netWmState, on ? netWmStateAdd : netWmStateRemove, state, 0, sourcePager);
    } else {
        QVector<xcb_atom_t> states = atomList(id, netWmState);
        states.removeAll(state);
        if (on)
            states.append(state);
        xcb_change_property(qtConnection(), XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32,
            static_cast<uint32_t>(states.size()), states.constData());
    }
    xcb_flush(qtConnection());
}

// Hands a move or resize with the pressed first button over to the window manager.
bool startMoveResize(QWidget *window, uint32_t direction)
{
    if (!qtConnection() || !window || !windowManagerRunning())
        return false;
    const QPoint pointer = QCursor::pos();
    // The press left an implicit grab on our window, a core or an XInput 2 one depending on how
    // Qt reads the mouse; the window manager can only take the pointer once both are released.
    xcb_ungrab_pointer(qtConnection(), XCB_CURRENT_TIME);
    xcb_input_xi_get_client_pointer_reply_t *client = xcb_input_xi_get_client_pointer_reply(
        qtConnection(), xcb_input_xi_get_client_pointer(qtConnection(), XCB_WINDOW_NONE), nullptr);
    if (client) {
        xcb_input_xi_ungrab_device(qtConnection(), XCB_CURRENT_TIME, client->deviceid);
        std::free(client);
    }
    sendRootMessage(static_cast<xcb_window_t>(window->winId()), atom("_NET_WM_MOVERESIZE"),
        static_cast<uint32_t>(pointer.x()), static_cast<uint32_t>(pointer.y()), direction, 1, sourceNormal);
    xcb_flush(qtConnection());
    return true;
}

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
                m_cursorSet = true;
            } else if (m_cursorSet) {
                m_window->unsetCursor();
                m_cursorSet = false;
            }
        } else if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const Qt::Edges edges = edgesAt(mouse->pos());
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
    // Own connection: this runs on the watchdog thread, away from Qt's connection.
    static QMutex lock;
    static xcb_connection_t *connection = nullptr;
    QMutexLocker locker(&lock);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            return true; // cannot tell: never report a live window as gone
        }
    }
    xcb_generic_error_t *error = nullptr;
    xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(id)), &error);
    const bool exists = reply != nullptr;
    std::free(reply);
    std::free(error);
    return exists;
}

Qt::WindowFlags nativeFlags(Qt::WindowFlags flags)
{
    return flags & ~Qt::BypassWindowManagerHint;
}

void setAppWindow(QWidget *window)
{
    if (!qtConnection() || !window)
        return;
    changeState(window, atom("_NET_WM_STATE_SKIP_TASKBAR"), false);
    changeState(window, atom("_NET_WM_STATE_SKIP_PAGER"), false);
}

void startSystemMove(QWidget *window)
{
    constexpr uint32_t moveDirection = 8;
    startMoveResize(window, moveDirection);
}

void setResizeFrame(QWidget *window, bool resizable)
{
    if (!window)
        return;
    auto *frame
        = window->findChild<ResizeFrame *>(QStringLiteral("cvxResizeFrame"), Qt::FindDirectChildrenOnly);
    if (resizable && !frame) {
        frame = new ResizeFrame(window);
        window->installEventFilter(frame);
    } else if (!resizable && frame) {
        window->removeEventFilter(frame);
        window->unsetCursor();
        delete frame;
    }
}

bool isAlwaysOnTop(QWidget *window)
{
    if (!qtConnection() || !window)
        return false;
    return atomList(static_cast<xcb_window_t>(window->winId()), atom("_NET_WM_STATE"))
        .contains(atom("_NET_WM_STATE_ABOVE"));
}

bool setAlwaysOnTop(QWidget *window, bool onTop)
{
    if (!qtConnection() || !window || isAlwaysOnTop(window) == onTop)
        return false;
    changeState(window, atom("_NET_WM_STATE_ABOVE"), onTop);
    if (onTop && !window->isVisible())
        window->show();
    return true;
}

void activate(QWidget *window)
{
    if (!qtConnection() || !window)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    sendRootMessage(id, atom("_NET_ACTIVE_WINDOW"), sourcePager, XCB_CURRENT_TIME, 0);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(qtConnection(), id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    if (window->isVisible())
        xcb_set_input_focus(qtConnection(), XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    xcb_flush(qtConnection());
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
    if (!c || !window || !window->testAttribute(Qt::WA_WState_Created))
        return QRect();
    // The outermost ancestor below the root is the frame a window manager put around the window.
    xcb_window_t top = static_cast<xcb_window_t>(window->winId());
    for (;;) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
        if (!tree)
            return QRect();
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        std::free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE)
            break;
        top = parent;
    }
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr);
    if (!geometry)
        return QRect();
    const int border = geometry->border_width;
    const QRect rect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
    std::free(geometry);
    return rect;
}

void redrawDesktop()
{
    if (!qtConnection())
        return;
    xcb_clear_area(qtConnection(), 1, rootWindow(), 0, 0, 0, 0);
    xcb_flush(qtConnection());
}

} // namespace WindowOps
