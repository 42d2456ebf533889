#ifndef WEBENGINEDIALOGS_H
#define WEBENGINEDIALOGS_H

#include "webengine/webenginehost.h"

#include <QList>
#include <QMap>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>

class WebEngineSchemeHandler;
class WebEngineWindow;

// The registry of the Qt WebEngine windows ("Corvanix.dialogs" on this engine), and the profile's
// cookies as far as the windows have seen them.
class WebEngineDialogs : public QObject
{
    Q_OBJECT
public:
    WebEngineDialogs(const WebEngineSetup &setup, QObject *parent);

    WebEngineWindow *openMain(const QUrl &url);
    WebEngineSchemeHandler *schemeHandler() const { return m_handler; }
    QList<QNetworkCookie> cookies() const { return m_cookies; }
    void forget(WebEngineWindow *window);

public slots:
    QObject *add(const QString &key, const QString &url);
    QObject *get(const QString &varKey);
    QVariant count();
    QVariant remove(const QString &key);
    void closeAll();

private:
    WebEngineWindow *open(const QString &key, const QUrl &url);

    WebEngineSetup m_setup;
    WebEngineSchemeHandler *m_handler = nullptr;
    QPointer<WebEngineWindow> m_main;
    QMap<QString, QPointer<WebEngineWindow>> m_windows;
    QList<QNetworkCookie> m_cookies;
};

#endif // WEBENGINEDIALOGS_H
