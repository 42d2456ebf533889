// D-Bus introspection and reply conversion of the automation objects, against a peer on the
// session bus whose introspection data and replies come from the input: the part before the first
// zero byte is the object's interface description, the rest encodes the reply's arguments (numbers,
// text, lists, maps, nested variants, object paths, signatures, structures). The peer lives on a
// thread and connection of its own, as a remote program would. Needs a session bus
// (scripts/fuzz starts one).
#include "automation/automationbus.h"
#include "fuzzinput.h"
#include "platform/sessionbus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QThread>
#include <cstdlib>

namespace {

const QString service = QStringLiteral("org.cvxfuzz.Peer");

// Reads one value from the input; depth bounds the nesting.
QVariant decode(const QByteArray &in, int *pos, int depth)
{
    // Once the input runs out, decoding yields an int zero, and byte() yields 0, so a cut-off
    // encoding still makes a whole value.
    if (*pos >= in.size())
        return QVariant(0);
    const uchar tag = uchar(in.at((*pos)++));
    const auto byte = [&]() { return *pos < in.size() ? uchar(in.at((*pos)++)) : uchar(0); };
    const auto text = [&]() {
        // Strings are 0 to 23 bytes long; mid() clips at the end of the input while pos still
        // moves by the full length, which the end checks above tolerate.
        const int length = byte() % 24;
        const QByteArray bytes = in.mid(*pos, length);
        *pos += length;
        return QString::fromUtf8(bytes);
    };
    // Past depth 6 only the four scalar cases 0 to 3 can be chosen, which ends the nesting; for
    // example, tag 14 at depth 7 gives 14 % 4 = 2, a double.
    switch (depth > 6 ? tag % 4 : tag % 11) {
    case 0:
        return QVariant(qint32(byte() << 24 | byte() << 16 | byte() << 8 | byte()));
    case 1:
        return QVariant(text());
    case 2:
        // A signed byte over 3 gives fractional values between -128/3 and 127/3.
        return QVariant(double(qint8(byte())) / 3.0);
    case 3:
        return QVariant(bool(byte() & 1));
    case 4: {
        QVariantList list;
        // Lists and maps hold 0 to 4 entries.
        for (int n = byte() % 5; n > 0; --n)
            list << decode(in, pos, depth + 1);
        return list;
    }
    case 5: {
        QVariantMap map;
        for (int n = byte() % 5; n > 0; --n) {
            const QString key = text();
            map.insert(key, decode(in, pos, depth + 1));
        }
        return map;
    }
    case 6:
        return QVariant::fromValue(QDBusVariant(decode(in, pos, depth + 1)));
    case 7: {
        QString element;
        // Only ASCII letters and digits are kept, so the path stays one valid element; no such
        // characters give "/".
        for (const QChar ch : text()) {
            if (ch.isLetterOrNumber() && ch.unicode() < 128)
                element += ch;
        }
        return QVariant::fromValue(QDBusObjectPath(QStringLiteral("/") + element));
    }
    case 8:
        return QVariant(text().toUtf8());
    case 9:
        return QVariant::fromValue(QDBusSignature(QStringLiteral("a{sv}")));
    default: {
        // Reached for tags ending in 10 modulo 11: a structure of an int and a string.
        QDBusArgument structure;
        structure.beginStructure();
        structure << qint32(byte()) << text();
        structure.endStructure();
        return QVariant::fromValue(structure);
    }
    }
}

// A D-Bus object that answers introspection with xml and every call with reply; lock guards both,
// since the fuzz thread writes them while the peer's thread reads them.
class Peer final : public QDBusVirtualObject
{
public:
    QMutex lock;
    QString xml;
    QVariantList reply;

    QString introspect(const QString &) const override
    {
        // introspect() is const, yet it must take the same lock as the writer.
        QMutexLocker locker(&const_cast<Peer *>(this)->lock);
        return xml;
    }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QMutexLocker locker(&lock);
        // The reply does not depend on the method called, so every call gets the decoded
        // arguments.
        connection.send(message.createReply(reply));
        return true;
    }
};

Peer *peer()
{
    // Built once; later inputs reuse the same thread, connection and object.
    static Peer *shared = [] {
        FuzzInput::ensureApplication();
        auto *thread = new QThread;
        thread->start();
        auto *made = new Peer;
        made->moveToThread(thread);
        // Blocks until the peer's own named bus connection has registered the service and /obj, so
        // the first call cannot come before the peer exists.
        QMetaObject::invokeMethod(
            made,
            [made]() {
                QDBusConnection bus
                    = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "cvx-fuzz-peer");
                bus.registerService(service);
                bus.registerVirtualObject(QStringLiteral("/obj"), made, QDBusConnection::SubPath);
            },
            Qt::BlockingQueuedConnection);
        SessionBus::setTimeout(2000);
        return made;
    }();
    return shared;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Without a session bus the input is skipped.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return 0;
    Peer *p = peer();
    const QByteArray input = FuzzInput::bytes(data, size);
    const int zero = input.indexOf('\0');
    {
        QMutexLocker locker(&p->lock);
        // With no zero byte, the whole input is the description and the reply is empty.
        p->xml = QString::fromUtf8(zero < 0 ? input : input.left(zero));
        p->reply.clear();
        int pos = zero < 0 ? input.size() : zero + 1;
        // At most 8 reply arguments are decoded.
        while (pos < input.size() && p->reply.size() < 8)
            p->reply << decode(input, &pos, 0);
    }
    QObject *object = AutomationBus::createObject(service + QStringLiteral(" /obj ") + service);
    if (!object)
        return 0;
    QVariant result;
    // Each call reaches the peer, whose decoded reply then passes through the caller's conversion.
    AutomationBus::call(object, QStringLiteral("M"), {}, &result);
    AutomationBus::call(object, QStringLiteral("P"), {}, &result);
    AutomationBus::call(object, QStringLiteral("M"), {QVariant(1), QVariant(QStringLiteral("x"))}, &result);
    delete AutomationBus::subObject(object, QStringLiteral("M"), {});
    delete object;
    return 0;
}
