/*
 * Delivers any signal to one handler without declaring slots at compile time. The class has no
 * Q_OBJECT, so its meta-object is QObject's, and relay connects each signal to a slot index just
 * past QObject's methods. qt_metacall catches calls to those indexes and passes the arguments on
 * as variants. The k-th successful relay gets slot k, which is also its index in m_sources.
 */
#include "webengine/webenginesignalrelay.h"

WebEngineSignalRelay::WebEngineSignalRelay(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
}

bool WebEngineSignalRelay::relay(QObject *sender, const QMetaMethod &signal)
{
    // Slot numbers past QObject's own are ours: number k is the k-th connection.
    const int slot = QObject::staticMetaObject.methodCount() + static_cast<int>(m_sources.size());
    // A failed connect adds nothing, keeping slot numbers and m_sources aligned.
    if (!QMetaObject::connect(sender, signal.methodIndex(), this, slot))
        return false;
    m_sources.push_back({sender, signal});
    return true;
}

int WebEngineSignalRelay::qt_metacall(QMetaObject::Call call, int id, void **arguments)
{
    // The base class handles its own methods and subtracts its method count, so a remaining
    // non-negative id is one of the relay's connections.
    id = QObject::qt_metacall(call, id, arguments);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod)
        return id;
    if (id < static_cast<int>(m_sources.size())) {
        // Copied, so a handler that calls relay and grows the vector cannot invalidate it.
        const Source source = m_sources[static_cast<size_t>(id)];
        QVariantList values;
        for (int i = 0; i < source.signal.parameterCount(); ++i) {
            const int type = source.signal.parameterType(i);
            // arguments[0] is the return slot, so parameter i is at i+1; variants are unwrapped,
            // QObject pointers are stored as QObject*, and any other type is copied by its type
            // id.
            if (type == QMetaType::QVariant)
                values << *reinterpret_cast<QVariant *>(arguments[i + 1]);
            else if (QMetaType::typeFlags(type) & QMetaType::PointerToQObject)
                values << QVariant::fromValue(*reinterpret_cast<QObject **>(arguments[i + 1]));
            else
                values << QVariant(type, arguments[i + 1]);
        }
        m_handler(source.sender, source.signal, values);
    }
    // -1 tells Qt that the call has been handled.
    return -1;
}
