#include "platform/copydata.h"

#include "platform/x11window_x11.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QX11Info>
#include <unistd.h>
#include <xcb/xcb.h>

// Transport: the sender stores the payload in a property of the target window (one property name
// per sending process) and sends the target a client message naming that property; the receiver
// reads and deletes the property, which tells the sender that the message was taken.

namespace {
using namespace X11Window;
const QByteArray messageType = QByteArrayLiteral("_CVX_COPYDATA");
} // namespace

namespace CopyData {

bool send(quintptr targetWindow, const QByteArray &payload, int timeoutMs)
{
    static QMutex sendLock; // one message in flight per process: they share the property name
    QMutexLocker locker(&sendLock);

    const auto target = static_cast<xcb_window_t>(targetWindow);
    xcb_atom_t property = XCB_ATOM_NONE;
    {
        const Connection connection;
        xcb_connection_t *c = connection.get();
        if (!c || !attributes(c, target))
            return false;
        const xcb_atom_t type = atom(c, messageType);
        property = atom(c, messageType + '_' + QByteArray::number(getpid()));
        QByteArray bytes = payload;
        bytes.append('\0');
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, target, property, XCB_ATOM_STRING, 8,
            static_cast<uint32_t>(bytes.size()), bytes.constData());
        sendClientMessage(c, target, XCB_EVENT_MASK_NO_EVENT, target, type, {property, 0, 0, 0, 0});
        xcb_flush(c);
    }

    // The connection is held only while it is used: the events processed meanwhile may run code
    // that needs it.
    bool delivered = false;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        {
            const Connection connection;
            xcb_connection_t *c = connection.get();
            if (!c)
                return false;
            Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                c, xcb_get_property(c, 0, target, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
            if (!reply) // the window went away
                break;
            if (reply->type == XCB_ATOM_NONE) {
                delivered = true;
                break;
            }
        }
        // The receiver may be a window of this very thread: keep its events flowing.
        if (QCoreApplication::instance()
            && QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        else
            QThread::msleep(1);
    }
    if (!delivered) {
        const Connection connection;
        if (xcb_connection_t *c = connection.get()) {
            xcb_delete_property(c, target, property);
            xcb_flush(c);
        }
    }
    return delivered;
}

bool receive(const QByteArray &eventType, void *message, QByteArray *payload)
{
    if (eventType != "xcb_generic_event_t" || !QX11Info::isPlatformX11())
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    auto *client = reinterpret_cast<xcb_client_message_event_t *>(event);
    xcb_connection_t *c = QX11Info::connection();
    if (client->format != 32 || client->type != atom(c, messageType))
        return false;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c,
        xcb_get_property(
            c, 1, client->window, client->data.data32[0], XCB_GET_PROPERTY_TYPE_ANY, 0, 0x10000000),
        nullptr));
    QByteArray bytes;
    if (reply && reply->format == 8)
        bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
            xcb_get_property_value_length(reply.get()));
    xcb_flush(c);
    const int zero = bytes.indexOf('\0');
    *payload = zero >= 0 ? bytes.left(zero) : bytes;
    return true;
}

} // namespace CopyData
