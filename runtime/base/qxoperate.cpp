#include "base/qxoperate.h"

#include "base/qaxhelper.h"
#include "base/qxoption.h"
#include "base/qxscriptemitter.h"
#include "base/qxscriptsurface.h"
#include "base/qxtrustedorigins.h"

#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

QxOperate::QxOperate(QObject *parent, QWebView *view, const QString &cookiePath, const QString &name)
    : QObject(parent)
    , m_name(name)
    , m_cookiePath(cookiePath)
{
    if (m_name.isEmpty())
        m_name = QxOption::global()->getConfig(QxOption::RootObjectName);
    if (view) {
        m_view = view;
        m_page = view->page();
        connect(m_page->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
            &QxOperate::setupJsAPIObject);
    }
}

QWebPage *QxOperate::webPage() const
{
    return m_page.data();
}

bool QxOperate::setupJsAPIObject()
{
    if (!m_page)
        return false;
    QWebFrame *frame = m_page->mainFrame();
    if (!m_script.isEmpty() && frame)
        frame->evaluateJavaScript(m_script);
    QAxHelper::instance()->addObject(m_name, this);
    if (!frame)
        return false;
    // Only documents of trusted origins reach the native objects (child frames never do).
    if (!QxTrustedOrigins::isTrusted(frame->url())) {
        QxTrustedOrigins::reportRefused(frame->url());
        return false;
    }
    // Hidden when the first object reaches a page, not when objects are made: a test harness
    // that lists private slots as test functions must not find QObject's among them.
    QxScriptSurface::hideQtMembers();
    QxScriptEmitter::install(m_page);
    frame->addToJavaScriptWindowObject(m_name, this, QWebFrame::QtOwnership);
    return true;
}

void QxOperate::setupJavascript(const QString &jsString)
{
    m_script = jsString;
    // Pages that run a script in every new document take it through their setInjectScript slot;
    // plain pages have none, and the call then does nothing.
    if (m_page && m_page->metaObject()->indexOfMethod("setInjectScript(QString)") >= 0)
        QMetaObject::invokeMethod(m_page.data(), "setInjectScript", Q_ARG(QString, jsString));
}
