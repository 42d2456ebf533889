#ifndef QXOPERATE_H
#define QXOPERATE_H

#include "base/cvxglobal.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebPage>
#include <QWebView>

// Base of every script object bound to a web view: installs itself into the view's page each time
// the main frame's window object is renewed.
class CVX_EXPORT QxOperate : public QObject
{
    Q_OBJECT
public:
    QxOperate(QObject *parent, QWebView *view, const QString &cookiePath, const QString &name);

    QWebView *webView() const { return m_view.data(); }
    QWebPage *webPage() const;
    QString objectNameInPage() const { return m_name; }
    QString cookiePath() const { return m_cookiePath; }

public slots:
    bool setupJsAPIObject();
    void setupJavascript(const QString &jsString);

protected:
    QPointer<QWebView> m_view;
    QPointer<QWebPage> m_page;
    QString m_name;
    QString m_script;
    QString m_cookiePath;
};

#endif // QXOPERATE_H
