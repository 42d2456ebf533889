#ifndef WEBENGINESCHEMEHANDLER_H
#define WEBENGINESCHEMEHANDLER_H

#include <QHash>
#include <QPointer>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;
class WebEngineBridge;

// Answers the bridge's requests ("cvx-bridge:SECRET?..."): the secret picks the window's bridge;
// a request without a known secret is refused.
class WebEngineSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    static const QByteArray scheme;
    // Before the application object exists.
    static void registerScheme();
    static WebEngineSchemeHandler *install(QWebEngineProfile *profile);

    void add(WebEngineBridge *bridge);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    QHash<QString, QPointer<WebEngineBridge>> m_bridges;
};

#endif // WEBENGINESCHEMEHANDLER_H
