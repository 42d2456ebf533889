// Response header and charset decoding of the HTTP client: header lines into the header map, the
// charset the header or the body names, and the body's conversion with it.
#include "fuzzinput.h"
#include "http/responsedecoder.h"

#include <QTextCodec>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzInput::bytes(data, size);
    // Header and body as libcurl hands them over: the header ends at the first empty line.
    const int end = input.indexOf("\r\n\r\n");
    const QByteArray header = end < 0 ? input : input.left(end + 4);
    const QByteArray body = end < 0 ? QByteArray() : input.mid(end + 4);
    ResponseDecoder::parseHeaders(header);
    const QString text = QString::fromUtf8(body);
    const QString name = ResponseDecoder::detectedCharset(header, text, body);
    if (QTextCodec *codec = QTextCodec::codecForName(name.toLatin1()))
        codec->toUnicode(body);
    return 0;
}
