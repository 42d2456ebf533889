#ifndef WEBENGINEWINDOW_H
#define WEBENGINEWINDOW_H

#include "webengine/webenginehost.h"

#include <QPointer>
#include <QWebEngineView>

class WebEngineBridge;
class WebEngineDialog;
class WebEngineDialogs;

// A frameless application window showing its page in Qt WebEngine, with the bridge that gives
// the page its native objects and the dialog object that steers the window.
class WebEngineWindow : public QWebEngineView
{
    Q_OBJECT
public:
    WebEngineWindow(
        const WebEngineSetup &setup, WebEngineDialogs *registry, const QString &key, const QUrl &url);

    WebEngineBridge *bridge() const { return m_bridge; }
    WebEngineDialog *dialog() const { return m_dialog; }
    QString key() const { return m_key; }
    WebEngineDialogs *registry() const { return m_registry; }
    // Closes without asking the page.
    void closeNow();
    // Asks the page's onClose handlers first.
    void requestClose();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void installScript();

    QString m_key;
    QPointer<WebEngineDialogs> m_registry;
    WebEngineBridge *m_bridge = nullptr;
    WebEngineDialog *m_dialog = nullptr;
    WebEngineRoots m_roots;
    bool m_closing = false;
    bool m_asking = false;
};

#endif // WEBENGINEWINDOW_H
