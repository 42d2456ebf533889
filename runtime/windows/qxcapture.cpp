#include "windows/qxcapture.h"

#include "base/qxbase64image.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWebElement>
#include <QWebFrame>
#include <QWebHitTestResult>
#include <QWebPage>
#include <QWidget>
#include <functional>

namespace {

// A hidden widget that paints what it is given. QtWebKit's native theme draws form controls with
// the style of the widget being painted; on a plain image it takes the page view's style instead,
// which for our windows is the style-sheet style, and that one dereferences the missing widget for
// text fields and text areas. Rendered into the image, this widget is what the theme sees: the
// application's style and palette, as on screen (see QxPageCanvas).
class PaintSurface final : public QWidget
{
public:
    PaintSurface(const QSize &size, const std::function<void(QPainter *)> &paint)
        : m_paint(paint)
    {
        setAttribute(Qt::WA_DontShowOnScreen);
        setPalette(QApplication::palette());
        resize(size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_paint(&painter);
    }

private:
    std::function<void(QPainter *)> m_paint;
};

void paintInto(QImage *image, const std::function<void(QPainter *)> &paint)
{
    PaintSurface surface(image->size(), paint);
    // No background: the image keeps its fill where the document paints nothing.
    surface.render(image, QPoint(), QRegion(), QWidget::RenderFlags());
}

// A rect with a zero width or height stands for the whole source at the same origin.
QRect targetRect(const QRect &rect, const QSize &whole)
{
    if (rect.width() == 0 || rect.height() == 0)
        return QRect(rect.topLeft(), whole);
    return rect;
}

// Brings the frame's layout up to date: painting does, but contentsSize() and element geometry do
// not, so a capture right after a change (in onload, say) would see no document at all.
void updateLayout(QWebFrame *frame)
{
    if (!frame)
        return;
    QImage pixel(1, 1, QImage::Format_RGB32);
    paintInto(&pixel, [frame](QPainter *painter) { frame->render(painter, QRegion(0, 0, 1, 1)); });
}

} // namespace

bool QxCapture::fitsInImage(qint64 width, qint64 height)
{
    constexpr qint64 maxSide = 32767;
    constexpr qint64 maxBytes = 2147483647;
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide)
        return false;
    return width * height * 4 <= maxBytes;
}

QImage QxCapture::renderPage(QWebPage *page, const QRect &rect)
{
    QWebFrame *frame = page ? page->mainFrame() : nullptr;
    if (!frame)
        return QImage();
    updateLayout(frame);
    const QSize content = frame->contentsSize();
    if (content.isEmpty())
        return QImage();
    const QRect target = targetRect(rect, content);
    if (!fitsInImage(target.width(), target.height()))
        return QImage();
    QImage image(target.size(), QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    image.fill(0u); // outside the document: zero bits

    const QSize oldViewport = page->viewportSize();
    const QPoint oldScroll = frame->scrollPosition();
    page->setViewportSize(content);
    // Only the requested part is painted, straight into the result: no second image of the
    // whole document.
    const QRect painted = target.intersected(QRect(QPoint(0, 0), frame->contentsSize()));
    if (!painted.isEmpty()) {
        paintInto(&image, [&](QPainter *painter) {
            painter->translate(-target.topLeft());
            frame->render(painter, QRegion(painted));
        });
    }
    if (!oldViewport.isNull()) {
        page->setViewportSize(oldViewport);
        frame->setScrollPosition(oldScroll);
    }
    return image;
}

QImage QxCapture::renderElement(const QWebElement &element, const QRect &rect)
{
    if (element.isNull())
        return QImage();
    updateLayout(element.webFrame());
    const QSize size = element.geometry().size();
    const QRect target = targetRect(rect, size);
    if (!fitsInImage(size.width(), size.height()) || !fitsInImage(target.width(), target.height()))
        return QImage();
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    image.fill(0u);
    QWebElement painted(element); // render() is not const
    paintInto(&image, [&painted](QPainter *painter) { painted.render(painter); });
    return target == QRect(QPoint(0, 0), size) ? image : image.copy(target);
}

bool QxCapture::scriptRect(qint64 x, qint64 y, qint64 width, qint64 height, QRect *rect)
{
    // Beyond these no document reaches, and within them no QRect edge overflows.
    constexpr qint64 maxCoordinate = 1 << 24;
    constexpr qint64 maxSide = 32767;
    if (qAbs(x) > maxCoordinate || qAbs(y) > maxCoordinate || width < 0 || height < 0 || width > maxSide
        || height > maxSide)
        return false;
    *rect = QRect(int(x), int(y), int(width), int(height));
    return true;
}

QString QxCapture::screenshot(QWebPage *page, int x, int y, int width, int height)
{
    QRect rect;
    if (!scriptRect(x, y, width, height, &rect))
        return QString();
    return toBase64Png(renderPage(page, rect));
}

QString QxCapture::elementshot(
    QWebPage *page, const QString &selectorQuery, int x, int y, int width, int height)
{
    QWebFrame *frame = page ? page->mainFrame() : nullptr;
    QRect rect;
    if (!frame || !scriptRect(x, y, width, height, &rect))
        return QString();
    return toBase64Png(renderElement(frame->findFirstElement(selectorQuery), rect));
}

QString QxCapture::elementgrab(QWebPage *page, int x, int y)
{
    QWebFrame *frame = page ? page->mainFrame() : nullptr;
    if (!frame)
        return QString();
    // A document without a root element has nothing at any point, and QtWebKit's hit-test result
    // may then hold no node at all, which its element() does not survive.
    if (frame->documentElement().isNull())
        return QString();
    updateLayout(frame);
    const QWebHitTestResult hit = frame->hitTestContent(QPoint(x, y));
    if (hit.isNull())
        return QString();
    return toBase64Png(renderElement(hit.element()));
}

QString QxCapture::toBase64Png(const QImage &image)
{
    return QxBase64Image::encodePng(image);
}
