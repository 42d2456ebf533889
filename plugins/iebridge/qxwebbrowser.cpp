#include "qxwebbrowser.h"

#include "qxbrowsercontrol.h"
#include "qxbrowserengine.h"
#include "qxbrowsersession.h"

#include "base/qxscriptemitter.h"

#include <QVBoxLayout>

QxWebBrowser::QxWebBrowser()
    : m_control(new QxBrowserControl)
{
    m_control->setFocusPolicy(Qt::StrongFocus);
    connect(m_control, &QxBrowserControl::navigateComplete, this, &QxWebBrowser::slLoadFinished);
    connect(m_control, &QxBrowserControl::newWindow, this, &QxWebBrowser::reportNewWindow);
    auto *layout = new QVBoxLayout;
    layout->addWidget(m_control);
    setLayout(layout);
    // Zoomed far in, or given a huge element, the widget would grow past any screen: the engine
    // then gets no frame buffer for its view and later reads through a null pointer when it
    // paints again. Nothing larger than this can be seen whole anyway.
    setMaximumSize(maximumSide, maximumSide);
}

void QxWebBrowser::slLinkClicked(QString, int, QString, QVariant &, QString, bool &) { }

void QxWebBrowser::slNewWindow(QString url, int, QString, QVariant &, QString, bool &processed)
{
    processed = true;
    // Only web addresses reach the page; the prefix test is case-sensitive.
    if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://")))
        QxScriptEmitter::relay(this, &QxWebBrowser::onLinkClicked, this, QUrl(url, QUrl::TolerantMode));
}

void QxWebBrowser::reportNewWindow(const QString &url)
{
    QVariant postData;
    bool processed = false;
    slNewWindow(url, 0, QString(), postData, QString(), processed);
}

void QxWebBrowser::slDownloadComplete()
{
    QxScriptEmitter::relay(this, &QxWebBrowser::onLoadFinished, this, true);
}

void QxWebBrowser::slLoadFinished(QString)
{
    QxScriptEmitter::relay(this, &QxWebBrowser::onLoadFinished, this, true);
}

QString QxWebBrowser::getUserAgent()
{
    return QxBrowserSession::instance()->userAgent();
}

void QxWebBrowser::setUserAgent(QString userAgent)
{
    QxBrowserSession::instance()->setUserAgent(userAgent);
}

QString QxWebBrowser::getCookie(QString, QString)
{
    return m_control ? m_control->runScript(QStringLiteral("document.cookie")).toString() : QString();
}

QString QxWebBrowser::getIeCookie(QString url)
{
    if (url.isEmpty())
        url = getURL();
    return url.isEmpty() ? QString() : QxBrowserSession::instance()->cookiesFor(QUrl(url));
}

QVariant QxWebBrowser::eval(QVariant code)
{
    // The script's own result is not passed back, whatever it does.
    if (m_control)
        m_control->runScript(code.toString());
    return QString();
}

QString QxWebBrowser::getURL()
{
    return m_control ? m_control->documentUrl() : QString();
}

QString QxWebBrowser::html(QVariant, QVariant)
{
    if (!m_control)
        return QString();
    const QByteArray bytes = m_control->savedHtml().toUtf8();
    if (bytes.size() <= htmlLimit)
        return QString::fromUtf8(bytes);
    // Cut on a character boundary: drop continuation bytes of a character the limit splits.
    int end = htmlLimit;
    while (end > 0 && (static_cast<unsigned char>(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(bytes.constData(), end);
}

void QxWebBrowser::autoNav(QVariant strUrl)
{
    stop();
    nav(strUrl);
}

void QxWebBrowser::nav(QVariant strUrl)
{
    if (m_control)
        m_control->navigate(strUrl.toString());
}

QObject *QxWebBrowser::getObject()
{
    return m_control;
}

void QxWebBrowser::stop()
{
    if (m_control)
        m_control->stop();
}

void QxWebBrowser::goBack()
{
    if (m_control)
        m_control->back();
}

void QxWebBrowser::goForward()
{
    if (m_control)
        m_control->forward();
}

// The engine library's entry point, which the plug-in resolves by name (QxBrowserEngine::createSymbol).
extern "C" Q_DECL_EXPORT QObject *cvxCreateWebBrowser()
{
    return new QxWebBrowser;
}
