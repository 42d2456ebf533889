#ifndef QWEBPAGECUSTOM_H
#define QWEBPAGECUSTOM_H

#include "windows/qxhookedpage.h"

#include <QMap>

// The nested view's page: its user agent and scripts run before every navigation; its dialogs
// are hooked as its base says, and the outer page answers them.
class QWebPageCustom final : public QxHookedPage
{
    Q_OBJECT
public:
    explicit QWebPageCustom(QObject *parent = nullptr);

    void setUserAgent(const QString &userAgent) { m_userAgent = userAgent; }
    void insertScript(const QString &key, const QString &script) { m_scripts.insert(key, script); }
    void removeScript(const QString &key) { m_scripts.remove(key); }
    void clearScript() { m_scripts.clear(); }

protected:
    bool acceptNavigationRequest(
        QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;
    QString userAgentForUrl(const QUrl &url) const override;

private:
    QString m_userAgent;
    QMap<QString, QString> m_scripts;
};

#endif // QWEBPAGECUSTOM_H
