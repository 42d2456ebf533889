/*
 * Carries page-to-native calls over a custom URL scheme. The scheme is registered before the
 * application object exists, the handler is installed on a profile, and each window's bridge is
 * added under its secret. A request's path selects the bridge, only GET is served, and the
 * bridge's answer is returned as JSON.
 */
#include "webengine/webengineschemehandler.h"

#include "webengine/webenginebridge.h"

#include <QBuffer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

const QByteArray WebEngineSchemeHandler::scheme = QByteArrayLiteral("cvx-bridge");

void WebEngineSchemeHandler::registerScheme()
{
    QWebEngineUrlScheme bridge(scheme);
    // With path syntax everything after the scheme is the path, so requestUrl().path() holds the
    // secret alone, apart from any query.
    bridge.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Reachable from the application's pages of any scheme (CORS), never shown as insecure.
    bridge.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled
        | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(bridge);
}

WebEngineSchemeHandler *WebEngineSchemeHandler::install(QWebEngineProfile *profile)
{
    auto *handler = new WebEngineSchemeHandler(profile);
    profile->installUrlSchemeHandler(scheme, handler);
    return handler;
}

void WebEngineSchemeHandler::add(WebEngineBridge *bridge)
{
    // Held by QPointer, so a deleted bridge leaves a null entry that requestStarted treats as
    // unknown.
    m_bridges.insert(bridge->secret(), bridge);
}

void WebEngineSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QString secret = job->requestUrl().path();
    WebEngineBridge *bridge = m_bridges.value(secret);
    // An unknown secret, a deleted bridge or any method other than GET gets RequestDenied.
    if (!bridge || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The call may wait for its work while events run: the request can be cancelled meanwhile.
    QPointer<QWebEngineUrlRequestJob> guard(job);
    // The initiator, the origin of the requesting page, is passed on to the bridge.
    const QByteArray reply = bridge->serve(job->requestUrl(), job->initiator());
    if (!guard)
        return;
    // Parented to the job, so the buffer is freed with it.
    auto *body = new QBuffer(job);
    body->setData(reply);
    job->reply(QByteArrayLiteral("application/json"), body);
}
