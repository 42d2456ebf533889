#ifndef QXNEWWINDOWPAGE_H
#define QXNEWWINDOWPAGE_H

#include <QWebEnginePage>

// The page handed to the engine when a document asks for a new window: it has no view, reports the
// address the window was meant to show, refuses to load it and goes away, so no window ever opens.
class QxNewWindowPage final : public QWebEnginePage
{
    Q_OBJECT
public:
    QxNewWindowPage(QWebEngineProfile *profile, QObject *parent);

signals:
    void requested(const QString &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
};

#endif // QXNEWWINDOWPAGE_H
