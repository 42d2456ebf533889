#ifndef QXCAPTURE_H
#define QXCAPTURE_H

#include "base/cvxglobal.h"

#include <QImage>
#include <QRect>
#include <QString>

class QWebElement;
class QWebPage;

// Captures of a web page for scripts: the rendered document, a rectangle of it, or one element,
// as 32-bit RGB images or as base64 PNG text (no line breaks, no "data:" prefix). Shared by the
// windows' dialog objects and the nested view plug-in, hence exported.
//
// Every function answers a null image or "" instead of failing: no page, no main frame, a
// selector that matches nothing, no element at the point, an empty document, or an image that
// would not fit in one QImage (see fitsInImage).
class CVX_EXPORT QxCapture final
{
public:
    QxCapture() = delete;

    // Whether a width x height RGB32 image fits in one QImage: both sides 1..32767 and at most
    // 2^31 - 1 bytes of pixel data.
    static bool fitsInImage(qint64 width, qint64 height);
    // A capture rectangle from script numbers: false when a coordinate lies beyond 2^24 or a side
    // beyond 0..32767 (0 is the whole), before any QRect arithmetic could overflow.
    static bool scriptRect(qint64 x, qint64 y, qint64 width, qint64 height, QRect *rect);

    // The rectangle of the page's main-frame document (content coordinates) as RGB32. A null or
    // empty rect, or one with a zero width or height, means the whole document. Parts outside the
    // document are black (zero bits). The viewport is enlarged to the document for the duration of
    // the call and restored afterwards, with the scroll position.
    static QImage renderPage(QWebPage *page, const QRect &rect = QRect());

    // The rectangle of the element's image (element coordinates) as RGB32; a rect with a zero
    // width or height means the whole element. The element is painted as it is laid out now.
    static QImage renderElement(const QWebElement &element, const QRect &rect = QRect());

    // renderPage as base64 PNG; width or height 0 selects the whole document.
    static QString screenshot(QWebPage *page, int x = 0, int y = 0, int width = 0, int height = 0);
    // The first element matching the CSS selector, cut to the rectangle, as base64 PNG.
    static QString elementshot(
        QWebPage *page, const QString &selectorQuery, int x = 0, int y = 0, int width = 0, int height = 0);
    // The element at the point (the coordinates QWebFrame::hitTestContent takes), whole.
    static QString elementgrab(QWebPage *page, int x, int y);

    // The image as base64 PNG; "" for a null image.
    static QString toBase64Png(const QImage &image);
};

#endif // QXCAPTURE_H
