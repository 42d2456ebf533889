/*
 * Loads an .xlsx package into a Document: the package relationships lead to the workbook part,
 * whose own relationships give the theme, styles, shared strings and sheets, read in that order
 * because each step needs what the one before collected (theme colours for styles, format ids and
 * strings for cells). Sheets go through readLargePart, with row and cell elements moving a
 * SheetState that carries the running cell position. Each sheet's drawing is read once the sheet's
 * widths and heights are known, and its anchors become images and charts. Whatever the model
 * cannot keep is recorded with notKept instead of failing the load. Document properties come last
 * and never make it fail.
 */
#include "spreadsheet/xlsx/documentreader.h"

#include "spreadsheet/xlsx/chart.h"
#include "spreadsheet/xlsx/document.h"
#include "spreadsheet/xlsx/format.h"
#include "spreadsheet/xlsx/workbook.h"
#include "spreadsheet/xlsx/worksheet.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QXmlStreamReader>

#include <cmath>
#include <functional>

#include "spreadsheet/xlsx/xmlscanner.h"
#include "spreadsheet/xlsx/zipreader.h"

namespace CvxXlsx {

namespace {

// readFillElement casts a name's index in this list straight to Format::FillPattern, so the order
// here is the enum's order; an unknown name gives -1, which becomes 0.
const QStringList patternNames = {QStringLiteral("none"), QStringLiteral("solid"),
    QStringLiteral("mediumGray"), QStringLiteral("darkGray"), QStringLiteral("lightGray"),
    QStringLiteral("darkHorizontal"), QStringLiteral("darkVertical"), QStringLiteral("darkDown"),
    QStringLiteral("darkUp"), QStringLiteral("darkGrid"), QStringLiteral("darkTrellis"),
    QStringLiteral("lightHorizontal"), QStringLiteral("lightVertical"), QStringLiteral("lightDown"),
    QStringLiteral("lightUp"), QStringLiteral("lightTrellis"), QStringLiteral("gray125"),
    QStringLiteral("gray0625"), QStringLiteral("lightGrid")};
// Cast by index to Format::BorderStyle; readBorderElement sets only indexes above 0, so "none" and
// unknown names set nothing.
const QStringList borderNames
    = {QStringLiteral("none"), QStringLiteral("thin"), QStringLiteral("medium"), QStringLiteral("dashed"),
        QStringLiteral("dotted"), QStringLiteral("thick"), QStringLiteral("double"), QStringLiteral("hair"),
        QStringLiteral("mediumDashed"), QStringLiteral("dashDot"), QStringLiteral("mediumDashDot"),
        QStringLiteral("dashDotDot"), QStringLiteral("mediumDashDotDot"), QStringLiteral("slantDashDot")};
// Cast by index to Format::HorizontalAlignment; "general", index 0, is never set.
const QStringList horizontalNames = {QStringLiteral("general"), QStringLiteral("left"),
    QStringLiteral("center"), QStringLiteral("right"), QStringLiteral("fill"), QStringLiteral("justify"),
    QStringLiteral("centerContinuous"), QStringLiteral("distributed")};
// Cast by index to Format::VerticalAlignment; "top" is index 0 and is still set, since
// readCellFormatElement accepts any index from 0.
const QStringList verticalNames = {QStringLiteral("top"), QStringLiteral("center"), QStringLiteral("bottom"),
    QStringLiteral("justify"), QStringLiteral("distributed")};
// A u element without val means single (index 1); an unknown name falls back to none.
const QStringList underlineNames = {QStringLiteral("none"), QStringLiteral("single"),
    QStringLiteral("double"), QStringLiteral("singleAccounting"), QStringLiteral("doubleAccounting")};

// An absent or empty attribute gives fallback, which is how attributes whose file default is true
// (b with no val, showGridLines) are read; any other value but "1" or "true", "0" included, is
// false.
bool isTrue(const QStringRef &value, bool fallback = false)
{
    if (value.isEmpty())
        return fallback;
    return value == QLatin1String("1") || value == QLatin1String("true");
}

// The rgb attribute of a colour element; DocumentReader::color knows the other kinds.
QColor readColor(const QXmlStreamAttributes &attributes)
{
    const QStringRef rgb = attributes.value(QLatin1String("rgb"));
    // Eight hex digits lose their first pair, so "FFFF0000" gives #FF0000; six are taken as they
    // are; any other length, or no rgb at all, gives an invalid colour, and color() then tries
    // theme and indexed.
    if (rgb.size() == 8)
        return QColor(QLatin1Char('#') + rgb.mid(2).toString());
    if (rgb.size() == 6)
        return QColor(QLatin1Char('#') + rgb.toString());
    return QColor();
}

// Excel's built-in palette of indexed colours, replaced by a style sheet's indexedColors.
const QVector<QRgb> defaultIndexedColors = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
    0xFF00FF, 0x00FFFF, 0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366,
    0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF,
    0x800080, 0x800000, 0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC,
    0xCC99FF, 0xFFCC99, 0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Office's Office 2007 theme colours, for workbooks without a theme part (same order as m_themeColors).
const QVector<QRgb> defaultThemeColors = {0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D,
    0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080};

// A tint lightens (positive) or darkens (negative) a colour by moving its lightness.
QColor tinted(const QColor &color, double tint)
{
    // A tint of zero, below -1 or above 1, and an invalid colour, all come back unchanged.
    if (!color.isValid() || tint == 0 || tint < -1 || tint > 1)
        return color;
    const QColor hsl = color.toHsl();
    double lightness = hsl.lightnessF();
    // Example: lightness 0.5 with tint 0.4 gives 0.5 * 0.6 + 0.4 = 0.7; with tint -0.25 it gives
    // 0.5 * 0.75 = 0.375.
    lightness = tint < 0 ? lightness * (1 + tint) : lightness * (1 - tint) + tint;
    // Files hold eight bits a channel; so does what scripts read back.
    return QColor(QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), qBound(0.0, lightness, 1.0)).rgb());
}

// Drawing coordinates are in English metric units, 9525 to a pixel.
int emuToPixels(qint64 emu)
{
    // Adding 4762, about half of 9525, rounds to the nearest pixel: 14288 gives 19050 / 9525 = 2.
    // Negative values give 0, and the cap of 2^24 keeps the result inside an int.
    return int(qBound<qint64>(0, (emu + 4762) / 9525, 1 << 24));
}

template<typename Attributes>
QString relationshipId(const Attributes &attributes)
{
    // Matches the local name id in any namespace ending in "relationships", so the prefix a file
    // uses does not matter; with no such attribute the id is an empty string.
    for (const auto &attribute : attributes) {
        if (attribute.name() == QLatin1String("id")
            && attribute.namespaceUri().endsWith(QLatin1String("relationships")))
            return attribute.value().toString();
    }
    return QString();
}

// "B12" to row 12, column 2 without the cost of a regular expression per cell.
bool parseCell(const QStringRef &text, int *row, int *column)
{
    int c = 0;
    int r = 0;
    int i = 0;
    const int size = text.size();
    // Letters build a base-26 column with A as 1: "B12" gives column 2, "AA1" gives 27. "$" is
    // passed over, so "$C$3" reads as row 3, column 3.
    while (i < size) {
        const ushort ch = text.at(i).unicode();
        if (ch >= 'A' && ch <= 'Z')
            c = c * 26 + (ch - 'A' + 1);
        else if (ch >= 'a' && ch <= 'z')
            c = c * 26 + (ch - 'a' + 1);
        else if (ch != '$')
            break;
        // Checked per letter: a long run of letters must not overflow the number.
        if (c > MaxColumns)
            return false;
        ++i;
    }
    // After the letters only digits and "$" may follow: "B1C" is rejected. Row and column are
    // written only on success, so the caller's running position is left alone otherwise.
    while (i < size) {
        const ushort ch = text.at(i).unicode();
        if (ch >= '0' && ch <= '9')
            r = r * 10 + (ch - '0');
        else if (ch != '$')
            return false;
        if (r > MaxRows)
            return false;
        ++i;
    }
    // isValidCell judges what is left, such as column 0 from "12" or row 0 from "B".
    if (!Worksheet::isValidCell(r, c))
        return false;
    *row = r;
    *column = c;
    return true;
}

// The text of the current element and its descendants, keeping at most limit characters: the
// rest is read past, never held, so a huge text in a small compressed file costs no memory.
template<typename Xml>
QString readTextCapped(Xml &xml, int limit = Worksheet::MaxStringLength)
{
    QString text;
    // Called with the reader on the element's start tag, so depth starts at 1 and the loop ends on
    // the matching end tag, where readElementText would also leave it.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            // Once limit characters are held, later text is still read past but dropped; a limit
            // of 0 or less keeps nothing.
            if (text.size() < limit)
                text += xml.text().left(limit - text.size());
            break;
        default:
            break;
        }
    }
    return text;
}

// The text of an element and its descendants' t elements (shared and inline strings), leaving
// out phonetic runs; no longer than a cell can hold.
template<typename Xml>
QString readStringItem(Xml &xml)
{
    QString text;
    // Shared strings end at "si", inline ones at "is"; named without a copy per string.
    const QLatin1String known = xml.name() == QLatin1String("si") ? QLatin1String("si")
        : xml.name() == QLatin1String("is")                       ? QLatin1String("is")
                                                                  : QLatin1String();
    // For an element other than si or is, its name is copied once, and the loop ends at the end
    // tag of that name.
    const QString other = known.size() ? QString() : xml.name().toString();
    // Depth of open rPh runs: t elements inside them hold phonetic readings and are left out.
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && !phonetic)
                text += readTextCapped(xml, Worksheet::MaxStringLength - text.size());
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (known.size() ? xml.name() == known : xml.name() == other)
                break;
        }
    }
    return text;
}

// Reads a large part (a sheet, the shared strings) with the scanner when it can, else with
// QXmlStreamReader; read is called with either and returns whether it read the part.
template<typename Read>
bool readLargePart(QIODevice *device, Read read)
{
    // peek does not consume, so whichever reader is chosen starts at the beginning of the part;
    // the generic lambda runs the same code against both readers.
    if (XmlScanner::canRead(device->peek(4096))) {
        XmlScanner xml(device);
        return read(xml);
    }
    QXmlStreamReader xml(device);
    return read(xml);
}

// Files store column widths with the cell padding included; users (and our setters) speak of
// characters of the default font, as Excel's column dialog does (7 pixels a digit, 5 of padding).
double columnWidthInCharacters(double fileWidth)
{
    if (fileWidth <= 0)
        return 0;
    // Example: a stored 9.140625 gives floor((2340 + 18) / 256 * 7) = 64 pixels, then (64 - 5) / 7
    // = 8.43 characters; a stored 1 gives 7 pixels, at most 12, so 7 / 12 = 0.58. columnPixels in
    // spannedSize maps both back to the same pixels.
    const double pixels = std::floor((256 * fileWidth + std::floor(128.0 / 7)) / 256 * 7);
    if (pixels <= 12)
        return std::floor(pixels / 12 * 100 + 0.5) / 100;
    return std::floor((pixels - 5) / 7 * 100 + 0.5) / 100;
}

// What rows and columns share: hidden, outline level and collapsed.
template<typename Attributes>
RowColumnInfo outlineInfo(const Attributes &a)
{
    RowColumnInfo info;
    info.hidden = isTrue(a.value(QLatin1String("hidden")));
    // A missing outlineLevel reads as 0, and levels outside 0 to 7 are clamped.
    info.outlineLevel = quint8(qBound(0, a.value(QLatin1String("outlineLevel")).toInt(), 7));
    info.collapsed = isTrue(a.value(QLatin1String("collapsed")));
    return info;
}

} // namespace

DocumentReader::DocumentReader(Document &document, ZipReader &zip)
    : m_document(document)
    , m_zip(zip)
{
}

bool DocumentReader::read(Document &document, const QString &path)
{
    // A zip that cannot be opened fails the read; Document then discards whatever was read.
    ZipReader zip(path);
    if (!zip.isOpen())
        return false;
    DocumentReader reader(document, zip);
    return reader.run();
}

DocumentReader::Relationships DocumentReader::readRelationships(const QString &part)
{
    Relationships relationships;
    // For "xl/workbook.xml" this reads "xl/_rels/workbook.xml.rels"; the empty part name of the
    // package itself gives "_rels/.rels". A missing rels entry gives no relationships, not a
    // failure.
    const QString directory = part.section(QLatin1Char('/'), 0, -2);
    const QString relsPath = (directory.isEmpty() ? QString() : directory + QLatin1Char('/'))
        + QLatin1String("_rels/") + part.section(QLatin1Char('/'), -1) + QLatin1String(".rels");
    QByteArray data;
    if (!m_zip.readEntry(relsPath, &data))
        return relationships;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        Relationship relationship;
        relationship.type = a.value(QLatin1String("Type")).toString();
        relationship.external = a.value(QLatin1String("TargetMode")) == QLatin1String("External");
        const QString target = a.value(QLatin1String("Target")).toString();
        // Internal targets become package paths: "worksheets/sheet1.xml" from xl gives
        // "xl/worksheets/sheet1.xml", "../media/image1.png" from xl/drawings gives
        // "xl/media/image1.png", and a leading slash means the package root. External targets such
        // as URLs are kept as written.
        if (relationship.external)
            relationship.target = target;
        else if (target.startsWith(QLatin1Char('/')))
            relationship.target = QDir::cleanPath(target.mid(1));
        else
            relationship.target
                = QDir::cleanPath(directory.isEmpty() ? target : directory + QLatin1Char('/') + target);
        relationships.insert(a.value(QLatin1String("Id")).toString(), relationship);
    }
    return relationships;
}

bool DocumentReader::run()
{
    QString workbookPart;
    // Default locations, used when the package relationships name no such part; a part absent from
    // the zip is then skipped by its reader.
    QString corePart = QStringLiteral("docProps/core.xml");
    QString appPart = QStringLiteral("docProps/app.xml");
    QString customPart = QStringLiteral("docProps/custom.xml");
    const Relationships packageRels = readRelationships(QString());
    for (const Relationship &r : packageRels) {
        // Types are matched by their ending, so any namespace prefix on the type URI is accepted.
        if (r.type.endsWith(QLatin1String("/officeDocument")))
            workbookPart = r.target;
        else if (r.type.endsWith(QLatin1String("/core-properties")))
            corePart = r.target;
        else if (r.type.endsWith(QLatin1String("/extended-properties")))
            appPart = r.target;
        else if (r.type.endsWith(QLatin1String("/custom-properties")))
            customPart = r.target;
    }
    if (workbookPart.isEmpty())
        workbookPart = QStringLiteral("xl/workbook.xml");
    // Only a missing or unreadable workbook fails the load; the property readers below return
    // nothing on failure.
    if (!m_zip.hasEntry(workbookPart))
        return false;
    if (!readWorkbookPart(workbookPart))
        return false;
    readCoreProperties(corePart);
    readAppProperties(appPart);
    readCustomProperties(customPart);
    return true;
}

bool DocumentReader::readWorkbookPart(const QString &part)
{
    const Relationships relationships = readRelationships(part);
    // The theme comes first, since style colours given by theme number need m_themeColors;
    // separate loops keep this order whatever order the relationships are stored in.
    for (const Relationship &r : relationships) {
        if (r.type.endsWith(QLatin1String("/theme")))
            readTheme(r.target);
        else if (r.type.endsWith(QLatin1String("/externalLink")))
            notKept(QStringLiteral("links to other workbooks"));
        else if (r.type.endsWith(QLatin1String("/pivotCacheDefinition")))
            notKept(QStringLiteral("pivot tables"));
        else if (r.type.endsWith(QLatin1String("/vbaProject")))
            notKept(QStringLiteral("macros"));
    }
    // Styles before strings and sheets: each xf read adds a format id to m_styleFormats, which
    // cells' s attributes index.
    for (const Relationship &r : relationships) {
        if (r.type.endsWith(QLatin1String("/styles")) && !readStyles(r.target))
            return false;
    }
    // Shared strings must be in m_strings before any sheet, since t="s" cells look them up by
    // index.
    for (const Relationship &r : relationships) {
        if (r.type.endsWith(QLatin1String("/sharedStrings")) && !readSharedStrings(r.target))
            return false;
    }

    QByteArray data;
    // Read only after the styles, which were collected into the document's current workbook, the
    // one reset() left.
    if (!m_zip.readEntry(part, &data))
        return false;
    struct SheetEntry
    {
        QString name;
        QString part;
    };
    QVector<SheetEntry> sheets;
    struct NameEntry
    {
        QString name;
        QString formula;
        QString comment;
        // -1 when localSheetId is absent, meaning a name for the whole workbook.
        int sheet;
    };
    QVector<NameEntry> names;
    int activeTab = 0;
    bool date1904 = false;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("workbookPr")) {
            date1904 = isTrue(a.value(QLatin1String("date1904")));
        } else if (xml.name() == QLatin1String("workbookView")) {
            // Out-of-range values are clamped once the sheets are known.
            activeTab = a.value(QLatin1String("activeTab")).toInt();
        } else if (xml.name() == QLatin1String("sheet")) {
            // An r:id that names no relationship gives an empty type, so that sheet is reported as
            // not kept.
            const Relationship r = relationships.value(relationshipId(a));
            // Chart sheets and dialog sheets have no cells; only worksheets are kept.
            if (r.type.endsWith(QLatin1String("/worksheet")))
                sheets.append({a.value(QLatin1String("name")).toString(), r.target});
            else
                notKept(QStringLiteral("sheet '%1'").arg(a.value(QLatin1String("name"))));
        } else if (xml.name() == QLatin1String("definedName")) {
            const QStringRef local = a.value(QLatin1String("localSheetId"));
            NameEntry entry {a.value(QLatin1String("name")).toString(), QString(),
                a.value(QLatin1String("comment")).toString(), local.isEmpty() ? -1 : local.toInt()};
            // readElementText leaves the reader on the definedName end tag, so the loop goes on
            // with the next element.
            entry.formula = xml.readElementText();
            names.append(entry);
        }
    }
    // Malformed workbook XML, or a workbook without a single worksheet, fails the load.
    if (xml.hasError() || sheets.isEmpty())
        return false;

    // Built aside, so formats can still be taken from the collected workbook before this one
    // replaces it.
    auto workbook = std::make_unique<Workbook>();
    Workbook *book = workbook.get();
    book->setDate1904(date1904);
    // Formats were collected into the document's current workbook; carry them over in id order.
    Workbook *collected = m_document.workbook();
    // Cells read below store ids from m_styleFormats as they are, so this workbook must be given
    // the collected formats before any sheet is read.
    for (int id = 1; id < collected->formatCount(); ++id)
        book->formatId(collected->format(quint32(id)));
    // Put in place before the sheets: setCellValue works on m_document.workbook(), which must now
    // be this one. A failing sheet leaves it partly filled in the document for the caller to
    // discard.
    m_document.m_workbook = std::move(workbook);
    for (const SheetEntry &entry : qAsConst(sheets)) {
        Worksheet *sheet = book->addSheet(entry.name);
        // When the file's name is refused, the sheet is still added under a name the workbook
        // picks, so its cells are not lost.
        if (!sheet)
            sheet = book->addSheet();
        if (!readSheet(sheet, entry.part))
            return false;
    }
    book->setActiveSheet(qBound(0, activeTab, book->sheetCount() - 1));
    for (const NameEntry &name : qAsConst(names)) {
        // When sheet() gives no sheet for the index, the name is defined for the whole workbook.
        const Worksheet *scope = name.sheet >= 0 ? book->sheet(name.sheet) : nullptr;
        book->defineName(name.name, name.formula, name.comment, scope ? scope->name() : QString());
    }
    return true;
}

// What the style sheet has given so far: the pieces cell formats are made of, and where the reader
// stands.
struct DocumentReader::StyleSheet
{
    // Which container the reader is in; fonts, fills and borders count only inside their own
    // container, and Other shuts out the xf, font, fill and border elements of cellStyleXfs and
    // dxfs.
    enum Section { None, Fonts, Fills, Borders, CellXfs, Other } section = None;
    QHash<int, QString> numberFormats;
    QVector<Format> fonts;
    QVector<Format> fills;
    QVector<Format> borders;
    // The font, fill or border being read.
    Format *current = nullptr;
    // The cell format being read.
    Format xf;
    // True from an xf start to its end inside cellXfs; alignment and protection count only then.
    bool inXf = false;
    // The border side being read.
    Format::Side side = Format::Left;
    bool diagonal = false;
    bool sideKnown = false;

    // A font, fill or border begins: the elements that follow describe it.
    Format *startPiece(QVector<Format> &pieces)
    {
        // current points at the newest piece; it is set again for every piece, so it always names
        // the one being read.
        pieces.append(Format());
        current = &pieces.last();
        return current;
    }
};

bool DocumentReader::readStyles(const QString &part)
{
    QByteArray data;
    if (!m_zip.readEntry(part, &data))
        return false;
    readIndexedColors(data);
    QXmlStreamReader xml(data);
    StyleSheet styles;
    // End tags come first, so sections close and finished xf elements are stored before the next
    // start tag is dispatched.
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringRef name = xml.name();
        if (xml.isEndElement()) {
            endStyleElement(styles, name);
            continue;
        }
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        // Custom number formats by id, taken wherever they appear, so they are known by the time
        // xf elements name them.
        if (name == QLatin1String("numFmt")) {
            styles.numberFormats.insert(
                a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
        } else if (name == QLatin1String("fonts")) {
            styles.section = StyleSheet::Fonts;
        } else if (name == QLatin1String("fills")) {
            styles.section = StyleSheet::Fills;
        } else if (name == QLatin1String("borders")) {
            styles.section = StyleSheet::Borders;
        } else if (name == QLatin1String("cellXfs")) {
            styles.section = StyleSheet::CellXfs;
        } else if (name == QLatin1String("cellStyleXfs") || name == QLatin1String("dxfs")) {
            styles.section = StyleSheet::Other;
        } else if (styles.section == StyleSheet::Fonts && name == QLatin1String("font")) {
            styles.startPiece(styles.fonts);
        } else if (styles.section == StyleSheet::Fills && name == QLatin1String("fill")) {
            styles.startPiece(styles.fills);
        } else if (styles.section == StyleSheet::Borders && name == QLatin1String("border")) {
            readBorderStart(*styles.startPiece(styles.borders), a);
        } else if (styles.section == StyleSheet::CellXfs) {
            readCellFormatElement(styles, name, a);
        } else if (!styles.current) {
            continue;
        } else if (styles.section == StyleSheet::Fonts) {
            readFontElement(*styles.current, name, a);
        } else if (styles.section == StyleSheet::Fills) {
            readFillElement(*styles.current, name, a);
        } else if (styles.section == StyleSheet::Borders) {
            readBorderElement(styles, *styles.current, name, a);
        }
    }
    return !xml.hasError();
}

void DocumentReader::readIndexedColors(const QByteArray &data)
{
    // Starts from the built-in palette; a file's indexedColors replaces it whole, not entry by
    // entry.
    m_indexedColors = defaultIndexedColors;
    // The palette comes after the formats that use it.
    if (!data.contains("indexedColors"))
        return;
    QVector<QRgb> palette;
    QXmlStreamReader scan(data);
    bool inPalette = false;
    // Stops at the end of indexedColors; an empty palette element leaves the built-in one in
    // place.
    while (!scan.atEnd()
        && !(inPalette && scan.isEndElement() && scan.name() == QLatin1String("indexedColors"))) {
        scan.readNext();
        if (scan.isStartElement() && scan.name() == QLatin1String("indexedColors"))
            inPalette = true;
        else if (inPalette && scan.isStartElement() && scan.name() == QLatin1String("rgbColor"))
            palette.append(readColor(scan.attributes()).rgb());
    }
    if (!palette.isEmpty())
        m_indexedColors = palette;
}

void DocumentReader::endStyleElement(StyleSheet &styles, const QStringRef &name)
{
    if (name == QLatin1String("fonts") || name == QLatin1String("fills") || name == QLatin1String("borders")
        || name == QLatin1String("cellXfs") || name == QLatin1String("cellStyleXfs")
        || name == QLatin1String("dxfs")) {
        styles.section = StyleSheet::None;
    } else if (name == QLatin1String("xf") && styles.section == StyleSheet::CellXfs && styles.inXf) {
        // The format id is stored at the xf's position in cellXfs, the number a cell's s attribute
        // uses; it comes from the document's current workbook, which readWorkbookPart later copies
        // formats from.
        m_styleFormats.append(m_document.workbook()->formatId(styles.xf));
        styles.inXf = false;
    } else if (name == QLatin1String("left") || name == QLatin1String("right") || name == QLatin1String("top")
        || name == QLatin1String("bottom") || name == QLatin1String("start") || name == QLatin1String("end")
        || name == QLatin1String("diagonal")) {
        // A side has ended, so a color met outside any side is ignored.
        styles.sideKnown = false;
    }
}

void DocumentReader::readFontElement(Format &font, const QStringRef &name, const QXmlStreamAttributes &a)
{
    const QStringRef val = a.value(QLatin1String("val"));
    // b, i, strike and outline with no val mean on, through isTrue's fallback.
    if (name == QLatin1String("b"))
        font.setFontBold(isTrue(val, true));
    else if (name == QLatin1String("i"))
        font.setFontItalic(isTrue(val, true));
    else if (name == QLatin1String("strike"))
        font.setFontStrikeOut(isTrue(val, true));
    else if (name == QLatin1String("outline"))
        font.setFontOutline(isTrue(val, true));
    else if (name == QLatin1String("u"))
        font.setFontUnderline(
            Format::FontUnderline(val.isEmpty() ? 1 : std::max(0, underlineNames.indexOf(val.toString()))));
    else if (name == QLatin1String("vertAlign"))
        font.setFontScript(val == QLatin1String("superscript") ? Format::FontScriptSuper
                : val == QLatin1String("subscript")            ? Format::FontScriptSub
                                                               : Format::FontScriptNormal);
    else if (name == QLatin1String("sz"))
        font.setFontSize(qRound(val.toDouble()));
    else if (name == QLatin1String("name"))
        font.setFontName(val.toString());
    else if (name == QLatin1String("color") && color(a).isValid())
        font.setFontColor(color(a));
}

void DocumentReader::readFillElement(Format &fill, const QStringRef &name, const QXmlStreamAttributes &a)
{
    if (name == QLatin1String("patternFill")) {
        // An unknown or missing patternType is found at -1 and becomes pattern 0.
        const int pattern = patternNames.indexOf(a.value(QLatin1String("patternType")).toString());
        fill.setFillPattern(Format::FillPattern(std::max(0, pattern)));
    } else if (name == QLatin1String("fgColor")) {
        fill.setPatternForegroundColor(color(a));
    } else if (name == QLatin1String("bgColor")) {
        fill.setPatternBackgroundColor(color(a));
    }
}

void DocumentReader::readBorderStart(Format &border, const QXmlStreamAttributes &a)
{
    // diagonalUp and diagonalDown sit on the border element itself; with neither set the diagonal
    // type keeps the Format default.
    const bool up = isTrue(a.value(QLatin1String("diagonalUp")));
    const bool down = isTrue(a.value(QLatin1String("diagonalDown")));
    if (up || down)
        border.setDiagonalBorderType(up && down ? Format::DiagonalBorderBoth
                : up                            ? Format::DiagonalBorderUp
                                                : Format::DiagonalBorderDown);
}

void DocumentReader::readBorderElement(
    StyleSheet &styles, Format &border, const QStringRef &name, const QXmlStreamAttributes &a)
{
    // Every element in a border but color is taken as a side; others such as vertical and
    // horizontal clear sideKnown, so their color children are dropped.
    if (name != QLatin1String("color")) {
        // A side element: its style here, its colour in a child element.
        styles.sideKnown = true;
        styles.diagonal = name == QLatin1String("diagonal");
        if (name == QLatin1String("left") || name == QLatin1String("start"))
            styles.side = Format::Left;
        else if (name == QLatin1String("right") || name == QLatin1String("end"))
            styles.side = Format::Right;
        else if (name == QLatin1String("top"))
            styles.side = Format::Top;
        else if (name == QLatin1String("bottom"))
            styles.side = Format::Bottom;
        else if (!styles.diagonal)
            styles.sideKnown = false;
        // Style 0 (none) and unknown names (-1) set nothing, so a side written as none keeps its
        // default.
        const int style = borderNames.indexOf(a.value(QLatin1String("style")).toString());
        if (styles.sideKnown && style > 0) {
            if (styles.diagonal)
                border.setDiagonalBorderStyle(Format::BorderStyle(style));
            else
                border.setBorderStyle(styles.side, Format::BorderStyle(style));
        }
    } else if (styles.sideKnown && color(a).isValid()) {
        if (styles.diagonal)
            border.setDiagonalBorderColor(color(a));
        else
            border.setBorderColor(styles.side, color(a));
    }
}

void DocumentReader::readCellFormatElement(
    StyleSheet &styles, const QStringRef &name, const QXmlStreamAttributes &a)
{
    Format &xf = styles.xf;
    if (name == QLatin1String("xf")) {
        // Each xf starts from an empty format, and the pieces it names are merged into it.
        xf = Format();
        styles.inXf = true;
        const int numFmtId = a.value(QLatin1String("numFmtId")).toInt();
        // A custom code wins over a built-in index with the same id; id 0, General, sets nothing.
        if (styles.numberFormats.contains(numFmtId))
            xf.setNumberFormat(styles.numberFormats.value(numFmtId));
        else if (numFmtId > 0)
            xf.setNumberFormatIndex(numFmtId);
        // Font 0 and fills 0 and 1 are the workbook defaults Excel requires.
        const int font = a.value(QLatin1String("fontId")).toInt();
        // Ids past the pieces read are ignored rather than failing the load.
        if (font > 0 && font < styles.fonts.size())
            xf.mergeFormat(styles.fonts.at(font));
        const int fill = a.value(QLatin1String("fillId")).toInt();
        if (fill > 1 && fill < styles.fills.size())
            xf.mergeFormat(styles.fills.at(fill));
        const int border = a.value(QLatin1String("borderId")).toInt();
        if (border > 0 && border < styles.borders.size())
            xf.mergeFormat(styles.borders.at(border));
    } else if (styles.inXf && name == QLatin1String("alignment")) {
        const int h = horizontalNames.indexOf(a.value(QLatin1String("horizontal")).toString());
        if (h > 0)
            xf.setHorizontalAlignment(Format::HorizontalAlignment(h));
        const int v = verticalNames.indexOf(a.value(QLatin1String("vertical")).toString());
        if (v >= 0)
            xf.setVerticalAlignment(Format::VerticalAlignment(v));
        if (isTrue(a.value(QLatin1String("wrapText"))))
            xf.setTextWrap(true);
        if (isTrue(a.value(QLatin1String("shrinkToFit"))))
            xf.setShrinkToFit(true);
        // Zero rotation and zero indent set nothing.
        if (a.value(QLatin1String("textRotation")).toInt())
            xf.setRotation(a.value(QLatin1String("textRotation")).toInt());
        if (a.value(QLatin1String("indent")).toInt())
            xf.setIndent(a.value(QLatin1String("indent")).toInt());
    } else if (styles.inXf && name == QLatin1String("protection")) {
        // Only an explicit false unlocks; a missing locked attribute keeps the Format default.
        if (!a.value(QLatin1String("locked")).isEmpty() && !isTrue(a.value(QLatin1String("locked"))))
            xf.setLocked(false);
        if (isTrue(a.value(QLatin1String("hidden"))))
            xf.setHidden(true);
    }
}

bool DocumentReader::readSharedStrings(const QString &part)
{
    std::unique_ptr<QIODevice> file = m_zip.openEntry(part);
    // A shared strings part named but not openable fails the whole load.
    if (!file)
        return false;
    const bool parsed = readLargePart(file.get(), [this](auto &xml) {
        while (!xml.atEnd()) {
            xml.readNext();
            // A string's index in m_strings is the count of si elements read before it, the number
            // a t="s" cell holds.
            if (xml.isStartElement() && xml.name() == QLatin1String("si"))
                m_strings.append(readStringItem(xml));
        }
        return !xml.hasError();
    });
    // The part counts as read only if ZipReader also reports its data undamaged after all of it
    // was read.
    return parsed && !ZipReader::isDamaged(file.get());
}

// Where the reading of a sheet stands: the last cell position and the drawing the sheet names.
struct DocumentReader::SheetState
{
    Worksheet *sheet = nullptr;
    Relationships relationships;
    // The last cell placed; rows and cells without an r attribute are placed from it.
    int row = 0;
    int column = 0;
    QString drawingPart;
    // Set even when the drawing's id names no relationship, so readDrawing can still report the
    // loss.
    bool hasDrawing = false;
};

// A cell as the file gives it, before it becomes a value.
struct DocumentReader::CellSource
{
    // The t attribute: s shared string, b boolean, str/inlineStr/e text, d date, else number.
    enum Kind { Number, Shared, Boolean, Text, Date } kind = Number;
    QString value;
    // Tells an empty v from no v: <v/> still makes a value, while a cell with neither v nor is is
    // blank.
    bool hasValue = false;
    QString formula;
    bool arrayFormula = false;
};

bool DocumentReader::readSheet(Worksheet *sheet, const QString &part)
{
    SheetState state;
    state.sheet = sheet;
    // Read first, so drawing and hyperlink ids can be resolved while the sheet is parsed.
    state.relationships = readRelationships(part);
    std::unique_ptr<QIODevice> file = m_zip.openEntry(part);
    if (!file)
        return false;
    // Sheet contents the model has no place for.
    static const QHash<QString, QString> unkept
        = {{QStringLiteral("conditionalFormatting"), QStringLiteral("conditional formats")},
            {QStringLiteral("dataValidations"), QStringLiteral("data validations")},
            {QStringLiteral("legacyDrawing"), QStringLiteral("comments")},
            {QStringLiteral("tableParts"), QStringLiteral("tables")},
            {QStringLiteral("autoFilter"), QStringLiteral("the filter")},
            {QStringLiteral("sheetProtection"), QStringLiteral("the protection")},
            {QStringLiteral("oleObjects"), QStringLiteral("embedded objects")},
            {QStringLiteral("controls"), QStringLiteral("controls")},
            {QStringLiteral("picture"), QStringLiteral("the background picture")}};
    const bool parsed = readLargePart(file.get(), [&](auto &xml) {
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            const QStringRef name = xml.name();
            // c elements sit inside row elements, so readRow has already set state.row and reset
            // the column.
            if (name == QLatin1String("c")) {
                readCell(xml, state);
            } else if (name == QLatin1String("row")) {
                readRow(xml, state);
            } else if (name == QLatin1String("col")) {
                readColumns(sheet, xml.attributes());
            } else if (name == QLatin1String("sheetView")) {
                readSheetView(sheet->view(), xml.attributes());
            } else if (name == QLatin1String("mergeCell")) {
                const CellRange range(xml.attributes().value(QLatin1String("ref")).toString());
                // A merge with an invalid ref is dropped without a report.
                if (range.isValid())
                    sheet->putMerge(range);
            } else if (name == QLatin1String("drawing")) {
                state.hasDrawing = true;
                // Only the last drawing element counts; its part is read after the sheet.
                state.drawingPart = state.relationships.value(relationshipId(xml.attributes())).target;
            } else if (unkept.contains(name.toString())) {
                notKept(unkept.value(name.toString()) + QStringLiteral(" of sheet '%1'").arg(sheet->name()));
                xml.skipCurrentElement();
            } else if (name == QLatin1String("hyperlink")) {
                readHyperlink(state, xml.attributes());
            }
        }
        return !xml.hasError();
    });
    // A drawing is read only from a sheet read in full, and only afterwards, because anchors
    // without a size are measured from the sheet's column widths and row heights.
    const bool intact = parsed && !ZipReader::isDamaged(file.get());
    if (intact && state.hasDrawing)
        readDrawing(sheet, state.drawingPart);
    return intact;
}

quint32 DocumentReader::formatOf(const QStringRef &style) const
{
    // No s attribute means format 0; a style index outside the cellXfs read also gives 0, and
    // non-numeric text reads as index 0.
    if (style.isEmpty())
        return 0;
    const int index = style.toInt();
    return index >= 0 && index < m_styleFormats.size() ? m_styleFormats.at(index) : 0;
}

template<typename Xml>
void DocumentReader::readCell(Xml &xml, SheetState &state)
{
    CellSource source;
    Cell cell;
    {
        // Let go of the attributes before reading on: while a copy of them lives, the reader copies
        // its own at every element.
        const auto a = xml.attributes();
        const QStringRef ref = a.value(QLatin1String("r"));
        // A missing or unreadable r puts the cell one column past the last: after B3 a cell
        // without r is C3, and right after a row start column 0 becomes 1.
        if (ref.isEmpty() || !parseCell(ref, &state.row, &state.column))
            ++state.column;
        if (Worksheet::isValidCell(state.row, state.column)) {
            const QStringRef t = a.value(QLatin1String("t"));
            if (t == QLatin1String("s"))
                source.kind = CellSource::Shared;
            else if (t == QLatin1String("b"))
                source.kind = CellSource::Boolean;
            else if (t == QLatin1String("str") || t == QLatin1String("inlineStr") || t == QLatin1String("e"))
                source.kind = CellSource::Text;
            else if (t == QLatin1String("d"))
                source.kind = CellSource::Date;
            cell.formatId = formatOf(a.value(QLatin1String("s")));
        }
    }
    // A cell off the sheet is skipped with its children; the running position has still moved.
    if (!Worksheet::isValidCell(state.row, state.column)) {
        xml.skipCurrentElement();
        return;
    }
    // Stops at the c end tag; v, f and is are read, other children skipped.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("v")) {
            source.value = readTextCapped(xml);
            source.hasValue = true;
        } else if (xml.name() == QLatin1String("f")) {
            source.arrayFormula = xml.attributes().value(QLatin1String("t")) == QLatin1String("array");
            source.formula = readTextCapped(xml);
        } else if (xml.name() == QLatin1String("is")) {
            source.value = readStringItem(xml);
            source.hasValue = true;
        } else {
            xml.skipCurrentElement();
        }
    }
    setCellValue(cell, source);
    state.sheet->putCell(state.row, state.column, cell);
}

void DocumentReader::setCellValue(Cell &cell, const CellSource &source)
{
    Workbook *book = m_document.workbook();
    if (!source.formula.isEmpty()) {
        // A formula wins over t: its cached result goes to number, where text that is not a number
        // reads as 0.
        cell.type = source.arrayFormula ? Cell::ArrayFormula : Cell::Formula;
        cell.text = source.formula;
        cell.number = source.value.toDouble();
    } else if (!source.hasValue) {
        // Neither v nor is: a blank cell, still carrying its format.
        cell.type = Cell::Blank;
    } else if (source.kind == CellSource::Shared) {
        cell.type = Cell::String;
        // An index outside the shared strings gives an empty string.
        cell.text = m_strings.value(source.value.toInt());
    } else if (source.kind == CellSource::Boolean) {
        cell.type = Cell::Boolean;
        // Any nonzero integer is true.
        cell.number = source.value.toInt() ? 1 : 0;
    } else if (source.kind == CellSource::Text) {
        cell.type = Cell::String;
        cell.text = source.value;
    } else if (source.kind == CellSource::Date) {
        // ISO 8601 text becomes a serial number through the workbook now in the document.
        const QDateTime moment = QDateTime::fromString(source.value, Qt::ISODate);
        cell.type = Cell::Number;
        cell.number = book->toSerial(moment);
        // If the cell's format is not a date format, a copy with the default date format gets an
        // id of its own, so the value still shows as a date.
        if (!book->isDateFormat(cell.formatId)) {
            Format dateFormat = book->format(cell.formatId);
            dateFormat.setNumberFormat(book->defaultDateFormat());
            cell.formatId = book->formatId(dateFormat);
        }
    } else {
        cell.type = Cell::Number;
        cell.number = source.value.toDouble();
    }
    // Longer texts than Excel allows would be refused by the writer and lost on saving.
    if (cell.text.size() > Worksheet::MaxStringLength && cell.type == Cell::String)
        cell.text.truncate(Worksheet::MaxStringLength);
}

template<typename Xml>
void DocumentReader::readRow(Xml &xml, SheetState &state)
{
    const auto a = xml.attributes();
    const QStringRef r = a.value(QLatin1String("r"));
    // No r means the row after the last; the column is reset so the first cell without r lands in
    // column 1.
    state.row = r.isEmpty() ? state.row + 1 : r.toInt();
    state.column = 0;
    // Rows outside 1 to MaxRows are skipped with all their cells.
    if (state.row < 1 || state.row > MaxRows) {
        xml.skipCurrentElement();
        return;
    }
    RowColumnInfo info = outlineInfo(a);
    // A height counts only with customHeight set; otherwise info.size stays as RowColumnInfo
    // starts it.
    if (isTrue(a.value(QLatin1String("customHeight"))) && !a.value(QLatin1String("ht")).isEmpty())
        info.size = a.value(QLatin1String("ht")).toDouble();
    if (isTrue(a.value(QLatin1String("customFormat"))))
        info.formatId = formatOf(a.value(QLatin1String("s")));
    state.sheet->putRowInfo(state.row, info);
}

template<typename Attributes>
void DocumentReader::readColumns(Worksheet *sheet, const Attributes &a)
{
    const int first = a.value(QLatin1String("min")).toInt();
    // One col element covers min to max; max is capped at MaxColumns and min raised to 1, so the
    // loop stays on the sheet and puts one entry for each column of the range.
    const int last = std::min(a.value(QLatin1String("max")).toInt(), MaxColumns);
    RowColumnInfo info = outlineInfo(a);
    if (!a.value(QLatin1String("width")).isEmpty())
        info.size = columnWidthInCharacters(a.value(QLatin1String("width")).toDouble());
    info.formatId = formatOf(a.value(QLatin1String("style")));
    for (int c = std::max(first, 1); c <= last; ++c)
        sheet->putColumnInfo(c, info);
}

template<typename Attributes>
void DocumentReader::readSheetView(SheetView &view, const Attributes &a)
{
    // Attributes whose absence means shown pass true as fallback (grid lines, headers, zeros,
    // outline symbols, white space); the rest default to false.
    view.windowProtected = isTrue(a.value(QLatin1String("windowProtection")));
    view.formulasVisible = isTrue(a.value(QLatin1String("showFormulas")));
    view.gridLinesVisible = isTrue(a.value(QLatin1String("showGridLines")), true);
    view.rowColumnHeadersVisible = isTrue(a.value(QLatin1String("showRowColHeaders")), true);
    view.zerosVisible = isTrue(a.value(QLatin1String("showZeros")), true);
    view.rightToLeft = isTrue(a.value(QLatin1String("rightToLeft")));
    view.selected = isTrue(a.value(QLatin1String("tabSelected")));
    view.rulerVisible = isTrue(a.value(QLatin1String("showRuler")));
    view.outlineSymbolsVisible = isTrue(a.value(QLatin1String("showOutlineSymbols")), true);
    view.whiteSpaceVisible = isTrue(a.value(QLatin1String("showWhiteSpace")), true);
}

template<typename Attributes>
void DocumentReader::readHyperlink(const SheetState &state, const Attributes &a)
{
    const Relationship target = state.relationships.value(relationshipId(a));
    const CellRange range(a.value(QLatin1String("ref")).toString());
    // An external relationship gives the URL; otherwise location gives a target in the workbook:
    // ref "A1:B2" with location "Sheet2!A1" puts "internal:Sheet2!A1" on A1.
    QString url = target.external ? target.target : QString();
    if (url.isEmpty() && !a.value(QLatin1String("location")).isEmpty())
        url = QLatin1String("internal:") + a.value(QLatin1String("location")).toString();
    // Only the range's first cell gets the link; a hyperlink with neither target is dropped.
    if (range.isValid() && !url.isEmpty())
        state.sheet->putHyperlink(range.firstRow(), range.firstColumn(), url);
}

void DocumentReader::readCoreProperties(const QString &part)
{
    // Local names of core.xml elements, mapped to the document's property names; contentStatus
    // becomes status, and namespaces are not checked.
    static const QHash<QString, QString> names = {{QStringLiteral("title"), QStringLiteral("title")},
        {QStringLiteral("subject"), QStringLiteral("subject")},
        {QStringLiteral("creator"), QStringLiteral("creator")},
        {QStringLiteral("keywords"), QStringLiteral("keywords")},
        {QStringLiteral("description"), QStringLiteral("description")},
        {QStringLiteral("category"), QStringLiteral("category")},
        {QStringLiteral("contentStatus"), QStringLiteral("status")}};
    readNamedProperties(part, names);
}

void DocumentReader::readAppProperties(const QString &part)
{
    // Names as app.xml capitalises them, mapped to the lower-case property names.
    static const QHash<QString, QString> names = {{QStringLiteral("Manager"), QStringLiteral("manager")},
        {QStringLiteral("Company"), QStringLiteral("company")}};
    readNamedProperties(part, names);
}

void DocumentReader::readNamedProperties(const QString &part, const QHash<QString, QString> &names)
{
    QByteArray data;
    if (!m_zip.readEntry(part, &data))
        return;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QString key = names.value(xml.name().toString());
        if (key.isEmpty())
            continue;
        const QString value = xml.readElementText();
        // An empty element leaves the property unset.
        if (!value.isEmpty())
            m_document.setDocumentProperty(key, value);
    }
}

void DocumentReader::readCustomProperties(const QString &part)
{
    QByteArray data;
    if (!m_zip.readEntry(part, &data))
        return;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("property"))
            continue;
        const QString key = xml.attributes().value(QLatin1String("name")).toString();
        QString value;
        // The value is the text of the property's first child, whatever its type element; a
        // property with no child stores an empty value.
        if (xml.readNextStartElement())
            value = xml.readElementText();
        if (!key.isEmpty())
            m_document.setDocumentProperty(key, value);
    }
}

void DocumentReader::notKept(const QString &what)
{
    // Each description is listed once, however many times it is met.
    if (!m_document.m_unkept.contains(what))
        m_document.m_unkept.append(what);
}

QColor DocumentReader::color(const QXmlStreamAttributes &attributes) const
{
    // rgb wins; theme is tried only without it, and indexed only without both. The tint then
    // applies to whatever came out, and an invalid colour passes through unchanged.
    QColor result = readColor(attributes);
    const QStringRef theme = attributes.value(QLatin1String("theme"));
    const QStringRef indexed = attributes.value(QLatin1String("indexed"));
    if (!result.isValid() && !theme.isEmpty()) {
        // m_themeColors stays empty unless a theme part parses, so workbooks without one use the
        // defaults.
        const QVector<QRgb> &colors = m_themeColors.isEmpty() ? defaultThemeColors : m_themeColors;
        const int index = theme.toInt();
        if (index >= 0 && index < colors.size())
            result = QColor(colors.at(index));
    } else if (!result.isValid() && !indexed.isEmpty()) {
        // Past the palette are the system's window text and background: automatic colours.
        const QVector<QRgb> &colors = m_indexedColors.isEmpty() ? defaultIndexedColors : m_indexedColors;
        const int index = indexed.toInt();
        // An index past the palette gives an invalid colour.
        if (index >= 0 && index < colors.size())
            result = QColor(colors.at(index));
    }
    return tinted(result, attributes.value(QLatin1String("tint")).toDouble());
}

void DocumentReader::readTheme(const QString &part)
{
    QByteArray data;
    if (!m_zip.readEntry(part, &data))
        return;
    // The colour attribute's theme numbers swap the first two pairs of the scheme.
    static const QStringList order = {QStringLiteral("lt1"), QStringLiteral("dk1"), QStringLiteral("lt2"),
        QStringLiteral("dk2"), QStringLiteral("accent1"), QStringLiteral("accent2"),
        QStringLiteral("accent3"), QStringLiteral("accent4"), QStringLiteral("accent5"),
        QStringLiteral("accent6"), QStringLiteral("hlink"), QStringLiteral("folHlink")};
    // Starts from the defaults, so a scheme entry that is missing or not six hex digits keeps its
    // default.
    QVector<QRgb> colors = defaultThemeColors;
    QXmlStreamReader xml(data);
    int current = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        // Only the first clrScheme is read; colour elements later in the theme are not taken for
        // scheme entries.
        if (xml.isEndElement() && xml.name() == QLatin1String("clrScheme"))
            break;
        if (!xml.isStartElement())
            continue;
        // A scheme entry's name picks the slot the next srgbClr or sysClr fills; current is
        // cleared after one colour, so colours met elsewhere fill nothing.
        const int index = order.indexOf(xml.name().toString());
        if (index >= 0) {
            current = index;
        } else if (current >= 0
            && (xml.name() == QLatin1String("srgbClr") || xml.name() == QLatin1String("sysClr"))) {
            const QStringRef value = xml.attributes().value(
                xml.name() == QLatin1String("srgbClr") ? QLatin1String("val") : QLatin1String("lastClr"));
            bool ok = false;
            const uint rgb = value.toUInt(&ok, 16);
            if (ok && value.size() == 6)
                colors[current] = rgb;
            current = -1;
        }
    }
    // A theme with malformed XML leaves m_themeColors empty, so color() uses the defaults.
    if (!xml.hasError())
        m_themeColors = colors;
}

namespace {

// A cell corner of a drawing anchor: cell and offset into it (in English metric units).
struct AnchorPoint
{
    // Zero-based column and row as the file writes them; placeAnchor adds one.
    qint64 column = 0;
    qint64 columnOffset = 0;
    qint64 row = 0;
    qint64 rowOffset = 0;
};

// Pixels covered from one anchor point to the other, from the sheet's column widths and row heights
// (charts of some writers carry no size of their own).
QSize spannedSize(const Worksheet *sheet, const AnchorPoint &from, const AnchorPoint &to)
{
    const auto pixels = [](const QMap<int, RowColumnInfo> &infos, qint64 first, qint64 last, double standard,
                            const std::function<int(double)> &toPixels) {
        // Counts every index in [first, last) at the standard size, then corrects each index that
        // has its own info: hidden counts 0, a negative size means standard.
        qint64 total = (last - first) * toPixels(standard);
        for (auto it = infos.lowerBound(int(first)); it != infos.constEnd() && it.key() < last; ++it) {
            const int size = it->hidden ? 0 : toPixels(it->size < 0 ? standard : it->size);
            total += size - toPixels(standard);
        }
        return total;
    };
    const auto columnPixels = [](double characters) {
        return int(characters < 1 ? characters * 12 + 0.5 : characters * 7 + 5.5);
    };
    // Points to pixels at 96 per inch: 15 points gives 20 pixels.
    const auto rowPixels = [](double points) { return int(points * 4 / 3 + 0.5); };
    // Example: from column 0 to column 2 covers columns 1 and 2; at a standard width of 8.43
    // characters each is 64 pixels, 128 in all, 64 less if column 2 is hidden; then the from
    // offset is taken off and the to offset added.
    const qint64 width = pixels(sheet->columnInfo(), from.column + 1, to.column + 1,
                             Worksheet::DefaultColumnWidth, columnPixels)
        - emuToPixels(from.columnOffset) + emuToPixels(to.columnOffset);
    const qint64 height
        = pixels(sheet->rowInfo(), from.row + 1, to.row + 1, Worksheet::DefaultRowHeight, rowPixels)
        - emuToPixels(from.rowOffset) + emuToPixels(to.rowOffset);
    // Each side is clamped to 0 through 2^20 pixels.
    return QSize(int(qBound<qint64>(0, width, 1 << 20)), int(qBound<qint64>(0, height, 1 << 20)));
}

} // namespace

// One anchor of a drawing as read so far: where it sits and what it shows.
struct DocumentReader::Anchor
{
    AnchorPoint from;
    AnchorPoint to;
    AnchorPoint *point = nullptr; // the corner being read
    // extent is the anchor's own ext (one-cell and absolute anchors); frameExtent is an ext inside
    // an xfrm, the picture's or frame's transform; placeAnchor prefers extent.
    QSize extent;
    QSize frameExtent;
    bool inFrame = false;
    // picture and chart hold relationship ids of the drawing part, not paths.
    QString picture;
    QString chart;
    bool twoCell = false;
};

void DocumentReader::readDrawing(Worksheet *sheet, const QString &part)
{
    const QString where = QStringLiteral(" of sheet '%1'").arg(sheet->name());
    QByteArray data;
    // No drawing part, or one that cannot be read, is reported as one loss for the whole sheet.
    if (part.isEmpty() || !m_zip.readEntry(part, &data)) {
        notKept(QStringLiteral("pictures and charts") + where);
        return;
    }
    const Relationships relationships = readRelationships(part);
    QXmlStreamReader xml(data);
    Anchor anchor;
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringRef name = xml.name();
        const bool isAnchor = name == QLatin1String("twoCellAnchor") || name == QLatin1String("oneCellAnchor")
            || name == QLatin1String("absoluteAnchor");
        if (xml.isStartElement()) {
            if (isAnchor) {
                // Each anchor starts clean, so nothing carries over from the one before.
                anchor = Anchor();
                anchor.twoCell = name == QLatin1String("twoCellAnchor");
            } else {
                readAnchorElement(xml, anchor, where);
            }
        } else if (xml.isEndElement()) {
            if (name == QLatin1String("from") || name == QLatin1String("to"))
                anchor.point = nullptr;
            else if (name == QLatin1String("xfrm"))
                anchor.inFrame = false;
            else if (isAnchor)
                placeAnchor(sheet, relationships, anchor, where);
        }
    }
    // Anchors placed before a parse error stay; the rest of the drawing is reported lost.
    if (xml.hasError())
        notKept(QStringLiteral("pictures and charts") + where);
}

void DocumentReader::readAnchorElement(QXmlStreamReader &xml, Anchor &anchor, const QString &where)
{
    const QStringRef name = xml.name();
    const QXmlStreamAttributes a = xml.attributes();
    if (name == QLatin1String("from")) {
        anchor.point = &anchor.from;
    } else if (name == QLatin1String("to")) {
        anchor.point = &anchor.to;
    } else if (anchor.point
        && (name == QLatin1String("col") || name == QLatin1String("colOff") || name == QLatin1String("row")
            || name == QLatin1String("rowOff"))) {
        AnchorPoint *point = anchor.point;
        const QString element = name.toString();
        // readElementText consumes the end tag, so readDrawing sees no end event for these four;
        // values are clamped to 0 through 2^40 first.
        const qint64 value = qBound<qint64>(0, xml.readElementText().toLongLong(), qint64(1) << 40);
        if (element == QLatin1String("col"))
            point->column = std::min<qint64>(value, MaxColumns - 1);
        else if (element == QLatin1String("row"))
            point->row = std::min<qint64>(value, MaxRows - 1);
        else if (element == QLatin1String("colOff"))
            point->columnOffset = value;
        else
            point->rowOffset = value;
    } else if (name == QLatin1String("pos")) {
        // absoluteAnchor's pos names no cell: it becomes an offset from column 0, row 0;
        // emuToPixels clamps it later.
        anchor.from.columnOffset = a.value(QLatin1String("x")).toLongLong();
        anchor.from.rowOffset = a.value(QLatin1String("y")).toLongLong();
    } else if (name == QLatin1String("xfrm")) {
        anchor.inFrame = true;
    } else if (name == QLatin1String("ext")) {
        const QSize size(emuToPixels(a.value(QLatin1String("cx")).toLongLong()),
            emuToPixels(a.value(QLatin1String("cy")).toLongLong()));
        (anchor.inFrame ? anchor.frameExtent : anchor.extent) = size;
    } else if (name == QLatin1String("blip")) {
        // embed is matched by its local name in any namespace.
        for (const QXmlStreamAttribute &attribute : a) {
            if (attribute.name() == QLatin1String("embed"))
                anchor.picture = attribute.value().toString();
        }
    } else if (name == QLatin1String("chart")) {
        anchor.chart = relationshipId(a);
    } else if (name == QLatin1String("sp") || name == QLatin1String("grpSp") || name == QLatin1String("cxnSp")
        || name == QLatin1String("contentPart")) {
        // Shapes are skipped whole, so their anchor ends with neither picture nor chart.
        notKept(QStringLiteral("shapes") + where);
        xml.skipCurrentElement();
    }
}

void DocumentReader::placeAnchor(
    Worksheet *sheet, const Relationships &relationships, const Anchor &anchor, const QString &where)
{
    const int row = int(anchor.from.row) + 1;
    const int column = int(anchor.from.column) + 1;
    const QPoint offset(emuToPixels(anchor.from.columnOffset), emuToPixels(anchor.from.rowOffset));
    // Size comes from the anchor's ext, else the frame's, else for two-cell anchors from the cells
    // spanned; other anchors without one stay empty.
    QSize size = !anchor.extent.isEmpty() ? anchor.extent : anchor.frameExtent;
    if (size.isEmpty() && anchor.twoCell)
        size = spannedSize(sheet, anchor.from, anchor.to);
    if (!anchor.picture.isEmpty()) {
        const QPair<QByteArray, QSize> &picture = readPicture(relationships.value(anchor.picture));
        if (picture.second.isEmpty()) {
            notKept(QStringLiteral("a picture") + where);
            return;
        }
        SheetImage image;
        image.row = row;
        image.column = column;
        image.png = picture.first;
        image.size = picture.second;
        image.offset = offset;
        // An image without a drawn size is shown at its natural size.
        image.shown = size.isEmpty() ? picture.second : size;
        sheet->putImage(image);
    } else if (!anchor.chart.isEmpty()) {
        const Relationship target = relationships.value(anchor.chart);
        if (target.external || !readChart(sheet, target.target, row, column, offset, size))
            notKept(QStringLiteral("a chart") + where);
    } else {
        notKept(QStringLiteral("drawing objects") + where);
    }
}

const QPair<QByteArray, QSize> &DocumentReader::readPicture(const Relationship &media)
{
    // A picture shown many times is read, and held, once.
    auto known = m_pictures.constFind(media.target);
    if (known != m_pictures.constEnd())
        return *known;
    QByteArray bytes;
    QSize natural;
    // External pictures and missing entries keep an empty natural size, which placeAnchor reports
    // as a lost picture.
    if (!media.external && m_zip.readEntry(media.target, &bytes)) {
        // The header is enough to know the picture; it is decoded only to be converted.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader header(&buffer);
        if (header.canRead())
            natural = header.size();
    }
    // libxlsxwriter takes PNG, JPEG and BMP; other kinds are converted.
    if (!natural.isEmpty() && !bytes.startsWith("\x89PNG") && !bytes.startsWith("\xff\xd8")
        && !bytes.startsWith("BM")) {
        const QImage decoded = QImage::fromData(bytes);
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (decoded.isNull() || !decoded.save(&buffer, "PNG"))
            natural = QSize();
    }
    // Failures are cached too, so a broken picture is tried only once.
    return *m_pictures.insert(media.target, qMakePair(bytes, natural));
}

bool DocumentReader::readChart(
    Worksheet *sheet, const QString &part, int row, int column, const QPoint &offset, const QSize &size)
{
    QByteArray data;
    if (!m_zip.readEntry(part, &data))
        return false;
    // In the order of Chart::ChartType.
    static const QStringList types = {QString(), QStringLiteral("areaChart"), QStringLiteral("area3DChart"),
        QStringLiteral("lineChart"), QStringLiteral("line3DChart"), QStringLiteral("stockChart"),
        QStringLiteral("radarChart"), QStringLiteral("scatterChart"), QStringLiteral("pieChart"),
        QStringLiteral("pie3DChart"), QStringLiteral("doughnutChart"), QStringLiteral("barChart"),
        QStringLiteral("bar3DChart"), QStringLiteral("ofPieChart"), QStringLiteral("surfaceChart"),
        QStringLiteral("surface3DChart"), QStringLiteral("bubbleChart")};
    // type is the first plot type met, as an index into types; combined records a second,
    // different one.
    int type = 0;
    bool combined = false;
    // Used when the chart has no style element.
    int style = 2;
    bool horizontal = false;
    Chart::Grouping grouping = Chart::Clustered;
    QString title;
    QList<Chart::Series> series;
    Chart::Series current;
    bool inSeries = false;
    // Counts open axis elements, so a title inside an axis is not taken for the chart's.
    int axis = 0;
    enum { Other, Name, Categories, Values } role = Other;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringRef name = xml.name();
        const bool axisElement = name == QLatin1String("catAx") || name == QLatin1String("valAx")
            || name == QLatin1String("dateAx") || name == QLatin1String("serAx");
        if (xml.isEndElement()) {
            if (name == QLatin1String("ser") && inSeries) {
                // A series is kept only with a values formula.
                if (!current.values.isEmpty())
                    series.append(current);
                inSeries = false;
            } else if (name == QLatin1String("tx") || name == QLatin1String("cat")
                || name == QLatin1String("val") || name == QLatin1String("xVal")
                || name == QLatin1String("yVal")) {
                // Cleared at the container's end, so a later f in the series is not given a stale
                // role.
                role = Other;
            } else if (axisElement) {
                --axis;
            }
            continue;
        }
        if (!xml.isStartElement())
            continue;
        const int index = types.indexOf(name.toString());
        // Index 0 is the empty entry; requiring above 0 keeps it out.
        if (index > 0) {
            combined = combined || (type && type != index);
            if (!type)
                type = index;
        } else if (axisElement) {
            ++axis;
        } else if (name == QLatin1String("ser")) {
            current = Chart::Series();
            inSeries = true;
        } else if (inSeries && name == QLatin1String("tx")) {
            role = Name;
        } else if (inSeries && (name == QLatin1String("cat") || name == QLatin1String("xVal"))) {
            role = Categories;
        } else if (inSeries && (name == QLatin1String("val") || name == QLatin1String("yVal"))) {
            role = Values;
        } else if (inSeries && name == QLatin1String("f")) {
            const QString formula = xml.readElementText();
            if (role == Name)
                current.name = QLatin1Char('=') + formula;
            else if (role == Categories)
                current.categories = formula;
            else if (role == Values)
                current.values = formula;
        } else if (inSeries && role == Name && name == QLatin1String("v") && current.name.isEmpty()) {
            current.name = xml.readElementText();
        } else if (!inSeries && !axis && name == QLatin1String("title")) {
            // The chart's own title: its text runs, or the cell it refers to.
            while (!xml.atEnd() && !(xml.isEndElement() && xml.name() == QLatin1String("title"))) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("t"))
                    title += xml.readElementText();
                else if (xml.isStartElement() && xml.name() == QLatin1String("f"))
                    title = QLatin1Char('=') + xml.readElementText();
            }
        } else if (name == QLatin1String("grouping")) {
            const QStringRef value = xml.attributes().value(QLatin1String("val"));
            grouping = value == QLatin1String("stacked")   ? Chart::Stacked
                : value == QLatin1String("percentStacked") ? Chart::PercentStacked
                                                           : Chart::Clustered;
        } else if (name == QLatin1String("barDir")) {
            horizontal = xml.attributes().value(QLatin1String("val")) == QLatin1String("bar");
        } else if (name == QLatin1String("style") && xml.namespaceUri().endsWith(QLatin1String("/chart"))) {
            style = xml.attributes().value(QLatin1String("val")).toInt();
        }
    }
    // A parse error, no known plot type, no series with values, or an anchor off the sheet rejects
    // the chart, and placeAnchor reports it lost.
    if (xml.hasError() || !type || series.isEmpty() || !Worksheet::isValidCell(row, column))
        return false;
    // Without a size from the anchor the chart is 480 by 288 pixels.
    auto *chart = new Chart(sheet, row, column, size.isEmpty() ? QSize(480, 288) : size);
    chart->setChartType(Chart::ChartType(type));
    chart->setChartStyle(style);
    chart->setTitle(title);
    chart->setOffset(offset);
    chart->setHorizontal(horizontal);
    chart->setGrouping(grouping);
    for (const Chart::Series &s : qAsConst(series))
        chart->addSeries(s);
    sheet->putChart(chart);
    if (combined)
        notKept(QStringLiteral("the second plot type of a chart of sheet '%1'").arg(sheet->name()));
    // Drawn by the writer as their nearest flat kind (see DocumentWriter).
    static const QVector<int> redrawn = {Chart::CT_Area3DChart, Chart::CT_Line3DChart, Chart::CT_StockChart,
        Chart::CT_Pie3DChart, Chart::CT_Bar3DChart, Chart::CT_OfPieChart, Chart::CT_SurfaceChart,
        Chart::CT_Surface3DChart, Chart::CT_BubbleChart};
    // Listed as not kept, since the writer draws these kinds differently.
    if (redrawn.contains(type))
        notKept(QStringLiteral("the kind (%1) of a chart of sheet '%2'").arg(types.at(type), sheet->name()));
    return true;
}

} // namespace CvxXlsx
