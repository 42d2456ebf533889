#ifndef WEBENGINEBRIDGE_H
#define WEBENGINEBRIDGE_H

#include "webengine/webenginehost.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class QWebEnginePage;
class WebEngineSignalRelay;

// The synchronous bridge of one window: page script calls native objects through synchronous
// requests that carry this window's secret; the answer is the call's result as JSON. Objects the
// page may reach get a number here; signals it connects to reach it asynchronously.
class WebEngineBridge : public QObject
{
    Q_OBJECT
public:
    WebEngineBridge(QWebEnginePage *page, const QUrl &startUrl, QObject *parent);
    ~WebEngineBridge() override;

    QString secret() const { return m_secret; }
    // The script that defines the root objects in every trusted document of the page.
    QString injectedScript(const WebEngineRoots &roots);
    // Replaces what a root's property answers (the window registry of this engine).
    void overrideProperty(QObject *root, const QString &property, QObject *value);
    // Serves one request: "o" object, "m" member, "a" arguments (JSON array); answers JSON.
    QByteArray serve(const QUrl &url, const QUrl &initiator);
    bool trusts(const QUrl &documentOrOrigin) const;
    void trust(const QUrl &url);

    // Runs the page's handlers of a signal; done runs once they have all returned.
    void dispatch(int objectId, const QString &signal, const QJsonArray &arguments,
        std::function<void()> done = nullptr);
    QJsonValue toPage(const QVariant &value);

signals:
    // The injected script carries the trusted origins: it must be renewed.
    void trustChanged();

private:
    int idOf(QObject *object);
    QJsonObject describe(QObject *object);
    QVariant fromPage(const QJsonValue &value);
    QJsonValue invoke(QObject *object, const QString &member, const QJsonArray &arguments, bool *ok);
    bool connectSignal(int objectId, const QString &signal);

    QPointer<QWebEnginePage> m_page;
    QString m_secret;
    QStringList m_trustedOrigins;
    QHash<int, QPointer<QObject>> m_objects;
    QHash<QObject *, int> m_ids;
    QHash<QPair<QObject *, QString>, QPointer<QObject>> m_overrides;
    int m_nextId = 1;
    WebEngineSignalRelay *m_relay = nullptr;
};

#endif // WEBENGINEBRIDGE_H
