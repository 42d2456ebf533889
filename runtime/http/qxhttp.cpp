/*
 * Implements the http service's slots: new CurlClient objects for scripts, and host lookups
 * answered as compact JSON text.
 */
#include "http/qxhttp.h"

#include "http/curlclient.h"

#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>

QxHttp::QxHttp(QObject *parent)
    : QObject(parent)
{
}

QObject *QxHttp::createClient()
{
    auto *client = new CurlClient;
    client->setScriptOwner(this);
    return client;
}

QString QxHttp::lookupHost(const QVariant &host)
{
    QJsonArray addresses;
    // Blocks the calling thread until resolution ends; a name that resolves to nothing yields
    // "[]".
    const QHostInfo info = QHostInfo::fromName(host.toString());
    for (const QHostAddress &address : info.addresses())
        addresses.append(address.toString());
    return QString::fromUtf8(QJsonDocument(addresses).toJson(QJsonDocument::Compact));
}
