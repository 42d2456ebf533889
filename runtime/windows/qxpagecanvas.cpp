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
    if (watched == m_view && event->type() == QEvent::Resize)
        setGeometry(m_view->rect());
    return QWidget::eventFilter(watched, event);
}
