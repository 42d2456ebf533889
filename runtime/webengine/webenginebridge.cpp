/*
 * Serves one window's synchronous page calls into native objects and forwards their signals back.
 * Objects reach the page only through describe, which gives each a number in m_objects and m_ids
 * and lists its methods, properties and signals. serve checks a request's initiator against the
 * trusted origins, finds the object by its number, and then reads or writes a property, connects a
 * signal or invokes a method, answering {"r": result} or {"e": error}. Relayed signals come back
 * through dispatch, which calls the page's handler with the converted arguments.
 */
#include "webengine/webenginebridge.h"

#include "webengine/webenginesignalrelay.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QRandomGenerator>
#include <QThread>
#include <QUrlQuery>
#include <QWebEnginePage>

namespace {

// Sixteen random bytes, filled as four 32-bit words and written as 32 hex characters, so the
// secret drops into the script as plain text.
QString randomSecret()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

// Qt's own members (QObject's deleteLater, QThread's start, quit, terminate ...) are never page API.
bool qtOwn(const QMetaMethod &method)
{
    // Tests the class that declares the method, so a subclass's own members stay callable.
    const QMetaObject *declaring = method.enclosingMetaObject();
    return declaring == &QObject::staticMetaObject || declaring == &QThread::staticMetaObject;
}

// Members a page may call: public slots and invokables of the object's own classes.
bool callable(const QMetaMethod &method)
{
    // Signals fail this test; describe lists them apart and only connectSignal handles them.
    return !qtOwn(method) && method.access() == QMetaMethod::Public
        && (method.methodType() == QMetaMethod::Slot || method.methodType() == QMetaMethod::Method);
}

QString originOf(const QUrl &url)
{
    // Every local file shares this one origin.
    if (url.scheme() == QLatin1String("file"))
        return QStringLiteral("file://");
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString();
}

QByteArray answer(const QJsonValue &result, const QString &error = QString())
{
    QJsonObject reply;
    // A reply holds exactly one key, so a non-empty error hides any result.
    if (error.isEmpty())
        reply.insert(QStringLiteral("r"), result);
    else
        reply.insert(QStringLiteral("e"), error);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

} // namespace

WebEngineBridge::WebEngineBridge(QWebEnginePage *page, const QUrl &startUrl, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_secret(randomSecret())
{
    // The start page's origin is trusted from the outset, because injectedScript embeds the list
    // of trusted origins.
    trust(startUrl);
    // The application's own pages: local files and packed resources.
    m_trustedOrigins << QStringLiteral("file://") << QStringLiteral("qrc:");
    // Each relayed emission is converted one argument at a time and sent under the sender's
    // number. idOf numbers a sender the page has not yet seen.
    m_relay = new WebEngineSignalRelay(
        [this](QObject *sender, const QMetaMethod &signal, const QVariantList &values) {
            QJsonArray arguments;
            for (const QVariant &value : values)
                arguments << toPage(value);
            dispatch(idOf(sender), QString::fromLatin1(signal.name()), arguments);
        },
        this);
}

WebEngineBridge::~WebEngineBridge() = default;

void WebEngineBridge::trust(const QUrl &url)
{
    const QString origin = originOf(url);
    if (origin.isEmpty() || m_trustedOrigins.contains(origin))
        return;
    m_trustedOrigins << origin;
    emit trustChanged();
}

bool WebEngineBridge::trusts(const QUrl &documentOrOrigin) const
{
    return m_trustedOrigins.contains(originOf(documentOrOrigin));
}

int WebEngineBridge::idOf(QObject *object)
{
    // Zero is never handed out, since m_nextId starts at 1, so it stands for no object.
    if (!object)
        return 0;
    auto found = m_ids.constFind(object);
    if (found != m_ids.constEnd())
        return *found;
    const int id = m_nextId++;
    m_objects.insert(id, object);
    m_ids.insert(object, id);
    // Both maps drop a destroyed object, so its stale number later finds nothing; numbers are
    // never reused.
    connect(object, &QObject::destroyed, this, [this, object, id]() {
        m_ids.remove(object);
        m_objects.remove(id);
    });
    return id;
}

QJsonObject WebEngineBridge::describe(QObject *object)
{
    const QMetaObject *meta = object->metaObject();
    QStringList methods;
    QStringList signalNames;
    // Starts past QObject's own methods, and qtOwn also drops QThread's. An overloaded name is
    // listed once.
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QString name = QString::fromLatin1(method.name());
        if (qtOwn(method))
            continue;
        if (method.methodType() == QMetaMethod::Signal && method.access() == QMetaMethod::Public) {
            if (!signalNames.contains(name))
                signalNames << name;
        } else if (callable(method) && !methods.contains(name)) {
            methods << name;
        }
    }
    QStringList properties;
    // QObject's own properties are left out, matching the index checks for #get and #set in serve.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i)
        properties << QString::fromLatin1(meta->property(i).name());
    QJsonObject description;
    description.insert(QStringLiteral("$obj"), idOf(object));
    description.insert(QStringLiteral("m"), QJsonArray::fromStringList(methods));
    description.insert(QStringLiteral("p"), QJsonArray::fromStringList(properties));
    description.insert(QStringLiteral("s"), QJsonArray::fromStringList(signalNames));
    return description;
}

QJsonValue WebEngineBridge::toPage(const QVariant &value)
{
    // QObject pointers go to the page as descriptions carrying their number under "$obj", which
    // fromPage turns back into the object.
    if (QMetaType::typeFlags(value.userType()) & QMetaType::PointerToQObject) {
        QObject *object = value.value<QObject *>();
        return object ? QJsonValue(describe(object)) : QJsonValue(QJsonValue::Null);
    }
    if (value.userType() == QMetaType::QVariantList) {
        QJsonArray list;
        for (const QVariant &item : value.toList())
            list << toPage(item);
        return list;
    }
    if (value.userType() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    if (value.userType() == QMetaType::QUrl)
        return value.toUrl().toString();
    return QJsonValue::fromVariant(value);
}

QVariant WebEngineBridge::fromPage(const QJsonValue &value)
{
    // An unknown or destroyed object's number gives a null pointer.
    if (value.isObject() && value.toObject().contains(QStringLiteral("$obj")))
        return QVariant::fromValue(
            m_objects.value(value.toObject().value(QStringLiteral("$obj")).toInt()).data());
    return value.toVariant();
}

QJsonValue WebEngineBridge::invoke(
    QObject *object, const QString &member, const QJsonArray &arguments, bool *ok)
{
    *ok = false;
    // Overloads differ in their number of parameters: the one with exactly as many as given, or
    // else the longest that takes fewer (the page's extra arguments are ignored).
    const QMetaObject *meta = object->metaObject();
    // Example: with overloads f(), f(int) and f(int,int), one argument matches f(int) exactly and
    // ends the search. Three arguments pick f(int,int), the longest with fewer parameters.
    QMetaMethod chosen;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (!callable(method) || QLatin1String(method.name()) != member)
            continue;
        const int count = method.parameterCount();
        if (count == arguments.size()) {
            chosen = method;
            break;
        }
        if (count < arguments.size() && (!chosen.isValid() || count > chosen.parameterCount()))
            chosen = method;
    }
    if (!chosen.isValid())
        return QJsonValue();
    QVariantList values;
    QGenericArgument generic[10];
    // QMetaMethod::invoke takes at most ten arguments, so a longer method is answered as not
    // found.
    if (chosen.parameterCount() > 10)
        return QJsonValue();
    for (int i = 0; i < chosen.parameterCount(); ++i) {
        const int type = chosen.parameterType(i);
        QVariant value = fromPage(arguments.at(i));
        // A QVariant parameter takes the value as it comes. Any other type gets the value
        // converted, or a default-constructed value of that type.
        if (type != QMetaType::QVariant && value.userType() != type && !value.convert(type))
            value = QVariant(type, nullptr); // a clear default for what does not convert
        values << value;
    }
    for (int i = 0; i < values.size(); ++i) {
        const int type = chosen.parameterType(i);
        // values is complete before these pointers into it are taken, so no later append can move
        // the data they point to.
        generic[i] = type == QMetaType::QVariant
            ? QGenericArgument("QVariant", &values[i])
            : QGenericArgument(QMetaType::typeName(type), values[i].constData());
    }
    const int returnType = chosen.returnType();
    // A typed return needs storage of that type for invoke to write into. A QVariant return is
    // written into result itself.
    QVariant result = returnType == QMetaType::Void || returnType == QMetaType::QVariant
        ? QVariant()
        : QVariant(returnType, nullptr);
    QGenericReturnArgument returned;
    if (returnType == QMetaType::QVariant)
        returned = QGenericReturnArgument("QVariant", &result);
    else if (returnType != QMetaType::Void)
        returned = QGenericReturnArgument(QMetaType::typeName(returnType), result.data());
    QPointer<QObject> guard(object);
    if (!chosen.invoke(object, Qt::DirectConnection, returned, generic[0], generic[1], generic[2], generic[3],
            generic[4], generic[5], generic[6], generic[7], generic[8], generic[9]))
        return QJsonValue();
    *ok = true;
    return toPage(result);
}

bool WebEngineBridge::connectSignal(int objectId, const QString &signal)
{
    // Every public signal of that name is connected, overloads included. The result says whether
    // the relay took at least one.
    QObject *object = m_objects.value(objectId);
    if (!object)
        return false;
    const QMetaObject *meta = object->metaObject();
    bool any = false;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.access() == QMetaMethod::Public
            && !qtOwn(method) && QLatin1String(method.name()) == signal)
            any = m_relay->relay(object, method) || any;
    }
    return any;
}

void WebEngineBridge::overrideProperty(QObject *root, const QString &property, QObject *value)
{
    // A later call for the same root and property replaces the earlier value. The guarded pointer
    // lets a destroyed value answer null.
    m_overrides.insert(qMakePair(root, property), value);
}

QByteArray WebEngineBridge::serve(const QUrl &url, const QUrl &initiator)
{
    // The secret says which window asks; the initiator, set by the browser process and not by
    // the page, that the document asking is one this window trusts.
    if (!trusts(initiator))
        return answer(QJsonValue(), QStringLiteral("origin not trusted"));
    const QUrlQuery query(url);
    // A missing or malformed "o" reads as 0, which no object has.
    QObject *object = m_objects.value(query.queryItemValue(QStringLiteral("o")).toInt());
    if (!object)
        return answer(QJsonValue(), QStringLiteral("no such object"));
    const QString member = query.queryItemValue(QStringLiteral("m"), QUrl::FullyDecoded);
    // Malformed or non-array JSON gives an empty array, and its at() then yields undefined values.
    const QJsonArray arguments
        = QJsonDocument::fromJson(query.queryItemValue(QStringLiteral("a"), QUrl::FullyDecoded).toUtf8())
              .array();
    if (member == QLatin1String("#get")) {
        const QString name = arguments.at(0).toString();
        auto overridden = m_overrides.constFind(qMakePair(object, name));
        if (overridden != m_overrides.constEnd())
            return answer(toPage(QVariant::fromValue(overridden->data())));
        const int index = object->metaObject()->indexOfProperty(name.toLatin1().constData());
        // indexOfProperty gives -1 for a missing name, so this one test rejects both missing
        // properties and QObject's own.
        if (index < QObject::staticMetaObject.propertyCount())
            return answer(QJsonValue());
        return answer(toPage(object->metaObject()->property(index).read(object)));
    }
    if (member == QLatin1String("#set")) {
        const int index
            = object->metaObject()->indexOfProperty(arguments.at(0).toString().toLatin1().constData());
        // The answer is the same empty result whether or not the property existed or took the
        // value.
        if (index >= QObject::staticMetaObject.propertyCount())
            object->metaObject()->property(index).write(object, fromPage(arguments.at(1)));
        return answer(QJsonValue());
    }
    if (member == QLatin1String("#connect"))
        return answer(connectSignal(m_ids.value(object), arguments.at(0).toString()));
    bool ok = false;
    const QJsonValue result = invoke(object, member, arguments, &ok);
    return ok ? answer(result) : answer(QJsonValue(), QStringLiteral("no such member: ") + member);
}

void WebEngineBridge::dispatch(
    int objectId, const QString &signal, const QJsonArray &arguments, std::function<void()> done)
{
    // Once the page is gone nothing runs and done is never called.
    if (!m_page)
        return;
    // The signal name becomes a JavaScript string literal by encoding it as a one-item JSON array
    // and stripping the brackets: changed becomes "changed", quoted and escaped. The call does
    // nothing when the page has no dispatcher defined.
    const QString call
        = QStringLiteral("window.__cvxDispatch && window.__cvxDispatch(%1, %2, %3)")
              .arg(objectId)
              .arg(QString::fromUtf8(QJsonDocument(QJsonArray {signal}).toJson(QJsonDocument::Compact))
                       .mid(1)
                       .chopped(1))
              .arg(QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
    // done runs from runJavaScript's callback, after the page's handlers have returned.
    if (done)
        m_page->runJavaScript(call, [done](const QVariant &) { done(); });
    else
        m_page->runJavaScript(call);
}

QString WebEngineBridge::injectedScript(const WebEngineRoots &roots)
{
    QJsonArray rootList;
    for (const auto &root : roots) {
        QJsonObject entry;
        entry.insert(QStringLiteral("name"), root.first);
        entry.insert(QStringLiteral("d"), describe(root.second));
        rootList << entry;
    }
    // The script is a resource with placeholders. The secret, the roots' descriptions and the
    // trusted origins replace %SECRET%, %ROOTS% and %TRUSTED%, which is why a change of trust
    // needs a fresh script.
    QFile file(QStringLiteral(":/cvxwebengine/bridge.js"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll())
        .replace(QLatin1String("%SECRET%"), m_secret)
        .replace(QLatin1String("%ROOTS%"),
            QString::fromUtf8(QJsonDocument(rootList).toJson(QJsonDocument::Compact)))
        .replace(QLatin1String("%TRUSTED%"),
            QString::fromUtf8(
                QJsonDocument(QJsonArray::fromStringList(m_trustedOrigins)).toJson(QJsonDocument::Compact)));
}
