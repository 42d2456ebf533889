#include "automation/automationbus.h"

#include "automation/replybudget.h"
#include "platform/automationregistry.h"
#include "platform/sessionbus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstdio>

namespace {

// Objects handed out here, each with the bus proxy it stands for; objects of any other origin are
// refused, never misread.
QHash<const QObject *, QDBusInterface *> &proxies()
{
    static QHash<const QObject *, QDBusInterface *> table;
    return table;
}

QDBusInterface *proxyOf(QObject *object)
{
    return object ? proxies().value(object) : nullptr;
}

// Container types Qt-made services name in their introspection annotations, known here so their
// methods get real types. (QtDBus gives any other compound signature a placeholder type that aborts
// the process when the page bridge constructs it; see bridgeSafe.)
void registerContainerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        qDBusRegisterMetaType<QList<QVariantMap>>();
        qDBusRegisterMetaType<QMap<QString, QVariantMap>>();
        qDBusRegisterMetaType<QList<QStringList>>();
        return true;
    }();
    Q_UNUSED(registered)
}

// Whether every type of the proxy's methods, signals and properties is one the page bridge can
// construct.
bool bridgeSafe(const QMetaObject *meta)
{
    const auto placeholder = [](int type) {
        return type == QMetaType::UnknownType
            || QByteArray(QMetaType::typeName(type)).startsWith("QDBusRawType");
    };
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.returnType() != QMetaType::Void && placeholder(method.returnType()))
            return false;
        for (int p = 0; p < method.parameterCount(); ++p) {
            if (placeholder(method.parameterType(p)))
                return false;
        }
    }
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        if (placeholder(meta->property(i).userType()))
            return false;
    }
    return true;
}

const QString &standardPrefix()
{
    static const QString prefix = QStringLiteral("org.freedesktop.DBus.");
    return prefix;
}

bool validBusName(const QString &name)
{
    static const QRegularExpression form(QStringLiteral(
        "^(:[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)+|[A-Za-z_-][A-Za-z0-9_-]*(\\.[A-Za-z_-][A-Za-z0-9_-]*)+)$"));
    return name.size() <= 255 && form.match(name).hasMatch();
}

bool validPath(const QString &path)
{
    static const QRegularExpression form(QStringLiteral("^(/|(/[A-Za-z0-9_]+)+)$"));
    return form.match(path).hasMatch();
}

bool validInterface(const QString &name)
{
    static const QRegularExpression form(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)+$"));
    return name.size() <= 255 && form.match(name).hasMatch();
}

// The interfaces the object at path declares, and its introspection data in *xmlOut; empty when it
// does not answer in time (this call also activates the service when the bus knows how to start it).
QStringList introspectInterfaces(
    const QDBusConnection &bus, const QString &service, const QString &path, QString *xmlOut)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    const QDBusMessage reply = bus.call(message, QDBus::Block, SessionBus::timeout());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    *xmlOut = reply.arguments().constFirst().toString();
    QStringList interfaces;
    QXmlStreamReader xml(*xmlOut);
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            // Only the interfaces of the node itself, not of its children.
            if (depth == 2 && xml.name() == QLatin1String("interface"))
                interfaces << xml.attributes().value(QLatin1String("name")).toString();
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    return xml.hasError() ? QStringList() : interfaces;
}

// Serves fixed introspection data for one path of our own connection.
class IntrospectionSource final : public QDBusVirtualObject
{
public:
    explicit IntrospectionSource(const QString &xml)
        : m_xml(xml)
    {
    }
    QString introspect(const QString &) const override { return m_xml; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return false; }

private:
    QString m_xml;
};

bool mappable(const QString &signature)
{
    return signature == QLatin1String("a{sv}")
        || QDBusMetaType::signatureToType(signature.toLatin1().constData()) != QMetaType::UnknownType;
}

// Whether a Qt-made service named a type for this member or argument that is known here.
bool knownTypeName(const QList<QXmlStreamAttributes> &annotations, const QString &name)
{
    for (const QXmlStreamAttributes &annotation : annotations) {
        if (annotation.value(QLatin1String("name")) == name)
            return QMetaType::type(annotation.value(QLatin1String("value")).toLatin1())
                != QMetaType::UnknownType;
    }
    return false;
}

// The interface's introspection data without the members whose types QtDBus cannot map (they stay
// reachable through call), and with dictionaries ("a{sv}") annotated as QVariantMap, which QtDBus
// does not infer. Empty when nothing needed a change.
QString bridgeableInterface(const QString &introspection, const QString &iface)
{
    QXmlStreamReader xml(introspection);
    QString out;
    QXmlStreamWriter writer(&out);
    bool changed = false;
    int depth = 0;
    bool inInterface = false;
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (xml.isEndElement()) {
            if (depth-- == 2 && inInterface) {
                writer.writeEndElement();
                inInterface = false;
            }
            continue;
        }
        if (!xml.isStartElement())
            continue;
        ++depth;
        if (depth == 2 && xml.name() == QLatin1String("interface")
            && xml.attributes().value(QLatin1String("name")) == iface) {
            inInterface = true;
            writer.writeStartElement(QStringLiteral("interface"));
            writer.writeAttribute(QStringLiteral("name"), iface);
            continue;
        }
        if (!inInterface || depth != 3)
            continue;
        // One member: method, signal or property, read whole.
        const QString kind = xml.name().toString();
        const QXmlStreamAttributes attributes = xml.attributes();
        struct Arg
        {
            QXmlStreamAttributes attributes;
        };
        QList<Arg> args;
        QList<QXmlStreamAttributes> annotations;
        while (!xml.atEnd() && !(xml.isEndElement() && xml.name() == kind)) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("arg"))
                args << Arg {xml.attributes()};
            else if (xml.isStartElement() && xml.name() == QLatin1String("annotation"))
                annotations << xml.attributes();
        }
        --depth;
        bool keep = true;
        QStringList added;
        if (kind == QLatin1String("property")) {
            const QString type = attributes.value(QLatin1String("type")).toString();
            keep = mappable(type)
                || knownTypeName(annotations, QStringLiteral("org.qtproject.QtDBus.QtTypeName"));
            if (type == QLatin1String("a{sv}"))
                added << QStringLiteral("org.qtproject.QtDBus.QtTypeName");
        } else {
            int in = 0;
            int outs = 0;
            for (const Arg &arg : args) {
                const QString type = arg.attributes.value(QLatin1String("type")).toString();
                const bool isOut = kind == QLatin1String("signal")
                    ? false
                    : arg.attributes.value(QLatin1String("direction")) == QLatin1String("out");
                const int index = isOut ? outs++ : in++;
                keep = keep
                    && (mappable(type)
                        || knownTypeName(annotations,
                            QStringLiteral("org.qtproject.QtDBus.QtTypeName.%1%2")
                                .arg(isOut ? "Out" : "In")
                                .arg(index)));
                if (type == QLatin1String("a{sv}")) {
                    // Signals have been read under either name across Qt versions.
                    added << QStringLiteral("org.qtproject.QtDBus.QtTypeName.%1%2")
                                 .arg(isOut ? "Out" : "In")
                                 .arg(index);
                    if (kind == QLatin1String("signal"))
                        added << QStringLiteral("org.qtproject.QtDBus.QtTypeName.Out%1").arg(index);
                }
            }
        }
        changed = changed || !keep || !added.isEmpty();
        if (!keep)
            continue;
        writer.writeStartElement(kind);
        writer.writeAttributes(attributes);
        for (const Arg &arg : args) {
            writer.writeEmptyElement(QStringLiteral("arg"));
            writer.writeAttributes(arg.attributes);
        }
        for (const QXmlStreamAttributes &annotation : annotations) {
            writer.writeEmptyElement(QStringLiteral("annotation"));
            writer.writeAttributes(annotation);
        }
        for (const QString &name : added) {
            writer.writeEmptyElement(QStringLiteral("annotation"));
            writer.writeAttribute(QStringLiteral("name"), name);
            writer.writeAttribute(QStringLiteral("value"), QStringLiteral("QVariantMap"));
        }
        writer.writeEndElement();
    }
    return changed && !xml.hasError() ? out : QString();
}

// QtDBus builds a proxy's meta-object from the first introspection data it sees for an interface
// on a connection and keeps it for that interface. Showing it the bridgeable form first, served
// from our own connection, gives the page bridge an object it can call directly. Should QtDBus
// ever work otherwise, the proxy keeps its unmapped types and bridgeSafe() still guards the page.
void primeInterface(QDBusConnection bus, const QString &introspection, const QString &iface)
{
    const QString filtered = bridgeableInterface(introspection, iface);
    if (filtered.isEmpty())
        return;
    static int next = 0;
    const QString path = QStringLiteral("/org/corvanix/AutomationIntrospection/i%1").arg(++next);
    IntrospectionSource source(filtered);
    if (!bus.registerVirtualObject(path, &source))
        return;
    {
        QDBusInterface primer(bus.baseService(), path, iface, bus);
    }
    bus.unregisterObject(path);
}

QString chooseInterface(const QStringList &interfaces, const QString &service)
{
    if (interfaces.contains(service))
        return service;
    for (const QString &name : interfaces) {
        if (!name.startsWith(standardPrefix()))
            return name;
    }
    // The bus daemon's own interface is named like a standard one.
    return interfaces.contains(QStringLiteral("org.freedesktop.DBus"))
        ? QStringLiteral("org.freedesktop.DBus")
        : QString();
}

QObject *makeProxy(
    const QDBusConnection &bus, const QString &service, const QString &path, const QString &iface)
{
    registerContainerTypes();
    auto *proxy = new QDBusInterface(service, path, iface, bus);
    // isValid() is false for the bus daemon's own name (QtDBus never looks up its owner), so the
    // proxy counts as made when the introspection gave it a meta-object.
    if (proxy->lastError().isValid() || proxy->metaObject() == &QDBusAbstractInterface::staticMetaObject) {
        delete proxy;
        return nullptr;
    }
    proxy->setTimeout(SessionBus::timeout());
    // A remote object with a type the page bridge cannot hold is handed out as a plain object that
    // only the dynamic calls drive; otherwise the proxy itself, callable straight from script.
    QObject *handle = proxy;
    if (!bridgeSafe(proxy->metaObject())) {
        handle = new QObject;
        handle->setObjectName(service + QLatin1Char(' ') + path + QLatin1Char(' ') + iface);
        proxy->setParent(handle);
    }
    proxies().insert(handle, proxy);
    QObject::connect(handle, &QObject::destroyed, [handle]() { proxies().remove(handle); });
    return handle;
}

// A proxy for service/path; the interface given must be declared there, an empty one is chosen.
QObject *proxyFor(
    const QDBusConnection &bus, const QString &service, const QString &path, const QString &iface)
{
    QString introspection;
    const QStringList interfaces = introspectInterfaces(bus, service, path, &introspection);
    const QString chosen = iface.isEmpty() ? chooseInterface(interfaces, service) : iface;
    if (chosen.isEmpty() || !interfaces.contains(chosen))
        return nullptr;
    primeInterface(bus, introspection, chosen);
    return makeProxy(bus, service, path, chosen);
}

QVariant toScript(const QVariant &value);

QVariant fromArgument(const QDBusArgument &argument)
{
    switch (argument.currentType()) {
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType:
        return toScript(argument.asVariant());
    case QDBusArgument::ArrayType: {
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd())
            list << toScript(argument.asVariant());
        argument.endArray();
        return list;
    }
    case QDBusArgument::StructureType: {
        QVariantList list;
        argument.beginStructure();
        while (!argument.atEnd())
            list << toScript(argument.asVariant());
        argument.endStructure();
        return list;
    }
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            const QVariant key = toScript(argument.asVariant());
            const QVariant item = toScript(argument.asVariant());
            argument.endMapEntry();
            map.insert(key.toString(), item);
        }
        argument.endMap();
        return map;
    }
    default:
        return QVariant();
    }
}

// Bus values as the page bridge understands them.
QVariant toScript(const QVariant &value)
{
    if (!ReplyBudget::spend(value))
        return QVariant();
    const int type = value.userType();
    if (type == qMetaTypeId<QDBusArgument>())
        return fromArgument(value.value<QDBusArgument>());
    if (type == qMetaTypeId<QDBusVariant>())
        return toScript(value.value<QDBusVariant>().variant());
    if (type == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (type == qMetaTypeId<QDBusSignature>())
        return value.value<QDBusSignature>().signature();
    switch (type) {
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant &item : value.toList())
            list << toScript(item);
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = toScript(it.value());
        return map;
    }
    case QMetaType::QByteArray: {
        QVariantList list;
        for (char byte : value.toByteArray())
            list << int(static_cast<uchar>(byte));
        return list;
    }
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toInt();
    default:
        return value;
    }
}

// The bus signature of a parameter type of a proxy's meta-object.
QByteArray signatureOf(int type)
{
    const QByteArray name = QMetaType::typeName(type);
    if (name.startsWith("QDBusRawType<0x"))
        return QByteArray::fromHex(name.mid(15, name.indexOf('>') - 15));
    if (type == QMetaType::QVariant)
        return "v";
    return QByteArray(QDBusMetaType::typeToSignature(type));
}

// Script values made to fit the parameter types the introspection gave the method, so a number
// reaches an "i" parameter as an integer and a value reaches a "v" parameter as a variant.
QVariantList fitted(const QMetaMethod &method, const QVariantList &args)
{
    QVariantList fitted;
    for (int p = 0; p < args.size(); ++p) {
        const int type = method.parameterType(p);
        QVariant arg = args.at(p);
        if (type == QMetaType::QVariant)
            arg = QVariant::fromValue(QDBusVariant(arg));
        else if (type != arg.userType() && type < QMetaType::User && arg.canConvert(type))
            arg.convert(type);
        fitted << arg;
    }
    return fitted;
}

// The arguments of a call. One list (the script's params) goes as one array argument; to a method
// that takes no array but as many arguments as the list holds, the list's items go one each.
QVariantList fitArguments(const QObject *proxy, const QString &name, const QVariantList &args)
{
    const QMetaObject *meta = proxy->metaObject();
    const QByteArray wanted = name.toLatin1();
    QMetaMethod asGiven;
    QMetaMethod spread;
    const QVariantList items = args.size() == 1 ? args.constFirst().toList() : QVariantList();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != wanted
            || (method.methodType() != QMetaMethod::Method && method.methodType() != QMetaMethod::Slot))
            continue;
        if (method.parameterCount() == args.size()) {
            const QByteArray first
                = args.size() == 1 ? signatureOf(method.parameterType(0)) : QByteArray("a");
            if (first.startsWith('a') || first == "v")
                asGiven = method;
            else if (items.size() == 1)
                spread = method;
        } else if (args.size() == 1 && args.constFirst().userType() == QMetaType::QVariantList
            && method.parameterCount() == items.size()) {
            spread = method;
        }
    }
    if (asGiven.isValid())
        return fitted(asGiven, args);
    if (spread.isValid())
        return fitted(spread, items);
    return args;
}

bool hasMethod(const QObject *proxy, const QString &name)
{
    const QMetaObject *meta = proxy->metaObject();
    const QByteArray wanted = name.toLatin1();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).name() == wanted)
            return true;
    }
    return false;
}

// The call itself; the reply's first argument unconverted in *raw.
bool rawCall(QObject *object, const QString &name, const QVariantList &args, QVariantList *reply)
{
    QDBusInterface *proxy = proxyOf(object);
    if (!proxy || name.isEmpty() || !proxy->connection().isConnected())
        return false;
    QDBusMessage message;
    if (args.isEmpty() && !hasMethod(proxy, name)
        && proxy->metaObject()->indexOfProperty(name.toLatin1()) >= 0) {
        message = QDBusMessage::createMethodCall(proxy->service(), proxy->path(),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        message.setArguments({proxy->interface(), name});
    } else {
        message = QDBusMessage::createMethodCall(proxy->service(), proxy->path(), proxy->interface(), name);
        message.setArguments(fitArguments(proxy, name, args));
    }
    const QDBusMessage answer = proxy->connection().call(message, QDBus::Block, SessionBus::timeout());
    if (answer.type() != QDBusMessage::ReplyMessage)
        return false;
    *reply = answer.arguments();
    return true;
}

} // namespace

QObject *AutomationBus::createObject(const QString &address)
{
    // "service", "service/path" or "service path [interface]".
    QString service;
    QString path;
    QString iface;
    const QStringList words = address.trimmed().split(QRegularExpression(QStringLiteral("\\s+")));
    if (words.size() > 3)
        return nullptr;
    service = words.value(0);
    path = words.value(1);
    iface = words.value(2);
    if (path.isEmpty()) {
        const int slash = service.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            path = service.mid(slash);
            service.truncate(slash);
        }
    }
    if (!validBusName(service) || (!path.isEmpty() && !validPath(path))
        || (!iface.isEmpty() && !validInterface(iface)))
        return nullptr;
    const QDBusConnection bus = SessionBus::connection();
    if (!bus.isConnected())
        return nullptr;
    if (!path.isEmpty())
        return proxyFor(bus, service, path, iface);
    if (!service.startsWith(QLatin1Char(':'))) {
        const QString conventional
            = QLatin1Char('/') + QString(service).replace(QLatin1Char('.'), QLatin1Char('/'));
        if (QObject *proxy = proxyFor(bus, service, conventional, iface))
            return proxy;
    }
    return proxyFor(bus, service, QStringLiteral("/"), iface);
}

QObject *AutomationBus::createInstance(const AutomationClass &registered)
{
    const QDBusConnection bus = SessionBus::connection();
    if (!bus.isConnected() || !validBusName(registered.service))
        return nullptr;
    QDBusMessage message
        = QDBusMessage::createMethodCall(registered.service, AutomationRegistry::factoryPath(),
            AutomationRegistry::factoryInterface(), QStringLiteral("CreateInstance"));
    message.setArguments({registered.classId});
    // The first call starts the host through the bus's activation.
    const QDBusMessage reply = bus.call(message, QDBus::Block, SessionBus::timeout());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return nullptr;
    // The host answers "/" when it has no such class or could not make the object.
    const QString path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (!validPath(path) || path == QLatin1String("/"))
        return nullptr;
    return proxyFor(bus, registered.service, path, registered.interfaces.value(0));
}

bool AutomationBus::isObject(const QObject *object)
{
    return object && proxies().contains(object);
}

bool AutomationBus::call(QObject *object, const QString &name, const QVariantList &args, QVariant *result)
{
    QVariantList reply;
    if (!rawCall(object, name, args, &reply))
        return false;
    ReplyBudget budget;
    if (reply.isEmpty())
        *result = QVariant();
    else if (reply.size() == 1)
        *result = toScript(reply.constFirst());
    else
        *result = toScript(QVariant(reply));
    if (budget.exceeded()) {
        *result = QVariant();
        std::fprintf(stderr, "Corvanix: automation: the reply to %s is too large; the call fails\n",
            qPrintable(name.left(100)));
        std::fflush(stderr);
        return false;
    }
    return true;
}

QObject *AutomationBus::subObject(QObject *object, const QString &name, const QVariantList &args)
{
    QVariantList reply;
    if (!rawCall(object, name, args, &reply) || reply.isEmpty())
        return nullptr;
    QVariant first = reply.constFirst();
    if (first.userType() == qMetaTypeId<QDBusVariant>())
        first = first.value<QDBusVariant>().variant();
    if (first.userType() == qMetaTypeId<QDBusArgument>()) {
        // A property read through Get arrives as a variant still marshalled.
        const QDBusArgument argument = first.value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("o"))
            return nullptr;
        QDBusObjectPath path;
        argument >> path;
        first = QVariant::fromValue(path);
    }
    if (first.userType() != qMetaTypeId<QDBusObjectPath>())
        return nullptr;
    QDBusInterface *proxy = proxyOf(object);
    const QString path = first.value<QDBusObjectPath>().path();
    if (!validPath(path))
        return nullptr;
    return proxyFor(proxy->connection(), proxy->service(), path, QString());
}
