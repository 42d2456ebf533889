#ifndef QXPAGECANVAS_H
#define QXPAGECANVAS_H

#include "base/cvxglobal.h"

#include <QPointer>
#include <QWidget>

class QWebView;

// Paints a web window's page in place of the window. QtWebKit's native theme styles what it draws
// after the widget being painted; painted on the window, the window's style-sheet rule would colour
// the page's scroll bars and form controls. This child carries no rule and the application's
// palette, lets every input event through to the window, and covers it exactly.
class QxPageCanvas final : public QWidget
{
    Q_OBJECT
public:
    explicit QxPageCanvas(QWebView *view);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWebView> m_view;
};

#endif // QXPAGECANVAS_H
