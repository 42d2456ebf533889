/*
 * Refuses a request by passing the base class a request for an empty URL instead of the original.
 * Two kinds are refused: a file URL whose local file does not exist, and any URL whose text
 * contains one of the registered traits. Traits are kept in insertion order without duplicates.
 */
#include "windows/qxnetworkaccessmanager.h"

#include "base/qxurlrules.h"

#include <QFileInfo>
#include <QNetworkRequest>

QxNetworkAccessManager::QxNetworkAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
}

void QxNetworkAccessManager::insertIntercept(const QString &trait)
{
    if (!m_traits.contains(trait))
        m_traits.append(trait);
}

void QxNetworkAccessManager::removeIntercept(const QString &trait)
{
    m_traits.removeAll(trait);
}

void QxNetworkAccessManager::clearIntercept()
{
    m_traits.clear();
}

QNetworkReply *QxNetworkAccessManager::createRequest(
    Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    QString text = request.url().toString();
    bool refused = false;
    if (QxUrlRules::isFileUrlText(text)) {
        // For file URLs, traits are tested against the text with the file scheme removed, not the
        // full URL.
        text = QxUrlRules::withoutFileScheme(text);
        refused = !QFileInfo::exists(request.url().toLocalFile());
    }
    for (int i = 0; !refused && i < m_traits.size(); ++i)
        refused = text.contains(m_traits.at(i));
    if (refused)
        return QNetworkAccessManager::createRequest(op, QNetworkRequest(QUrl()), outgoingData);
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}
