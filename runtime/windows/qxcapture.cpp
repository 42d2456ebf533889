#include "windows/qxcapture.h"

#include "base/qxbase64image.h"

#include <QPainter>
#include <QWebElement>
#include <QWebFrame>
#include <QWebHitTestResult>
#include <QWebPage>

namespace {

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
    QPainter painter(&pixel);
    frame->render(&painter, QRegion(0, 0, 1, 1));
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
        QPainter painter(&image);
        painter.translate(-target.topLeft());
        frame->render(&painter, QRegion(painted));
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
    {
        QPainter painter(&image);
        QWebElement painted(element); // render() is not const
        painted.render(&painter);
    }
    return target == QRect(QPoint(0, 0), size) ? image : image.copy(target);
}

QString QxCapture::screenshot(QWebPage *page, int x, int y, int width, int height)
{
    return toBase64Png(renderPage(page, QRect(x, y, width, height)));
}

QString QxCapture::elementshot(
    QWebPage *page, const QString &selectorQuery, int x, int y, int width, int height)
{
    QWebFrame *frame = page ? page->mainFrame() : nullptr;
    if (!frame)
        return QString();
    return toBase64Png(renderElement(frame->findFirstElement(selectorQuery), QRect(x, y, width, height)));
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
