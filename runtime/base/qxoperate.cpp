#include "core/qxoperate.h"

#include "core/qaxhelper.h"
#include "core/qxcoreapplicationprivate.h"
#include "core/qxoption.h"
#include "core/qxscriptemitter.h"
#include "windows/qxwebpage.h"

#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

QxOperate::QxOperate(QObject *parent, QWebView *view, const QString &cookiePath, const QString &name)
    : QObject(parent)
    , m_name(name)
    , m_cookiePath(cookiePath)
{
    if (m_name.isEmpty())
        m_name = QxCoreApplicationPrivate::instance()->getOption()->getConfig(QxOption::RootObjectName);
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
    QxScriptEmitter::install(m_page);
    frame->addToJavaScriptWindowObject(m_name, this, QWebFrame::QtOwnership);
    return true;
}

void QxOperate::setupJavascript(const QString &jsString)
{
    m_script = jsString;
    if (auto *page = qobject_cast<QxWebPage *>(m_page.data()))
        page->setInjectScript(jsString);
}
