/*
 * Keeps a cell format as a copy-on-write map from Property keys to QVariant values. Typed getters
 * supply defaults for absent keys, and setters route through setProperty. Number formats are held
 * as an id, a code text or both: the built-in table maps ids to text and back, and
 * isDateTimeNumberFormat judges either form. Every change to the map invalidates a cached
 * canonical key, which key() rebuilds on demand and operator== compares. A format whose data
 * pointer is null reads as all defaults.
 */
#include "spreadsheet/xlsx/format.h"

#include <QRegularExpression>
#include <QSharedData>

namespace CvxXlsx {

// Shared payload behind Format. key and keyValid are mutable so the const key() can cache its
// text, and any write to properties must reset keyValid.
class FormatData : public QSharedData
{
public:
    QMap<int, QVariant> properties;
    mutable QByteArray key;
    mutable bool keyValid = false;
};

namespace {

// Lets properties() return a reference even when a format has no data.
const QMap<int, QVariant> &emptyProperties()
{
    static const QMap<int, QVariant> empty;
    return empty;
}

// Indexed by number format id; a null entry means the id has no built-in text here. The \? escape
// keeps the pair of question marks from forming a trigraph.
const char *const builtinFormats[] = {"General", "0", "0.00", "#,##0", "#,##0.00", "($#,##0_);($#,##0)",
    "($#,##0_);[Red]($#,##0)", "($#,##0.00_);($#,##0.00)", "($#,##0.00_);[Red]($#,##0.00)", "0%", "0.00%",
    "0.00E+00", "# ?/?", "# ?\?/??", "m/d/yy", "d-mmm-yy", "d-mmm", "mmm-yy", "h:mm AM/PM", "h:mm:ss AM/PM",
    "h:mm", "h:mm:ss", "m/d/yy h:mm", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "(#,##0_);(#,##0)", "(#,##0_);[Red](#,##0)",
    "(#,##0.00_);(#,##0.00)", "(#,##0.00_);[Red](#,##0.00)", "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
    "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)", "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)",
    "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)", "mm:ss", "[h]:mm:ss", "mm:ss.0", "##0.0E+0", "@"};

} // namespace

Format::Format() = default;
Format::Format(const Format &other) = default;
Format &Format::operator=(const Format &other) = default;
Format::~Format() = default;

QString Format::builtinNumberFormat(int id)
{
    // Out-of-range ids and null slots both give an empty string, so callers need no bounds check
    // of their own.
    if (id < 0 || id >= int(sizeof(builtinFormats) / sizeof(builtinFormats[0])) || !builtinFormats[id])
        return QString();
    return QString::fromLatin1(builtinFormats[id]);
}

bool Format::isDateTimeNumberFormat(int id, const QString &code)
{
    if (code.isEmpty()) {
        // Built-in date and time ids, including the East Asian ones Excel reserves.
        return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47)
            || (id >= 50 && id <= 58);
    }
    // Only the first section counts: for "0.00;[Red]-0.00" the test sees "0.00", and a date placed
    // only in a later section is not detected.
    QString section = code.section(QLatin1Char(';'), 0, 0);
    // Quoted text, escaped characters and colour or condition brackets say nothing about dates;
    // elapsed-time brackets such as [h] do.
    static const QRegularExpression noise(
        QStringLiteral("\"[^\"]*\"|\\\\.|_.|\\*.|\\[(?![hHmMsS]+\\])[^\\]]*\\]"));
    // After removal, "[Red]0.00" becomes "0.00" and gives false, while "[h]:mm:ss" keeps its
    // bracket and matches on h.
    section.remove(noise);
    // The comparison ignores case, so "[Blue]General" and "general" also give false.
    if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return false;
    static const QRegularExpression dateLetters(QStringLiteral("[dDmMyYhHsS]"));
    // Exponent letters are not in the set, so "0.00E+00" gives false, while "mm:ss" gives true.
    return section.contains(dateLetters);
}

int Format::numberFormatIndex() const
{
    // An explicit id wins. Otherwise the code is looked up in the built-in table, and a custom
    // code such as "0.000" falls through to 0, the same index as General.
    if (hasProperty(NumFmtId))
        return property(NumFmtId).toInt();
    const QString code = property(NumFmtCode).toString();
    for (int id = 0; id < int(sizeof(builtinFormats) / sizeof(builtinFormats[0])); ++id) {
        if (builtinFormats[id] && code == QLatin1String(builtinFormats[id]))
            return id;
    }
    return 0;
}

void Format::setNumberFormatIndex(int format)
{
    // Dropping the code makes numberFormat() fall back to the built-in text of this id.
    setProperty(NumFmtId, format);
    clearProperty(NumFmtCode);
}

QString Format::numberFormat() const
{
    // The code takes precedence; an id past the end of the table, or on a null slot, gives an
    // empty string.
    if (hasProperty(NumFmtCode))
        return property(NumFmtCode).toString();
    if (hasProperty(NumFmtId))
        return builtinNumberFormat(property(NumFmtId).toInt());
    return QString();
}

void Format::setNumberFormat(const QString &format)
{
    // The id is always dropped, so an empty text leaves no number format at all.
    clearProperty(NumFmtId);
    if (format.isEmpty())
        clearProperty(NumFmtCode);
    else
        setProperty(NumFmtCode, format);
}

void Format::setNumberFormat(int id, const QString &format)
{
    // Keeps both: numberFormat() will return the code and numberFormatIndex() the id.
    setProperty(NumFmtId, id);
    if (format.isEmpty())
        clearProperty(NumFmtCode);
    else
        setProperty(NumFmtCode, format);
}

bool Format::isDateTimeFormat() const
{
    // With only a code, the id passed is 0 but is ignored because the code is non-empty. With only
    // an id, the code is empty and the id ranges decide.
    if (!hasProperty(NumFmtId) && !hasProperty(NumFmtCode))
        return false;
    return isDateTimeNumberFormat(property(NumFmtId, 0).toInt(), property(NumFmtCode).toString());
}

int Format::fontSize() const
{
    return property(FontSize, 0).toInt();
}
void Format::setFontSize(int size)
{
    setProperty(FontSize, size);
}
bool Format::fontItalic() const
{
    return property(FontItalic, false).toBool();
}
void Format::setFontItalic(bool italic)
{
    setProperty(FontItalic, italic);
}
bool Format::fontStrikeOut() const
{
    return property(FontStrikeOut, false).toBool();
}
void Format::setFontStrikeOut(bool strikeOut)
{
    setProperty(FontStrikeOut, strikeOut);
}
QColor Format::fontColor() const
{
    return property(FontColor).value<QColor>();
}
void Format::setFontColor(const QColor &color)
{
    setProperty(FontColor, color);
}
bool Format::fontBold() const
{
    return property(FontBold, false).toBool();
}
void Format::setFontBold(bool bold)
{
    setProperty(FontBold, bold);
}

Format::FontScript Format::fontScript() const
{
    return FontScript(property(FontScriptProperty, 0).toInt());
}

void Format::setFontScript(FontScript script)
{
    setProperty(FontScriptProperty, int(script));
}

Format::FontUnderline Format::fontUnderline() const
{
    return FontUnderline(property(FontUnderlineProperty, 0).toInt());
}

void Format::setFontUnderline(FontUnderline underline)
{
    setProperty(FontUnderlineProperty, int(underline));
}

bool Format::fontOutline() const
{
    return property(FontOutline, false).toBool();
}
void Format::setFontOutline(bool outline)
{
    setProperty(FontOutline, outline);
}
QString Format::fontName() const
{
    return property(FontName).toString();
}

void Format::setFontName(const QString &name)
{
    if (name.isEmpty())
        clearProperty(FontName);
    else
        setProperty(FontName, name);
}

Format::HorizontalAlignment Format::horizontalAlignment() const
{
    return HorizontalAlignment(property(AlignH, 0).toInt());
}

void Format::setHorizontalAlignment(HorizontalAlignment align)
{
    setProperty(AlignH, int(align));
}

Format::VerticalAlignment Format::verticalAlignment() const
{
    // An absent alignment reads as bottom, not as the enum's first value.
    return VerticalAlignment(property(AlignV, int(AlignBottom)).toInt());
}

void Format::setVerticalAlignment(VerticalAlignment align)
{
    setProperty(AlignV, int(align));
}

bool Format::textWrap() const
{
    return property(Wrap, false).toBool();
}
void Format::setTextWrap(bool wrap)
{
    setProperty(Wrap, wrap);
}
int Format::rotation() const
{
    return property(Rotation, 0).toInt();
}
void Format::setRotation(int rotation)
{
    setProperty(Rotation, rotation);
}
int Format::indent() const
{
    return property(Indent, 0).toInt();
}
void Format::setIndent(int indent)
{
    setProperty(Indent, indent);
}
bool Format::shrinkToFit() const
{
    return property(Shrink, false).toBool();
}
void Format::setShrinkToFit(bool shrink)
{
    setProperty(Shrink, shrink);
}

void Format::setBorderStyle(BorderStyle style)
{
    // Sets the four sides only; the diagonal keeps its own style.
    for (Side side : {Left, Right, Top, Bottom})
        setBorderStyle(side, style);
}

void Format::setBorderColor(const QColor &color)
{
    for (Side side : {Left, Right, Top, Bottom})
        setBorderColor(side, color);
}

Format::BorderStyle Format::borderStyle(Side side) const
{
    // Relies on Side following the order of BorderLeftStyle to BorderBottomStyle: Top (2) maps to
    // BorderTopStyle.
    return BorderStyle(property(BorderLeftStyle + side, 0).toInt());
}

void Format::setBorderStyle(Side side, BorderStyle style)
{
    setProperty(BorderLeftStyle + side, int(style));
}

QColor Format::borderColor(Side side) const
{
    return property(BorderLeftColor + side).value<QColor>();
}

void Format::setBorderColor(Side side, const QColor &color)
{
    setProperty(BorderLeftColor + side, color);
}

Format::BorderStyle Format::diagonalBorderStyle() const
{
    return BorderStyle(property(BorderDiagonalStyle, 0).toInt());
}

void Format::setDiagonalBorderStyle(BorderStyle style)
{
    setProperty(BorderDiagonalStyle, int(style));
}

Format::DiagonalBorderType Format::diagonalBorderType() const
{
    return DiagonalBorderType(property(BorderDiagonalType, 0).toInt());
}

void Format::setDiagonalBorderType(DiagonalBorderType type)
{
    setProperty(BorderDiagonalType, int(type));
}

QColor Format::diagonalBorderColor() const
{
    return property(BorderDiagonalColor).value<QColor>();
}
void Format::setDiagonalBorderColor(const QColor &color)
{
    setProperty(BorderDiagonalColor, color);
}

Format::FillPattern Format::fillPattern() const
{
    return FillPattern(property(FillPatternProperty, 0).toInt());
}

void Format::setFillPattern(FillPattern pattern)
{
    setProperty(FillPatternProperty, int(pattern));
}

QColor Format::patternForegroundColor() const
{
    return property(FillForeground).value<QColor>();
}

void Format::setPatternForegroundColor(const QColor &color)
{
    // An invalid colour clears the property inside setProperty and leaves the pattern alone. An
    // explicit pattern, even PatternNone, is never overridden.
    setProperty(FillForeground, color);
    // A colour without a pattern would not show; Excel users expect a solid fill.
    if (color.isValid() && !hasProperty(FillPatternProperty))
        setFillPattern(PatternSolid);
}

QColor Format::patternBackgroundColor() const
{
    return property(FillBackground).value<QColor>();
}

void Format::setPatternBackgroundColor(const QColor &color)
{
    setProperty(FillBackground, color);
    // Same rule as the foreground: a solid pattern is added only when no pattern has been set.
    if (color.isValid() && !hasProperty(FillPatternProperty))
        setFillPattern(PatternSolid);
}

bool Format::locked() const
{
    // An absent value reads as true, unlike the other boolean getters.
    return property(Locked, true).toBool();
}
void Format::setLocked(bool locked)
{
    setProperty(Locked, locked);
}
bool Format::hidden() const
{
    return property(Hidden, false).toBool();
}
void Format::setHidden(bool hidden)
{
    setProperty(Hidden, hidden);
}

void Format::mergeFormat(const Format &modifier)
{
    // Goes through setProperty so this format's cached key is reset. A modifier with no data
    // changes nothing and leaves a null format null.
    if (!modifier.d)
        return;
    const QMap<int, QVariant> &other = modifier.d->properties;
    for (auto it = other.constBegin(); it != other.constEnd(); ++it)
        setProperty(it.key(), it.value());
}

bool Format::isValid() const
{
    // A format that only ever received invalid colours is valid yet empty, since setProperty still
    // allocates data for it.
    return d;
}

bool Format::isEmpty() const
{
    return !d || d->properties.isEmpty();
}

bool Format::hasProperty(int key) const
{
    return d && d->properties.contains(key);
}

QVariant Format::property(int key, const QVariant &fallback) const
{
    return d ? d->properties.value(key, fallback) : fallback;
}

void Format::setProperty(int key, const QVariant &value)
{
    // Colours QColor rejects clear the property rather than storing an invalid colour.
    if (value.userType() == QMetaType::QColor && !value.value<QColor>().isValid()) {
        clearProperty(key);
        // Allocates data even though nothing is stored, so isValid() reports the format as
        // touched.
        if (!d)
            d = new FormatData;
        return;
    }
    // Skips an unchanged value. The contains test is needed because value() returns a null
    // QVariant for a missing key, which would otherwise match setting a null value.
    if (!d)
        d = new FormatData;
    else if (d->properties.value(key) == value && d->properties.contains(key))
        return;
    d->properties.insert(key, value);
    // Any stored change invalidates the cached key so that key() rebuilds it.
    d->keyValid = false;
}

void Format::clearProperty(int key)
{
    // An absent key leaves both the map and the cached key as they are.
    if (!d || !d->properties.contains(key))
        return;
    d->properties.remove(key);
    d->keyValid = false;
}

const QMap<int, QVariant> &Format::properties() const
{
    return d ? d->properties : emptyProperties();
}

QByteArray Format::key() const
{
    // A null format gives an empty key, as does one whose properties were all cleared, so the two
    // compare equal.
    if (!d)
        return QByteArray();
    if (!d->keyValid) {
        QByteArray key;
        // QMap iterates in ascending key order, which makes the text canonical: bold with size 11
        // gives 10=11 then 14=true, each followed by the 0x1F separator, whatever order they were
        // set in.
        for (auto it = d->properties.constBegin(); it != d->properties.constEnd(); ++it) {
            key += QByteArray::number(it.key());
            key += '=';
            // Colours are written as #AARRGGBB so alpha is part of the key. Other values use their
            // string form, so an int 1 and a string "1" under the same key give the same text.
            if (it.value().userType() == QMetaType::QColor)
                key += it.value().value<QColor>().name(QColor::HexArgb).toLatin1();
            else
                key += it.value().toString().toUtf8();
            key += '\x1f';
        }
        d->key = key;
        d->keyValid = true;
    }
    return d->key;
}

} // namespace CvxXlsx
