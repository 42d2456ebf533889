#ifndef QXBASE64IMAGE_H
#define QXBASE64IMAGE_H

#include "base/cvxglobal.h"

#include <QImage>
#include <QString>

// Images handed to and from scripts as base64 text.
namespace QxBase64Image {

// Decodes base64 text (Latin-1) holding an image in any format Qt reads; a null image when the
// text is not such data.
CVX_EXPORT QImage decode(const QString &base64);

// The image as PNG, base64-encoded; "" for a null image.
CVX_EXPORT QString encodePng(const QImage &image);

} // namespace QxBase64Image

#endif // QXBASE64IMAGE_H
