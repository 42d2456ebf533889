#ifndef CVXXLSX_DOCUMENTREADER_H
#define CVXXLSX_DOCUMENTREADER_H

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QPair>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVector>

class QStringRef;
class QXmlStreamAttributes;
class QXmlStreamReader;

namespace CvxXlsx {

struct Cell;
class Document;
class Format;
struct SheetView;
class ZipReader;
class Worksheet;

// Reads an .xlsx package into a document: sheets, cells, merged ranges, rows and columns,
// defined names, properties and the cell formats of the style sheet.
class DocumentReader final
{
public:
    // False when the file is not a readable workbook; the document is then left half-filled and
    // the caller resets it.
    static bool read(Document &document, const QString &path);

private:
    struct Relationship
    {
        QString type;
        QString target;
        bool external = false;
    };
    using Relationships = QHash<QString, Relationship>;

    DocumentReader(Document &document, ZipReader &zip);
    bool run();
    Relationships readRelationships(const QString &part);
    bool readWorkbookPart(const QString &part);
    // The style sheet, element by element.
    struct StyleSheet;
    bool readStyles(const QString &part);
    void readIndexedColors(const QByteArray &data);
    void endStyleElement(StyleSheet &styles, const QStringRef &name);
    void readFontElement(Format &font, const QStringRef &name, const QXmlStreamAttributes &a);
    void readFillElement(Format &fill, const QStringRef &name, const QXmlStreamAttributes &a);
    static void readBorderStart(Format &border, const QXmlStreamAttributes &a);
    void readBorderElement(
        StyleSheet &styles, Format &border, const QStringRef &name, const QXmlStreamAttributes &a);
    void readCellFormatElement(StyleSheet &styles, const QStringRef &name, const QXmlStreamAttributes &a);
    bool readSharedStrings(const QString &part);
    // A sheet, element by element; the readers of elements with children take the XML reader
    // (the scanner or QXmlStreamReader), the others the element's attributes.
    struct SheetState;
    struct CellSource;
    bool readSheet(Worksheet *sheet, const QString &part);
    // The format id of a style index.
    quint32 formatOf(const QStringRef &style) const;
    template<typename Xml>
    void readCell(Xml &xml, SheetState &state);
    void setCellValue(Cell &cell, const CellSource &source);
    template<typename Xml>
    void readRow(Xml &xml, SheetState &state);
    template<typename Attributes>
    void readColumns(Worksheet *sheet, const Attributes &a);
    template<typename Attributes>
    static void readSheetView(SheetView &view, const Attributes &a);
    template<typename Attributes>
    void readHyperlink(const SheetState &state, const Attributes &a);
    void readTheme(const QString &part);
    // A colour element's rgb, theme or indexed colour (with its tint) as RGB; invalid for
    // automatic colours.
    QColor color(const QXmlStreamAttributes &attributes) const;
    // Pictures and charts of a sheet's drawing. Damage here never fails the load: what cannot be
    // read is reported as not kept.
    void readDrawing(Worksheet *sheet, const QString &part);
    struct Anchor;
    void readAnchorElement(QXmlStreamReader &xml, Anchor &anchor, const QString &where);
    void placeAnchor(
        Worksheet *sheet, const Relationships &relationships, const Anchor &anchor, const QString &where);
    // A picture's bytes (PNG, JPEG or BMP) and natural size; an empty size when it cannot be kept.
    const QPair<QByteArray, QSize> &readPicture(const Relationship &media);
    bool readChart(
        Worksheet *sheet, const QString &part, int row, int column, const QPoint &offset, const QSize &size);
    // Records something of the file that saving would not write.
    void notKept(const QString &what);
    void readCoreProperties(const QString &part);
    void readAppProperties(const QString &part);
    // Elements of part named in names (element name to property key) become document properties.
    void readNamedProperties(const QString &part, const QHash<QString, QString> &names);
    void readCustomProperties(const QString &part);

    Document &m_document;
    ZipReader &m_zip;
    QVector<QString> m_strings;
    QVector<quint32> m_styleFormats; // xf index to format id
    QVector<QRgb> m_themeColors; // in the order of the theme attribute of colour elements
    QVector<QRgb> m_indexedColors;
    QHash<QString, QPair<QByteArray, QSize>> m_pictures; // media part to its bytes and size
};

} // namespace CvxXlsx

#endif // CVXXLSX_DOCUMENTREADER_H
