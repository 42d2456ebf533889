#ifndef QXWEBWINDOW_H
#define QXWEBWINDOW_H

#include "base/cvxglobal.h"

#include <QPointer>
#include <QWebView>

class QxDialogBase;
class QxDialogs;
class QxOption;
class QWebInspector;
class QxPageCanvas;

// What the main window and the secondary windows share: a frameless web view with its own page,
// network manager and cookie jar, copy-data messages turned into a signal, and the window side of
// the close protocol.
class CVX_EXPORT QxWebWindow : public QWebView
{
    Q_OBJECT
public:
    bool closeAccepted() const { return m_closeAccepted; }

    // Wires the window to its dialog object: copy-data messages and close requests go to the dialog
    // object, whose answer comes back synchronously (the close protocol).
    void bindDialog(QxDialogBase *dialog);

    // The registry of dialogs the window belongs to; told when the window goes away.
    void setRegistry(QxDialogs *registry);

signals:
    void onCopyDataWinProc(const QString &data);
    // The answer must come back through callbackCloseEvent before the emission returns.
    void onCloseEvent();

public slots:
    void callbackCloseEvent(bool isQuit);
    // Opens (or raises) the web inspector of this window; F12 when the inspector is switched on.
    void showInspector();

protected:
    explicit QxWebWindow(QWidget *parent);

    // Installs a cookie jar on the window's network manager, kept in cookieFile.
    void installCookieJar(const QString &cookieFile);

    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

    QxOption *m_option;
    QPointer<QxDialogs> m_registry;

private:
    void initWidget();

    bool m_closeAccepted = true;
    QPointer<QWebInspector> m_inspector;
    QxPageCanvas *m_canvas = nullptr;
};

#endif // QXWEBWINDOW_H
