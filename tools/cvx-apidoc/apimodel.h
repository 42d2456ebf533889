#ifndef APIMODEL_H
#define APIMODEL_H

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QObject;
struct QMetaObject;

// The script API as pages see it: every script object reachable from the page's root and window
// objects, read from their meta-objects. Members are the public slots, Q_INVOKABLE methods,
// signals and properties declared by the runtime's own classes (what Qt's base classes add to every
// object is listed once, not per class).
class ApiModel final
{
public:
    struct Parameter
    {
        QString type; // C++ type name as moc wrote it
        QString name;
        QString className; // script object class for object pointers, else ""
    };
    struct Member
    {
        enum Kind { Method, Signal, Property };
        Kind kind = Method;
        QString name;
        QString returnType;
        QString returnClass; // script object class a method or property leads to, or ""
        QList<Parameter> parameters;
        bool readOnly = true;
    };
    struct Class
    {
        QString name;
        QStringList reachedAs; // "Corvanix.file", "Corvanix.http.createClient()", ...
        QList<Member> members; // in meta-object order; overloads follow each other
        bool external = false; // a Qt class handed out as is (documented by Qt)
        int nameCount() const;
    };

    // returns: "Class.method" -> class of the object the method hands out (a QObject* says nothing).
    void setReturnTable(const QMap<QString, QString> &returns) { m_returns = returns; }
    // Walks from the objects installed into a page under the given names.
    void walk(const QList<QPair<QString, QObject *>> &roots);

    const QMap<QString, Class> &classes() const { return m_classes; }
    QStringList globals() const { return m_globals; }
    QString globalClass(const QString &name) const { return m_globalClasses.value(name); }
    // Every "Class.member" name the model holds, once per name (overloads count once).
    int nameCount() const;
    // Returned objects whose class the return table does not name: "Class.method".
    QStringList unknownReturns() const { return m_unknownReturns; }

private:
    void addClass(const QMetaObject *meta, QObject *instance, const QString &reachedAs);
    static bool isQtClass(const QMetaObject *meta);
    static const QMetaObject *ownPart(const QMetaObject *meta);

    QMap<QString, QString> m_returns;
    QMap<QString, Class> m_classes;
    QMap<QString, const QMetaObject *> m_metaObjects;
    QStringList m_globals;
    QMap<QString, QString> m_globalClasses;
    QStringList m_unknownReturns;
};

#endif // APIMODEL_H
