/*
 * Builds the script API model by walking Qt meta-objects outward from the named root objects.
 * addClass records each class once, under its class name. It lists the class's public methods,
 * signals and properties above its nearest Qt base class. It then queues the classes these lead
 * to: live property values, object-pointer parameters, and classes the return table names for
 * returned pointers. Reaching a known class again only adds another path, which also ends cycles;
 * the return table must be set before walk, since addClass reads it throughout.
 */
#include "apimodel.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QSet>
#include <dlfcn.h>

// Overloads share a name and count once: two move overloads plus a left property give 2.
int ApiModel::Class::nameCount() const
{
    QSet<QString> names;
    for (const Member &member : members)
        names.insert(member.name);
    return names.size();
}

bool ApiModel::isQtClass(const QMetaObject *meta)
{
    // Qt's own classes live in Qt's libraries; ours in libcvx, a plug-in or this tool.
    Dl_info info;
    // dladdr maps the meta-object's static address to the loaded file that holds it; a failed
    // lookup or a nameless file counts as not Qt, so the class is walked as ours.
    if (!dladdr(static_cast<const void *>(meta), &info) || !info.dli_fname)
        return false;
    return QString::fromLocal8Bit(info.dli_fname).contains(QLatin1String("libQt5"));
}

// Returns meta itself when it is Qt's, which addClass treats as external, or null when no class in
// the chain is Qt's; the result's method and property counts mark where our own members begin.
const QMetaObject *ApiModel::ownPart(const QMetaObject *meta)
{
    // The first of Qt's classes above ours: its members are not ours to document.
    const QMetaObject *base = meta;
    while (base && !isQtClass(base))
        base = base->superClass();
    return base;
}

void ApiModel::walk(const QList<QPair<QString, QObject *>> &roots)
{
    for (const auto &root : roots) {
        m_globals << root.first;
        m_globalClasses.insert(root.first, QString::fromLatin1(root.second->metaObject()->className()));
        addClass(root.second->metaObject(), root.second, root.first);
    }
}

void ApiModel::addClass(const QMetaObject *meta, QObject *instance, const QString &reachedAs)
{
    const QString className = QString::fromLatin1(meta->className());
    if (m_classes.contains(className)) {
        if (!m_classes[className].reachedAs.contains(reachedAs))
            m_classes[className].reachedAs << reachedAs;
        return;
    }
    Class cls;
    cls.name = className;
    cls.reachedAs << reachedAs;
    m_metaObjects.insert(className, meta);
    const QMetaObject *qtBase = ownPart(meta);
    if (qtBase == meta) {
        cls.external = true;
        m_classes.insert(className, cls);
        return;
    }
    // Inserted before its members are walked, so a recursive visit back to this class, as in a
    // cycle, stops at the check above.
    m_classes.insert(className, cls);
    // Paths onward: from a live object its path; from a class known only by type, its name.
    const QString base = instance ? reachedAs : className;

    QList<QPair<const QMetaObject *, QString>> next; // classes to visit after this one
    QList<QPair<QObject *, QString>> nextObjects;

    // Meta-object indices include inherited members, so the Qt base's count is the first index our
    // classes declare; with no Qt base, every method from index 0 is listed.
    const int firstMethod = qtBase ? qtBase->methodCount() : 0;
    for (int i = firstMethod; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.access() != QMetaMethod::Public || method.methodType() == QMetaMethod::Constructor)
            continue;
        Member member;
        member.kind = method.methodType() == QMetaMethod::Signal ? Member::Signal : Member::Method;
        member.name = QString::fromLatin1(method.name());
        member.returnType = QString::fromLatin1(method.typeName());
        const QMetaObject *enclosing = method.enclosingMetaObject();
        const QList<QByteArray> names = method.parameterNames();
        for (int p = 0; p < method.parameterCount(); ++p) {
            Parameter parameter;
            parameter.type = QString::fromLatin1(method.parameterTypes().at(p));
            parameter.name = QString::fromLatin1(names.value(p));
            if (parameter.name.isEmpty())
                parameter.name = QStringLiteral("arg%1").arg(p + 1);
            // Keys here have three parts, Class.member.parameter.
            const QString named = m_returns.value(
                className + QLatin1Char('.') + member.name + QLatin1Char('.') + parameter.name);
            if (parameter.type == QLatin1String("QObject*")
                && (!named.isEmpty() || parameter.name == QLatin1String("sender"))) {
                // Window events carry the emitting object first; other object arguments are named
                // in the descriptions file.
                parameter.className = named.isEmpty() ? className : named;
                if (!named.isEmpty()) {
                    // A named class is taken first from the classes already walked, then from the
                    // meta-type registered for its pointer type; if neither knows it, it is named
                    // but not walked.
                    const QMetaObject *known = m_metaObjects.value(named);
                    if (!known)
                        known = QMetaType::metaObjectForType(
                            QMetaType::type((named + QLatin1Char('*')).toLatin1()));
                    if (known)
                        next.append({known,
                            QStringLiteral("%1 of %2.%3").arg(parameter.name, className, member.name)});
                }
            } else if (parameter.type.endsWith(QLatin1Char('*'))) {
                // moc registers the object pointer types of a method's arguments on request.
                int typeId = QMetaType::UnknownType;
                int argument = p;
                void *args[] = {&typeId, &argument};
                // The call goes to the class that declared the method, with the index local to
                // that class, and fills typeId for argument p; an unknown id or -1 falls back to a
                // lookup by the type's name.
                enclosing->static_metacall(
                    QMetaObject::RegisterMethodArgumentMetaType, i - enclosing->methodOffset(), args);
                if (typeId == QMetaType::UnknownType || typeId == -1)
                    typeId = QMetaType::type(parameter.type.toLatin1());
                const QMetaObject *argMeta = QMetaType::metaObjectForType(typeId);
                // A plain QObject* says nothing about the class, so it is not followed.
                if (argMeta && argMeta != &QObject::staticMetaObject) {
                    parameter.className = QString::fromLatin1(argMeta->className());
                    next.append(
                        {argMeta, QStringLiteral("%1 of %2.%3").arg(parameter.name, className, member.name)});
                }
            }
            member.parameters << parameter;
        }
        // Only methods, not signals, that return pointers are looked up in the return table by
        // Class.method.
        if (member.kind == Member::Method && member.returnType.endsWith(QLatin1Char('*'))) {
            const QString key = className + QLatin1Char('.') + member.name;
            const QString returned = m_returns.value(key);
            if (returned == QLatin1String("QtObject")) {
                // Declared dynamic: the object's members are only known at run time.
            } else if (!returned.isEmpty()) {
                member.returnClass = returned;
                // An already walked class is queued with the path base.method(), e.g.
                // Corvanix.http.createClient(). Any other is packed as Name|path with no
                // meta-object and resolved after this class's members, when more classes may be
                // known.
                if (const QMetaObject *known = m_metaObjects.value(returned))
                    next.append({known, QStringLiteral("%1.%2()").arg(base, member.name)});
                else
                    next.append({nullptr,
                        returned + QLatin1Char('|') + base + QLatin1Char('.') + member.name
                            + QStringLiteral("()")});
            } else if (!m_unknownReturns.contains(key)) {
                m_unknownReturns << key;
            }
        }
        m_classes[className].members << member;
    }

    const int firstProperty = qtBase ? qtBase->propertyCount() : 0;
    for (int i = firstProperty; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        Member member;
        member.kind = Member::Property;
        member.name = QString::fromLatin1(property.name());
        member.returnType = QString::fromLatin1(property.typeName());
        member.readOnly = !property.isWritable();
        // Only a live instance can be read; a null value gives neither a class nor an onward path.
        if (instance && member.returnType.endsWith(QLatin1Char('*'))) {
            if (QObject *value = property.read(instance).value<QObject *>()) {
                member.returnClass = QString::fromLatin1(value->metaObject()->className());
                nextObjects.append({value, reachedAs + QLatin1Char('.') + member.name});
            }
        }
        m_classes[className].members << member;
    }

    // Live objects go before classes known only by type, because the first visit decides whether a
    // class's properties are read; a later visit with an instance only adds its path.
    for (const auto &object : nextObjects)
        addClass(object.first->metaObject(), object.first, object.second);
    for (const auto &item : next) {
        if (item.first) {
            addClass(item.first, nullptr, item.second);
            continue;
        }
        // A class named by the return table, known only once walked elsewhere or registered.
        const QString name = item.second.section(QLatin1Char('|'), 0, 0);
        const QString via = item.second.section(QLatin1Char('|'), 1);
        const QMetaObject *known = m_metaObjects.value(name);
        if (!known)
            known = QMetaType::metaObjectForType(QMetaType::type((name + QLatin1Char('*')).toLatin1()));
        if (known)
            addClass(known, nullptr, via);
        else if (!m_unknownReturns.contains(name))
            m_unknownReturns << name;
    }
}

// Sums each class's distinct names, so a name used in two classes counts twice.
int ApiModel::nameCount() const
{
    int count = 0;
    for (const Class &cls : m_classes)
        count += cls.nameCount();
    return count;
}
