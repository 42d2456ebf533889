/*
 * Adds two things to the hooked page: stored scripts run in the requesting frame before each
 * navigation decision, and a set user agent overrides the engine's.
 */
#include "qwebpagecustom.h"

#include <QCoreApplication>
#include <QWebFrame>

QWebPageCustom::QWebPageCustom(QObject *parent)
    : QxHookedPage(parent)
{
}

bool QWebPageCustom::acceptNavigationRequest(
    QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    if (frame) {
        // Scripts run in key order, as QMap iterates, in the frame's current document.
        for (const QString &script : qAsConst(m_scripts)) {
            if (!script.isEmpty())
                frame->evaluateJavaScript(script);
        }
    }
    return QxHookedPage::acceptNavigationRequest(frame, request, type);
}

QString QWebPageCustom::userAgentForUrl(const QUrl &url) const
{
    if (!m_userAgent.isEmpty())
        return m_userAgent;
    QString agent = QWebPage::userAgentForUrl(url);
    const QString name = QCoreApplication::applicationName();
    // Without a set agent, each run of the application name plus a space is removed, e.g. 'A Foo
    // B' with name Foo gives 'A B'.
    if (!name.isEmpty())
        agent.remove(name + QLatin1Char(' '));
    return agent;
}
