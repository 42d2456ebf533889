#ifndef CVXXLSX_XMLSCANNER_H
#define CVXXLSX_XMLSCANNER_H

#include <QString>
#include <QStringRef>
#include <QVector>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>
#include <vector>

class QIODevice;
class QTextDecoder;

namespace CvxXlsx {

// A pull parser for the big parts of a package: worksheets and shared strings, where general
// XML reading spent most of a load. It answers the part of QXmlStreamReader's interface the part
// readers use, so one reading function serves both, and it checks what matters for a faithful
// load: tags nest and close, the document is complete, attributes are well formed and unique,
// entity and character references are known and valid, namespace prefixes are declared.
//
// It reads UTF-8 documents without a document type declaration, as every producer writes these
// parts; canRead() tells from the start of the data, and anything else goes to QXmlStreamReader.
// References it returns stay valid until the next readNext().
class XmlScanner final
{
    // A name in the buffer: the qualified name, and where its local part starts.
    struct Name
    {
        int start = 0;
        int size = 0;
        int localOffset = 0; // past the prefix and its colon; 0 without a prefix
    };

public:
    class Attributes;

    class Attribute final
    {
    public:
        QStringRef name() const;
        QStringRef qualifiedName() const;
        QStringRef namespaceUri() const;
        QStringRef value() const;

    private:
        friend class XmlScanner;
        const XmlScanner *m_scanner = nullptr;
        Name m_name;
        int m_valueStart = 0; // in the buffer, or in the unescaped values
        int m_valueSize = 0;
        bool m_unescaped = false;
        int m_namespace = -1; // index of the declaration, or NoNamespace or XmlPrefix
    };

    class Attributes final
    {
    public:
        // The value of the attribute of that qualified name, null when missing.
        QStringRef value(QLatin1String qualifiedName) const;
        const Attribute *begin() const { return m_scanner->m_attributes.data(); }
        const Attribute *end() const { return m_scanner->m_attributes.data() + m_scanner->m_attributeCount; }

    private:
        friend class XmlScanner;
        explicit Attributes(const XmlScanner *scanner)
            : m_scanner(scanner)
        {
        }
        const XmlScanner *m_scanner;
    };

    // Whether the scanner reads a document that starts with head (its first kilobytes).
    static bool canRead(const QByteArray &head);

    explicit XmlScanner(QIODevice *device);
    ~XmlScanner();
    XmlScanner(const XmlScanner &) = delete;
    XmlScanner &operator=(const XmlScanner &) = delete;

    QXmlStreamReader::TokenType readNext();
    QXmlStreamReader::TokenType tokenType() const { return m_type; }
    bool atEnd() const { return m_finished; }
    bool isStartElement() const { return m_type == QXmlStreamReader::StartElement; }
    bool isEndElement() const { return m_type == QXmlStreamReader::EndElement; }
    bool isCharacters() const { return m_type == QXmlStreamReader::Characters; }
    // The local name of the element, without its prefix.
    QStringRef name() const;
    QStringRef qualifiedName() const;
    Attributes attributes() const { return Attributes(this); }
    QStringRef text() const;
    bool readNextStartElement();
    void skipCurrentElement();
    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }

private:
    enum class Scan { Token, Skipped, NeedMore, Failed };
    // Results of the scans that return an index.
    enum : int { Incomplete = -1, Invalid = -2 };
    // What an attribute's m_namespace holds besides a declaration's index.
    enum : int { NoNamespace = -1, XmlPrefix = -2 };

    struct Declaration
    {
        QString prefix;
        QString uri;
        int depth;
    };

    // Reads on, dropping what lies before the current token; false at the end of the device.
    bool fill();
    Scan scanMarkup();
    Scan scanStartTag();
    Scan startElement(const Name &name, bool empty, int tagEnd);
    Scan scanEndTag();
    Scan scanText();
    void setText(int start, int end);
    // The text of the current text run, whether or not it is yet the current token.
    QStringRef currentText() const;
    void closeElement();
    // 1 when text stands at i, 0 when not, -1 when the buffer ends before that is known.
    int matchAt(int i, QLatin1String text) const;
    // The end of the name at i (described in *name), Incomplete or Invalid.
    int scanName(int i, Name *name) const;
    // The first index from i that is not white space; the buffer's end when all of it is.
    int skipSpaces(int i) const;
    QStringRef qualifiedName(const Name &name) const { return QStringRef(&m_data, name.start, name.size); }
    QStringRef localName(const Name &name) const
    {
        return QStringRef(&m_data, name.start + name.localOffset, name.size - name.localOffset);
    }
    QStringRef prefix(const Name &name) const
    {
        return QStringRef(&m_data, name.start, std::max(name.localOffset - 1, 0));
    }
    // Appends the character of the reference at i (just past '&', ending before end) to out and
    // returns the index past its ';', Incomplete, or Invalid with the error set.
    int scanReference(int i, int end, QString *out);
    int findNamespace(const QStringRef &prefix) const;
    Attribute &nextAttribute();
    Scan fail(const QString &message);

    QIODevice *m_device;
    std::unique_ptr<QTextDecoder> m_decoder;
    QByteArray m_bytes; // the raw bytes of the last read
    QString m_data; // decoded text from the start of the current token
    int m_pos = 0;
    bool m_deviceDone = false;

    QXmlStreamReader::TokenType m_type = QXmlStreamReader::NoToken;
    bool m_finished = false;
    QString m_error;

    Name m_name; // the current element's
    bool m_pendingEnd = false; // an empty-element tag gave its start; its end comes next

    int m_textStart = 0;
    int m_textSize = 0;
    bool m_textUnescaped = false;
    QString m_unescapedText;

    std::vector<Attribute> m_attributes; // reused; the first m_attributeCount are the current ones
    int m_attributeCount = 0;
    QString m_unescapedValues;

    QString m_openNames; // qualified names of the open elements, one after another
    QVector<int> m_openSizes;
    bool m_rootSeen = false;
    QVector<Declaration> m_declarations;
};

} // namespace CvxXlsx

#endif // CVXXLSX_XMLSCANNER_H
