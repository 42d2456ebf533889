/*
 * Forwards a nested document's messages to its view and hands out the bridge's own stores.
 */
#include "invokeme.h"

#include "qxmap.h"
#include "qxwebview.h"

InvokeMe::InvokeMe(QxWebView *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_map(new QxMap(this))
{
}

void InvokeMe::postMessage(const QVariant &cmd, const QVariant &message)
{
    // m_view is weak: once the view is gone, messages are dropped.
    if (m_view)
        m_view->postMessage(cmd, message);
}

void InvokeMe::postMessage(const QVariant &cmd)
{
    postMessage(cmd, QStringLiteral(""));
}

QObject *InvokeMe::map()
{
    return m_map;
}

QString InvokeMe::ver()
{
    return QStringLiteral("4.0.4");
}
