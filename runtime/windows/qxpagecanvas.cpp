#include "windows/qxpagecanvas.h"

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWebFrame>
#include <QWebView>

QxPageCanvas::QxPageCanvas(QWebView *view)
    : QWidget(view)
    , m_view(view)
{
    setObjectName(QStringLiteral("QxPageCanvas"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setPalette(QApplication::palette());
    setGeometry(view->rect());
    view->installEventFilter(this);
}

void QxPageCanvas::paintEvent(QPaintEvent *event)
{
    if (!m_view || !m_view->page())
        return;
    QPainter painter(this);
    painter.setRenderHints(m_view->renderHints());
    m_view->page()->mainFrame()->render(&painter, event->region());
}

bool QxPageCanvas::eventFilter(QObject *watched, QEvent *event)
{
    // The view's own events reach the filter while the view is destroyed too (hide, child
    // removal), when it is a QWidget no more a QWebView: compared as the parent QObject, never as
    // the view.
    if (event->type() == QEvent::Resize && watched == parent())
        setGeometry(static_cast<QWidget *>(watched)->rect());
    return QWidget::eventFilter(watched, event);
}
