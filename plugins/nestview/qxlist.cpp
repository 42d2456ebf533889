/*
 * Keeps a list of strings per key for scripts: values are turned into strings, and inserting into
 * a known key appends only the items it lacks.
 */
#include "qxlist.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QStringList toStrings(const QVariant &value)
{
    if (value.type() == QVariant::String)
        return {value.toString()};
    QStringList strings;
    if (value.type() == QVariant::List || value.type() == QVariant::StringList) {
        // Each array item is converted with toString, so a nested array or object does not keep
        // its structure.
        for (const QVariant &item : value.toList())
            strings.append(item.toString());
    }
    return strings;
}

} // namespace

QxList::QxList(QObject *parent)
    : QObject(parent)
{
}

void QxList::insert(const QString &key, const QVariant &value)
{
    const QStringList values = toStrings(value);
    auto it = m_map.find(key);
    // A new key takes the list as given, duplicates included; e.g. [a] then [a, b] leaves [a, b].
    if (it == m_map.end()) {
        m_map.insert(key, values);
        return;
    }
    for (const QString &item : values) {
        if (!it->contains(item))
            it->append(item);
    }
}

QVariant QxList::get(const QString &key)
{
    // An empty key returns the whole map as indented JSON text; an empty map or an unknown key
    // returns the number 0.
    if (key.isEmpty()) {
        if (m_map.isEmpty())
            return 0;
        QJsonObject object;
        for (auto it = m_map.cbegin(); it != m_map.cend(); ++it)
            object.insert(it.key(), QJsonValue::fromVariant(it.value()));
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
    }
    auto it = m_map.constFind(key);
    if (it == m_map.cend())
        return 0;
    return *it;
}

void QxList::remove(const QString &key, const QVariant &value)
{
    auto it = m_map.find(key);
    if (it == m_map.end())
        return;
    for (const QString &item : toStrings(value))
        it->removeAll(item);
}

void QxList::remove(const QString &key)
{
    m_map.remove(key);
}

int QxList::count(const QString &key)
{
    if (key.isEmpty())
        return m_map.size();
    return m_map.value(key).size();
}

void QxList::clear(const QString &key)
{
    if (key.isEmpty()) {
        m_map.clear();
        return;
    }
    auto it = m_map.find(key);
    // One key is emptied but kept, so keys() still lists it.
    if (it != m_map.end())
        it->clear();
}

QVariant QxList::keys()
{
    return QStringList(m_map.keys());
}
