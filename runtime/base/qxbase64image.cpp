/*
 * Converts between images and base64 text through an in-memory buffer; decoding lets Qt detect the
 * image format from the data.
 */
#include "base/qxbase64image.h"

#include <QBuffer>
#include <QByteArray>

namespace QxBase64Image {

QImage decode(const QString &base64)
{
    QImage image;
    image.loadFromData(QByteArray::fromBase64(base64.toLatin1()));
    return image;
}

QString encodePng(const QImage &image)
{
    if (image.isNull())
        return QString();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace QxBase64Image
