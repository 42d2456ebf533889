#ifndef RESPONSEDECODER_H
#define RESPONSEDECODER_H

#include <QByteArray>
#include <QMap>
#include <QString>

// Turns a response into what scripts read: the header lines into a map, the body into text in the
// charset the caller names, or else the one the response declares.
class ResponseDecoder
{
public:
    // Every header line received, intermediate redirect responses included: a later line with the
    // same name replaces an earlier one, so the last response of a chain wins.
    static QMap<QString, QString> parseHeaders(const QByteArray &headerText);

    // The body up to its first NUL byte as text. An empty codecName means UTF-8, replaced by the
    // charset the response declares; a named codec is used as it is. knownCodec tells whether a
    // codec of that name exists (the text is empty when not).
    static QString decode(
        const QByteArray &body, const QByteArray &headerText, const QString &codecName, bool *knownCodec);

    // The charset a response names for its body ("" for none): the header's, else one the page
    // declares when the body is not UTF-8.
    static QString detectedCharset(
        const QByteArray &headerText, const QString &text, const QByteArray &bytes);

    // True for bytes holding at least one multi-byte sequence and nothing but well-formed ones.
    static bool isUtf8(const QByteArray &bytes);

private:
    // detectedCharset for bytes already known to be ASCII or not.
    static QString charsetOf(
        const QByteArray &headerText, const QString &text, const QByteArray &bytes, bool ascii);
};

#endif // RESPONSEDECODER_H
