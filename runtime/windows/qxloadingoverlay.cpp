#include "windows/qxloadingoverlay.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMovie>

QxLoadingOverlay::QxLoadingOverlay(QWidget *view)
    : QObject(view)
    , m_view(view)
{
}

QLabel *QxLoadingOverlay::label() const
{
    return m_label.data();
}

void QxLoadingOverlay::setLoadingVisible(bool visible, const QString &path, int width, int height)
{
    // The old layout goes at once: a widget takes no new layout while it still has one.
    delete m_layout.data();
    if (m_label) {
        m_label->hide();
        m_label->deleteLater(); // with its movie
    }
    m_label.clear();
    m_movie.clear();
    m_visible = visible;
    if (!visible || path.isEmpty() || !m_view)
        return;
    m_label = new QLabel(m_view);
    m_label->setObjectName(QStringLiteral("corvanix-loading"));
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, m_view);
    m_movie = new QMovie(path, QByteArray(), m_label);
    m_label->setStyleSheet(QStringLiteral("background-color: transparent;"));
    m_label->setScaledContents(true);
    m_label->setContentsMargins(0, 0, 0, 0);
    m_label->setAlignment(Qt::AlignCenter);
    // A fixed size: the layout would otherwise give the label the movie's own size, which is what
    // a size left at 0 asks for.
    QSize size(width, height);
    if (width <= 0 || height <= 0) {
        m_movie->jumpToFrame(0);
        size = m_movie->currentImage().size();
    }
    m_label->setFixedSize(size);
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without a vertical alignment the layout centres the label both ways.
    m_layout->addWidget(m_label, 0, Qt::AlignHCenter);
    m_label->setMovie(m_movie);
    if (m_movie->isValid())
        m_movie->start();
    else
        m_label->hide();
}

void QxLoadingOverlay::loadStarted()
{
    if (!m_visible || !m_label || !m_movie || !m_movie->isValid())
        return;
    m_movie->start();
    m_label->show();
    m_label->raise();
}

void QxLoadingOverlay::loadFinished()
{
    if (!m_visible)
        return;
    if (m_movie)
        m_movie->stop();
    if (m_label)
        m_label->hide();
}
