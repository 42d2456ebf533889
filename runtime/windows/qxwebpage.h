#ifndef QXWEBPAGE_H
#define QXWEBPAGE_H

#include "windows/qxhookedpage.h"

// The page of every window: dialogs hooked as its base says; the user agent and a script run
// before each navigation are set by scripts; console lines go to standard error.
class QxWebPage final : public QxHookedPage
{
    Q_OBJECT
public:
    explicit QxWebPage(QObject *parent = nullptr);

    void setUserAgent(const QString &userAgent) { m_userAgent = userAgent; }
    QString storedUserAgent() const { return m_userAgent; }
    QString effectiveUserAgent() const;
    Q_INVOKABLE void setInjectScript(const QString &script) { m_injectScript = script; }
    // "log", "warning", "error", "debug" or "info", as console lines name them.
    static QString levelName(MessageLevel level);

    // A response handed over as a download ends the frame's load with a policy-change error, for
    // which the engine would show an error page of its own in place of the page: that one load
    // keeps the page as it was. Other failures show what they always showed.
    bool supportsExtension(Extension extension) const override;
    bool extension(Extension extension, const ExtensionOption *option, ExtensionReturn *output) override;

protected:
    bool acceptNavigationRequest(
        QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;
    QString userAgentForUrl(const QUrl &url) const override;

private:
    QString m_userAgent;
    QString m_injectScript;
    bool m_downloadStarted = false;
};

#endif // QXWEBPAGE_H
