/*
 * A pull parser for UTF-8 XML read from a QIODevice in chunks, handing out start elements, end
 * elements and character tokens the way QXmlStreamReader does, with namespace prefixes resolved.
 * readNext drives it: each scan starts at m_pos and either yields a token, skips markup such as
 * comments, or answers NeedMore when the buffer cuts the token off, in which case fill() drops the
 * consumed text, decodes more bytes and the token is scanned again from its start. Names, texts
 * and attribute values are offsets into m_data or into the unescaped buffers, so they hold only
 * until the next readNext. Open element names and the namespace declarations made on them are kept
 * as stacks that closeElement pops together. Every error goes through fail, which keeps the first
 * message and makes all later calls return Invalid.
 */
#include "spreadsheet/xlsx/xmlscanner.h"

#include <QIODevice>
#include <QTextCodec>
#include <QTextDecoder>

#include <algorithm>
#include <cstring>

namespace CvxXlsx {

namespace {

// Least number of bytes asked of the device per read; fill asks for more once the kept data is
// larger.
constexpr int ReadSize = 64 * 1024;
// A text run this long is handed out in pieces: callers read past a huge text in a small
// compressed part without holding it.
constexpr int LongText = 64 * 1024;
// Long enough for any reference XML defines, leading zeros included in reason.
constexpr int LongestReference = 32;

// The four white-space characters XML allows between markup.
inline bool isSpace(ushort c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// Names as namespaces allow them: the colon separates prefix and local name and is checked apart.
inline bool isNameStart(ushort c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

inline bool isNameChar(ushort c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// Characters XML allows nowhere: C0 controls other than tab, line feed and carriage return, and
// the two noncharacters at the end of the basic plane.
inline bool isForbidden(ushort c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c >= 0xFFFE;
}

// The URI bound to the reserved prefix xml, which needs no declaration.
const QString &xmlNamespace()
{
    static const QString uri = QStringLiteral("http://www.w3.org/XML/1998/namespace");
    return uri;
}

// First occurrence of what within [from, end), or null when it does not fit before end.
const char *findBytes(const char *from, const char *end, const char *what)
{
    const size_t size = std::strlen(what);
    for (const char *p = from; end - p >= qptrdiff(size); ++p) {
        if (std::memcmp(p, what, size) == 0)
            return p;
    }
    return nullptr;
}

} // namespace

// Both names slice the current tag by the offsets in m_name, so they stay valid only while the
// scanner holds that tag.
QStringRef XmlScanner::Attribute::name() const
{
    return m_scanner->localName(m_name);
}

QStringRef XmlScanner::Attribute::qualifiedName() const
{
    return m_scanner->qualifiedName(m_name);
}

// A non-negative index points into m_declarations, which keeps the entry until the element that
// declared it closes.
QStringRef XmlScanner::Attribute::namespaceUri() const
{
    if (m_namespace >= 0)
        return QStringRef(&m_scanner->m_declarations.at(m_namespace).uri);
    if (m_namespace == XmlPrefix)
        return QStringRef(&xmlNamespace());
    return QStringRef();
}

// Values that needed rewriting live in m_unescapedValues, the others are read straight from
// m_data.
QStringRef XmlScanner::Attribute::value() const
{
    return QStringRef(
        m_unescaped ? &m_scanner->m_unescapedValues : &m_scanner->m_data, m_valueStart, m_valueSize);
}

// First attribute whose qualified name matches; a null reference when none does, so absence can be
// told from an empty value.
QStringRef XmlScanner::Attributes::value(QLatin1String qualifiedName) const
{
    for (const Attribute &attribute : *this) {
        if (attribute.qualifiedName() == qualifiedName)
            return attribute.value();
    }
    return QStringRef();
}

// Decides from the first bytes whether the data looks like UTF-8 XML: an optional byte order mark,
// an optional declaration whose encoding, if named, is utf-8 in any case, then white space,
// comments and processing instructions up to a start tag. For example "<?xml version='1.0'
// encoding=\"UTF-8\"?><a/>" gives true, encoding="UTF-16" gives false.
bool XmlScanner::canRead(const QByteArray &head)
{
    const char *p = head.constData();
    const char *const end = p + head.size();
    const auto startsWith = [end](const char *at, const char *text) {
        const size_t size = std::strlen(text);
        return end - at >= qptrdiff(size) && std::memcmp(at, text, size) == 0;
    };
    if (startsWith(p, "\xEF\xBB\xBF"))
        p += 3;
    // White space must follow "<?xml", so a processing instruction such as "<?xml-stylesheet" is
    // not taken for the declaration.
    if (startsWith(p, "<?xml") && end - p > 5 && isSpace(uchar(p[5]))) {
        const char *close = findBytes(p, end, "?>");
        if (!close)
            return false;
        const QByteArray declaration(p, int(close - p));
        const int at = declaration.indexOf("encoding");
        if (at >= 0) {
            int i = at + 8;
            while (i < declaration.size() && isSpace(uchar(declaration.at(i))))
                ++i;
            if (i >= declaration.size() || declaration.at(i) != '=')
                return false;
            ++i;
            while (i < declaration.size() && isSpace(uchar(declaration.at(i))))
                ++i;
            if (i >= declaration.size() || (declaration.at(i) != '"' && declaration.at(i) != '\''))
                return false;
            // The value must end with the same kind of quote it began with.
            const int closing = declaration.indexOf(declaration.at(i), i + 1);
            if (closing < 0 || declaration.mid(i + 1, closing - i - 1).toLower() != "utf-8")
                return false;
        }
        p = close + 2;
    }
    // The rest of the prolog up to the root element; a document type declaration is not read here.
    while (p < end) {
        if (isSpace(uchar(*p))) {
            ++p;
        } else if (startsWith(p, "<!--")) {
            const char *close = findBytes(p + 4, end, "-->");
            if (!close)
                return false;
            p = close + 3;
        } else if (startsWith(p, "<?")) {
            const char *close = findBytes(p + 2, end, "?>");
            if (!close)
                return false;
            p = close + 2;
        } else {
            // The first other byte decides: only '<' followed by a name start opens the root;
            // "<!DOCTYPE" or text gives false.
            return *p == '<' && end - p > 1 && isNameStart(uchar(p[1]));
        }
    }
    // The head ended inside the prolog before any root element.
    return false;
}

// MIB 106 is UTF-8; one decoder is kept for all reads so a multi-byte sequence split between two
// reads is decoded whole.
XmlScanner::XmlScanner(QIODevice *device)
    : m_device(device)
    , m_decoder(QTextCodec::codecForMib(106)->makeDecoder())
{
}

XmlScanner::~XmlScanner() = default;

// Returns false at the end of the device or on bytes that are not UTF-8; once m_deviceDone is set
// the device is never read again.
bool XmlScanner::fill()
{
    if (m_deviceDone)
        return false;
    // What lies before the current token is read; the token itself is scanned again, so a read as
    // large as what is kept keeps a long token's rescans linear in its length.
    m_data.remove(0, m_pos);
    m_pos = 0;
    // When a token keeps needing more, each read is at least as large as what is kept, so the
    // buffer doubles: a 200 KiB token held leads to a 200 KiB read, not a 64 KiB one.
    const int want = std::max(ReadSize, m_data.size());
    m_bytes.resize(want);
    const qint64 got = m_device->read(m_bytes.data(), want);
    if (got <= 0) {
        m_deviceDone = true;
        return false;
    }
    // The decoder keeps an incomplete trailing sequence and finishes it with the next read.
    m_data += m_decoder->toUnicode(m_bytes.constData(), int(got));
    // Bytes that are not UTF-8 are refused, as Qt's reader does, rather than read as replacement
    // characters whose number would depend on where the reads cut the data.
    if (m_decoder->hasFailure()) {
        m_deviceDone = true;
        fail(QStringLiteral("Encountered incorrectly encoded content."));
        return false;
    }
    return true;
}

// After a failure or the end of the document every call returns Invalid; comments, processing
// instructions and white space outside the root never reach the caller.
QXmlStreamReader::TokenType XmlScanner::readNext()
{
    if (m_finished) {
        m_type = QXmlStreamReader::Invalid;
        return m_type;
    }
    // Attributes belong to the start tag just read, so every other token reports none.
    m_attributeCount = 0;
    if (m_pendingEnd) {
        // The end of an empty-element tag keeps the start's name.
        m_pendingEnd = false;
        closeElement();
        m_type = QXmlStreamReader::EndElement;
        return m_type;
    }
    for (;;) {
        // Only once the device has nothing more does the document end, and only well when the root
        // was seen and is closed again.
        if (m_pos >= m_data.size()) {
            if (fill())
                continue;
            // fill failed on bad encoding and has already set the Invalid token.
            if (m_finished)
                return m_type;
            if (m_rootSeen && m_openSizes.isEmpty()) {
                m_finished = true;
                m_type = QXmlStreamReader::EndDocument;
                return m_type;
            }
            fail(QStringLiteral("Premature end of document."));
            return m_type;
        }
        const Scan scan = m_data.at(m_pos) == QLatin1Char('<') ? scanMarkup() : scanText();
        switch (scan) {
        case Scan::Token:
        case Scan::Failed:
            return m_type;
        case Scan::Skipped:
            break;
        case Scan::NeedMore:
            // At the end of the data text may end, markup may not.
            if (!fill() && (m_finished || m_data.at(m_pos) == QLatin1Char('<'))) {
                fail(QStringLiteral("Premature end of document."));
                return m_type;
            }
            break;
        }
    }
}

// Only element tokens carry a name; localName leaves the prefix out.
QStringRef XmlScanner::name() const
{
    if (m_type != QXmlStreamReader::StartElement && m_type != QXmlStreamReader::EndElement)
        return QStringRef();
    return localName(m_name);
}

QStringRef XmlScanner::qualifiedName() const
{
    if (m_type != QXmlStreamReader::StartElement && m_type != QXmlStreamReader::EndElement)
        return QStringRef();
    return qualifiedName(m_name);
}

QStringRef XmlScanner::text() const
{
    return m_type == QXmlStreamReader::Characters ? currentText() : QStringRef();
}

// Shared by text() and by scanText's white-space check outside the root.
QStringRef XmlScanner::currentText() const
{
    return m_textUnescaped ? QStringRef(&m_unescapedText) : QStringRef(&m_data, m_textStart, m_textSize);
}

// Moves to the next child start element; false at the end of the current element, at the end of
// the document or on error.
bool XmlScanner::readNextStartElement()
{
    while (readNext() != QXmlStreamReader::Invalid) {
        if (isEndElement())
            return false;
        if (isStartElement())
            return true;
    }
    return false;
}

// Expects the current token to be a start element and reads through its matching end, counting
// nested elements; for an empty-element tag the pending end comes next and ends the loop at once.
void XmlScanner::skipCurrentElement()
{
    int depth = 1;
    while (depth && readNext() != QXmlStreamReader::Invalid) {
        if (isEndElement())
            --depth;
        else if (isStartElement())
            ++depth;
    }
}

// 1 when text stands at i, 0 on the first differing character, -1 when the data ends before that
// is known: "<!-" at the end of the buffer against "<!--" gives -1.
int XmlScanner::matchAt(int i, QLatin1String text) const
{
    const int end = m_data.size();
    for (int k = 0; k < text.size(); ++k) {
        if (i + k >= end)
            return -1;
        if (m_data.at(i + k) != QLatin1Char(text.at(k)))
            return 0;
    }
    return 1;
}

XmlScanner::Scan XmlScanner::scanMarkup()
{
    const int i = m_pos;
    // Two characters are needed to tell which kind of markup starts here.
    if (i + 1 >= m_data.size())
        return Scan::NeedMore;
    const QChar next = m_data.at(i + 1);
    if (next == QLatin1Char('/'))
        return scanEndTag();
    if (next == QLatin1Char('?')) {
        // Processing instructions, the XML declaration among them, mean nothing to the readers.
        const int close = m_data.indexOf(QLatin1String("?>"), i + 2);
        // An unclosed instruction waits for more data and is searched again from its start.
        if (close < 0)
            return Scan::NeedMore;
        m_pos = close + 2;
        return Scan::Skipped;
    }
    if (next != QLatin1Char('!'))
        return scanStartTag();
    const int comment = matchAt(i, QLatin1String("<!--"));
    if (comment > 0) {
        const int close = m_data.indexOf(QLatin1String("-->"), i + 4);
        if (close < 0)
            return Scan::NeedMore;
        m_pos = close + 3;
        return Scan::Skipped;
    }
    const int section = matchAt(i, QLatin1String("<![CDATA["));
    if (section > 0) {
        // Character data may stand only inside the root element.
        if (m_openSizes.isEmpty())
            return fail(QStringLiteral("CDATA section outside the root element."));
        const int close = m_data.indexOf(QLatin1String("]]>"), i + 9);
        if (close < 0)
            return Scan::NeedMore;
        // References are not resolved in a CDATA section; only line ends are rewritten.
        setText(i + 9, close);
        m_pos = close + 3;
        m_type = QXmlStreamReader::Characters;
        return Scan::Token;
    }
    // A prefix of "<!--" or "<![CDATA[" was cut by the buffer end, so the markup cannot be told
    // yet.
    if (comment < 0 || section < 0)
        return Scan::NeedMore;
    return fail(QStringLiteral("Unexpected markup."));
}

// Sets the current text to [start, end); without a carriage return it is a slice of m_data,
// otherwise a copy in which "\r\n" and a lone '\r' each become '\n', so "a\r\nb\rc" reads
// "a\nb\nc".
void XmlScanner::setText(int start, int end)
{
    // Line ends read as one line feed, as XML wants them.
    const int carriageReturn = m_data.indexOf(QLatin1Char('\r'), start);
    if (carriageReturn < 0 || carriageReturn >= end) {
        m_textUnescaped = false;
        m_textStart = start;
        m_textSize = end - start;
        return;
    }
    m_textUnescaped = true;
    m_unescapedText.resize(0);
    const QChar *d = m_data.constData();
    for (int i = start; i < end; ++i) {
        if (d[i] == QLatin1Char('\r')) {
            m_unescapedText += QLatin1Char('\n');
            if (i + 1 < end && d[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            m_unescapedText += d[i];
        }
    }
}

// A fast loop first runs over characters that need no work; if it stops at '<' the text is a plain
// slice of m_data, otherwise it is rebuilt into m_unescapedText from where the loop stopped.
XmlScanner::Scan XmlScanner::scanText()
{
    const QChar *d = m_data.constData();
    const int end = m_data.size();
    int i = m_pos;
    while (i < end) {
        const ushort c = d[i].unicode();
        // One comparison passes most characters: above ']' only the two noncharacters stop, at or
        // below it '<', '&', ']' and every control but line feed and tab, carriage return
        // included.
        if (c > ']') {
            if (c >= 0xFFFE)
                break;
        } else if (c == '<' || c == '&' || c == ']' || (c < 0x20 && c != '\n' && c != '\t')) {
            break;
        }
        ++i;
    }
    m_textUnescaped = false;
    if (i < end && d[i] != QLatin1Char('<')) {
        // References, line ends or what may be a "]]>": the text is rebuilt. A reference, a line end
        // or a "]]>" cut by the end of the buffer waits for the next read.
        m_textUnescaped = true;
        m_unescapedText.resize(0);
        m_unescapedText.append(d + m_pos, i - m_pos);
        while (i < end) {
            const ushort c = d[i].unicode();
            if (c == '<')
                break;
            if (c == '&') {
                const int next = scanReference(i + 1, end, &m_unescapedText);
                if (next == Invalid)
                    return Scan::Failed;
                // An incomplete reference ends the piece before the '&', so it is scanned again
                // after the next read.
                if (next == Incomplete)
                    break;
                i = next;
            } else if (c == '\r') {
                // A carriage return at the buffer end waits, since a following line feed would
                // merge with it.
                if (i + 1 >= end && !m_deviceDone)
                    break;
                m_unescapedText += QLatin1Char('\n');
                i += i + 1 < end && d[i + 1] == QLatin1Char('\n') ? 2 : 1;
            } else if (isForbidden(c)) {
                return fail(QStringLiteral("Invalid XML character."));
            } else if (c == ']') {
                // A ']' needs two more characters to rule out "]]>".
                if (i + 2 >= end && !m_deviceDone)
                    break;
                if (i + 2 < end && d[i + 1] == QLatin1Char(']') && d[i + 2] == QLatin1Char('>'))
                    return fail(QStringLiteral("Sequence ']]>' not allowed in content."));
                m_unescapedText += d[i];
                ++i;
            } else {
                m_unescapedText += d[i];
                ++i;
            }
        }
    }
    // Text is complete only when it stops at a '<'.
    const bool complete = i < end && d[i] == QLatin1Char('<');
    if (!complete) {
        if (m_deviceDone && i < end)
            return fail(QStringLiteral("Premature end of document."));
        // Until the device is done, unfinished text waits for more data unless it has reached
        // LongText characters; then the part scanned so far is handed out and the rest follows as
        // further Characters tokens.
        if (!m_deviceDone && i - m_pos < LongText)
            return Scan::NeedMore;
    }
    m_textStart = m_pos;
    m_textSize = i - m_pos;
    m_pos = i;
    // At the end of the device, trailing text lands here too and must be white space outside the
    // root.
    if (m_openSizes.isEmpty()) {
        // Outside the root element only white space may stand.
        for (const QChar c : currentText()) {
            if (!isSpace(c.unicode()))
                return fail(m_rootSeen ? QStringLiteral("Extra content at end of document.")
                                       : QStringLiteral("Start tag expected."));
        }
        return Scan::Skipped;
    }
    m_type = QXmlStreamReader::Characters;
    return Scan::Token;
}

// Resolves the reference whose name starts at i, just after '&', appending its characters to out
// and returning the index after ';'. Incomplete means end cut the name before a ';' within
// LongestReference characters; Invalid means fail was called. "&#x41;" appends 'A'.
int XmlScanner::scanReference(int i, int end, QString *out)
{
    const QChar *d = m_data.constData();
    int j = i;
    while (j < end && d[j] != QLatin1Char(';') && j - i < LongestReference)
        ++j;
    if (j >= end && j - i < LongestReference)
        return m_deviceDone && end == m_data.size()
            ? (fail(QStringLiteral("Premature end of document.")), Invalid)
            : Incomplete;
    if (j >= end || d[j] != QLatin1Char(';')) {
        fail(QStringLiteral("Invalid entity or character reference."));
        return Invalid;
    }
    const QStringRef name(&m_data, i, j - i);
    if (name.startsWith(QLatin1Char('#'))) {
        const bool hex = name.startsWith(QLatin1String("#x"));
        uint code = 0;
        bool ok = name.size() > (hex ? 2 : 1);
        for (int k = hex ? 2 : 1; ok && k < name.size(); ++k) {
            const ushort c = name.at(k).unicode();
            const int digit = c >= '0' && c <= '9' ? c - '0'
                : hex && c >= 'a' && c <= 'f'      ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F'      ? c - 'A' + 10
                                                   : -1;
            code = code * (hex ? 16 : 10) + uint(digit);
            // The bound is checked after every digit, so the code never exceeds 0x10FFFF times 16
            // plus 15 and cannot overflow.
            ok = digit >= 0 && code <= 0x10FFFF;
        }
        // Only characters XML allows may be referenced; surrogate halves and the last two code
        // points of the basic plane are refused.
        ok = ok
            && (code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
                || (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000);
        if (!ok) {
            fail(QStringLiteral("Invalid character reference."));
            return Invalid;
        }
        // A code point above the basic plane takes a surrogate pair.
        if (QChar::requiresSurrogates(code)) {
            *out += QChar(QChar::highSurrogate(code));
            *out += QChar(QChar::lowSurrogate(code));
        } else {
            *out += QChar(code);
        }
    } else if (name == QLatin1String("lt")) {
        *out += QLatin1Char('<');
    } else if (name == QLatin1String("gt")) {
        *out += QLatin1Char('>');
    } else if (name == QLatin1String("amp")) {
        *out += QLatin1Char('&');
    } else if (name == QLatin1String("quot")) {
        *out += QLatin1Char('"');
    } else if (name == QLatin1String("apos")) {
        *out += QLatin1Char('\'');
    } else {
        fail(QStringLiteral("Entity '%1' not declared.").arg(name));
        return Invalid;
    }
    return j + 1;
}

// Scans a name at i into name, returning the index just after it, Incomplete when the data ends
// before the name is known to end, Invalid otherwise. localOffset is the colon's distance plus
// one, or 0 without a prefix: "w:t>" gives size 3 and localOffset 2.
int XmlScanner::scanName(int i, Name *name) const
{
    const QChar *d = m_data.constData();
    const int end = m_data.size();
    if (i >= end)
        return Incomplete;
    if (!isNameStart(d[i].unicode()))
        return Invalid;
    int colon = -1;
    int j = i + 1;
    while (j < end && isNameChar(d[j].unicode())) {
        if (d[j] == QLatin1Char(':')) {
            if (colon >= 0)
                return Invalid;
            colon = j;
        }
        ++j;
    }
    // The name could go on in data not read yet.
    if (j >= end)
        return Incomplete;
    // A colon must be followed by a name start; a leading colon cannot occur since ':' is no name
    // start.
    if (colon == j - 1 || (colon >= 0 && !isNameStart(d[colon + 1].unicode())))
        return Invalid;
    *name = {i, j - i, colon < 0 ? 0 : colon - i + 1};
    return j;
}

// Searches from the newest declaration, so a prefix bound again in an inner element hides the
// outer binding.
int XmlScanner::findNamespace(const QStringRef &prefix) const
{
    if (prefix == QLatin1String("xml"))
        return XmlPrefix;
    for (int k = m_declarations.size() - 1; k >= 0; --k) {
        if (m_declarations.at(k).prefix == prefix)
            return k;
    }
    return NoNamespace;
}

// Slots are reused from tag to tag and the vector grows only when a tag has more attributes than
// any before; each slot is reset first.
XmlScanner::Attribute &XmlScanner::nextAttribute()
{
    if (size_t(m_attributeCount) == m_attributes.size())
        m_attributes.emplace_back();
    Attribute &attribute = m_attributes[m_attributeCount++];
    attribute = Attribute();
    attribute.m_scanner = this;
    return attribute;
}

inline int XmlScanner::skipSpaces(int i) const
{
    const QChar *d = m_data.constData();
    const int end = m_data.size();
    while (i < end && isSpace(d[i].unicode()))
        ++i;
    return i;
}

// Scans the tag starting at m_pos; since the attribute count and m_unescapedValues are reset at
// each attempt and m_pos moves only in startElement, a NeedMore leaves nothing behind and the tag
// is scanned again whole.
XmlScanner::Scan XmlScanner::scanStartTag()
{
    if (m_rootSeen && m_openSizes.isEmpty())
        return fail(QStringLiteral("Extra content at end of document."));
    const QChar *d = m_data.constData();
    const int end = m_data.size();
    Name element;
    const int nameEnd = scanName(m_pos + 1, &element);
    if (nameEnd == Incomplete)
        return Scan::NeedMore;
    if (nameEnd == Invalid)
        return fail(QStringLiteral("Invalid element name."));
    m_attributeCount = 0;
    m_unescapedValues.resize(0);
    bool empty = false;
    int i = nameEnd;
    for (;;) {
        int j = skipSpaces(i);
        if (j >= end)
            return Scan::NeedMore;
        if (d[j] == QLatin1Char('>')) {
            i = j + 1;
            break;
        }
        if (d[j] == QLatin1Char('/')) {
            if (j + 1 >= end)
                return Scan::NeedMore;
            if (d[j + 1] != QLatin1Char('>'))
                return fail(QStringLiteral("Expected '>'."));
            i = j + 2;
            empty = true;
            break;
        }
        // Attributes must be separated from the name and from each other by white space: j equal
        // to i means none was skipped.
        if (j == i)
            return fail(QStringLiteral("Expected white space before an attribute."));
        Name name;
        j = scanName(j, &name);
        if (j == Incomplete)
            return Scan::NeedMore;
        if (j == Invalid)
            return fail(QStringLiteral("Invalid attribute name."));
        j = skipSpaces(j);
        if (j >= end)
            return Scan::NeedMore;
        if (d[j] != QLatin1Char('='))
            return fail(QStringLiteral("Expected '=' after an attribute name."));
        j = skipSpaces(j + 1);
        if (j >= end)
            return Scan::NeedMore;
        const QChar quote = d[j];
        if (quote != QLatin1Char('"') && quote != QLatin1Char('\''))
            return fail(QStringLiteral("Expected a quoted attribute value."));
        const int valueStart = ++j;
        bool plain = true;
        while (j < end && d[j] != quote) {
            const ushort c = d[j].unicode();
            if (c == '<')
                return fail(QStringLiteral("'<' in an attribute value."));
            // Values with references or white space other than spaces must be rewritten; all
            // others stay slices of m_data.
            if (c == '&' || c == '\t' || c == '\n' || c == '\r')
                plain = false;
            else if (isForbidden(c))
                return fail(QStringLiteral("Invalid XML character."));
            ++j;
        }
        // The closing quote lies in data not read yet.
        if (j >= end)
            return Scan::NeedMore;
        Attribute &attribute = nextAttribute();
        attribute.m_name = name;
        attribute.m_valueStart = valueStart;
        attribute.m_valueSize = j - valueStart;
        if (!plain) {
            // White space reads as spaces, line ends first made one character, references resolved.
            attribute.m_unescaped = true;
            attribute.m_valueStart = m_unescapedValues.size();
            // For example a&amp; followed by "\r\n" and b reads "a& b".
            for (int k = valueStart; k < j;) {
                const ushort c = d[k].unicode();
                if (c == '&') {
                    k = scanReference(k + 1, j, &m_unescapedValues);
                    // Invalid has already called fail; Incomplete here means no ';' came before
                    // the closing quote, since end is the quote's index.
                    if (k < 0)
                        return k == Invalid ? Scan::Failed : fail(QStringLiteral("Invalid reference."));
                } else if (c == '\r') {
                    m_unescapedValues += QLatin1Char(' ');
                    k += k + 1 < j && d[k + 1] == QLatin1Char('\n') ? 2 : 1;
                } else {
                    m_unescapedValues += c == '\t' || c == '\n' ? QChar(QLatin1Char(' ')) : d[k];
                    ++k;
                }
            }
            attribute.m_valueSize = m_unescapedValues.size() - attribute.m_valueStart;
        }
        i = j + 1;
    }
    return startElement(element, empty, i);
}

// Drops xmlns attributes, records each prefixed declaration at the depth of the element being
// opened so it already applies to this tag's own name and attributes, then checks that every
// prefix is declared and that no qualified name repeats. The default namespace declaration is not
// recorded, so unprefixed names get no namespace.
XmlScanner::Scan XmlScanner::startElement(const Name &name, bool empty, int tagEnd)
{
    // Namespace declarations are the scanner's, not attributes.
    const int depth = m_openSizes.size() + 1;
    int kept = 0;
    for (int k = 0; k < m_attributeCount; ++k) {
        const Attribute &attribute = m_attributes.at(k);
        const QStringRef qualified = attribute.qualifiedName();
        if (qualified == QLatin1String("xmlns"))
            continue;
        if (attribute.m_name.localOffset && prefix(attribute.m_name) == QLatin1String("xmlns")) {
            m_declarations.append({attribute.name().toString(), attribute.value().toString(), depth});
            continue;
        }
        m_attributes[kept++] = attribute;
    }
    m_attributeCount = kept;
    if (name.localOffset && findNamespace(prefix(name)) == NoNamespace)
        return fail(QStringLiteral("Namespace prefix %1 not declared.").arg(prefix(name)));
    for (int k = 0; k < m_attributeCount; ++k) {
        Attribute &attribute = m_attributes[k];
        if (attribute.m_name.localOffset) {
            attribute.m_namespace = findNamespace(prefix(attribute.m_name));
            if (attribute.m_namespace == NoNamespace)
                return fail(
                    QStringLiteral("Namespace prefix %1 not declared.").arg(prefix(attribute.m_name)));
        }
        // Each attribute is compared with those before it, so the check grows with the square of
        // the attribute count.
        for (int other = 0; other < k; ++other) {
            if (m_attributes.at(other).qualifiedName() == attribute.qualifiedName())
                return fail(QStringLiteral("Attribute '%1' redefined.").arg(attribute.qualifiedName()));
        }
    }
    m_rootSeen = true;
    m_name = name;
    // The name is copied because fill may drop the start tag from m_data before the end tag
    // arrives.
    m_openNames.append(m_data.constData() + name.start, name.size);
    m_openSizes.append(name.size);
    // For an empty-element tag, readNext reports the end element next without scanning.
    m_pendingEnd = empty;
    m_pos = tagEnd;
    m_type = QXmlStreamReader::StartElement;
    return Scan::Token;
}

// The end tag must match the top of the stack, compared by size first and then by text.
XmlScanner::Scan XmlScanner::scanEndTag()
{
    Name name;
    const int nameEnd = scanName(m_pos + 2, &name);
    if (nameEnd == Incomplete)
        return Scan::NeedMore;
    if (nameEnd == Invalid)
        return fail(QStringLiteral("Invalid element name."));
    const int close = skipSpaces(nameEnd);
    if (close >= m_data.size())
        return Scan::NeedMore;
    if (m_data.at(close) != QLatin1Char('>'))
        return fail(QStringLiteral("Expected '>'."));
    // The open names are kept end to end in m_openNames, so the innermost name is its last
    // name.size characters.
    if (m_openSizes.isEmpty() || m_openSizes.last() != name.size
        || QStringRef(&m_openNames, m_openNames.size() - name.size, name.size) != qualifiedName(name))
        return fail(QStringLiteral("Opening and ending tag mismatch."));
    m_name = name;
    m_pos = close + 1;
    closeElement();
    m_type = QXmlStreamReader::EndElement;
    return Scan::Token;
}

// Declarations are removed by the depth at which startElement stored them, computed before the
// name is popped.
void XmlScanner::closeElement()
{
    const int depth = m_openSizes.size();
    while (!m_declarations.isEmpty() && m_declarations.last().depth == depth)
        m_declarations.removeLast();
    m_openNames.chop(m_openSizes.last());
    m_openSizes.removeLast();
}

// Only the first message is kept; returning Failed lets the scanners write return fail(...).
XmlScanner::Scan XmlScanner::fail(const QString &message)
{
    if (m_error.isEmpty())
        m_error = message;
    m_finished = true;
    m_type = QXmlStreamReader::Invalid;
    return Scan::Failed;
}

} // namespace CvxXlsx
