/*
 * Maps each absolute cookie-file path to a weak reference, so all callers of one file share one
 * store while any holds it. An empty path gets a new, unshared store.
 */
#include "windows/qxcookiestore.h"

#include <QFileInfo>
#include <QHash>
#include <QWeakPointer>

QSharedPointer<QxCookieStore> QxCookieStore::forFile(const QString &path)
{
    if (path.isEmpty())
        return QSharedPointer<QxCookieStore>(new QxCookieStore);
    // GUI thread only, like the network managers that use the jars.
    static QHash<QString, QWeakPointer<QxCookieStore>> stores;
    const QString key = QFileInfo(path).absoluteFilePath();
    QSharedPointer<QxCookieStore> store = stores.value(key).toStrongRef();
    if (!store) {
        store.reset(new QxCookieStore);
        stores.insert(key, store);
    }
    return store;
}
