#include "qxmap.h"

#include "qxlist.h"
#include "qxstring.h"

// The stores have no parent: scripts may hold them while the bridge object goes, so they are
// deleted from the event loop rather than at once.
QxMap::QxMap(QObject *parent)
    : QObject(parent)
    , m_list(new QxList)
    , m_string(new QxString)
{
}

QxMap::~QxMap()
{
    if (m_list)
        m_list->deleteLater();
    if (m_string)
        m_string->deleteLater();
}

QObject *QxMap::list()
{
    return m_list;
}

QObject *QxMap::string()
{
    return m_string;
}
