/*
 * Wraps a QMap of strings for scripts: insert overwrites an existing key, and get returns an empty
 * value for a missing one.
 */
#include "qxstring.h"

#include <QStringList>

QxString::QxString(QObject *parent)
    : QObject(parent)
{
}

void QxString::insert(const QString &key, const QString &value)
{
    m_map.insert(key, value);
}

QVariant QxString::get(const QString &key)
{
    return m_map.value(key);
}

bool QxString::has(const QString &key)
{
    return m_map.contains(key);
}

void QxString::remove(const QString &key)
{
    m_map.remove(key);
}

int QxString::count()
{
    return m_map.size();
}

void QxString::clear()
{
    m_map.clear();
}

QVariant QxString::keys()
{
    // Keys come back sorted, as QMap keeps them.
    return QStringList(m_map.keys());
}
