#include "windows/qxwebpage.h"

#include "base/qxdevsettings.h"
#include "windows/qxconsolebridge.h"

#include <QNetworkReply>
#include <QUrl>
#include <QWebFrame>

QxWebPage::QxWebPage(QObject *parent)
    : QxHookedPage(parent)
{
    // Console output and uncaught errors would otherwise vanish: page authors read them on
    // standard error. Console calls arrive whole through the bridge; WebKit's own report of them
    // holds the first argument only.
    new QxConsoleBridge(this);
    connect(this, &QWebPage::consoleMessageReceived, this,
        [](MessageSource source, MessageLevel level, const QString &message, int lineNumber,
            const QString &sourceId) {
            if (source != ConsoleAPIMessageSource)
                QxDevSettings::printConsoleMessage(sourceId, lineNumber, levelName(level), message);
        });
    connect(this, &QWebPage::unsupportedContent, this, [this]() { m_downloadStarted = true; });
}

QString QxWebPage::levelName(MessageLevel level)
{
    switch (level) {
    case WarningMessageLevel:
        return QStringLiteral("warning");
    case ErrorMessageLevel:
        return QStringLiteral("error");
    case DebugMessageLevel:
        return QStringLiteral("debug");
    case InfoMessageLevel:
        return QStringLiteral("info");
    case LogMessageLevel:
        break;
    }
    return QStringLiteral("log");
}

QString QxWebPage::effectiveUserAgent() const
{
    return userAgentForUrl(QUrl(QStringLiteral("about:blank")));
}

bool QxWebPage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    if (!m_injectScript.isEmpty() && frame)
        frame->evaluateJavaScript(m_injectScript);
    return QxHookedPage::acceptNavigationRequest(frame, request, type);
}

bool QxWebPage::supportsExtension(Extension extension) const
{
    return (extension == ErrorPageExtension && m_downloadStarted)
        || QxHookedPage::supportsExtension(extension);
}

bool QxWebPage::extension(Extension extension, const ExtensionOption *option, ExtensionReturn *output)
{
    if (extension == ErrorPageExtension && m_downloadStarted) {
        // The engine's error for a load that became a download ("Frame load interrupted by policy
        // change"): no page at all, the frame keeps its document.
        constexpr int frameLoadInterruptedByPolicyChange = 102;
        const auto *error = static_cast<const ErrorPageExtensionOption *>(option);
        if (error && error->domain == WebKit && error->error == frameLoadInterruptedByPolicyChange) {
            m_downloadStarted = false;
            return false;
        }
    }
    return QxHookedPage::extension(extension, option, output);
}

QString QxWebPage::userAgentForUrl(const QUrl &url) const
{
    return m_userAgent.isEmpty() ? QWebPage::userAgentForUrl(url) : m_userAgent;
}
