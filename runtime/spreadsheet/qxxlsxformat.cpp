/*
 * Wraps one CvxXlsx::Format value for scripts. Getters read from that value and setters write into
 * it. Setters that take numbers first check them against the last enumerator or a limit of the
 * file format, and silently ignore anything outside it. Colours cross as text: setters build a
 * QColor from the string and getters return QColor::name(). One macro generates the per-side
 * border accessors. formatOf and getFormat hand the stored value to workbook code, and mergeFormat
 * folds another script format into this one.
 */
#include "spreadsheet/qxxlsxformat.h"

#include <QColor>

using CvxXlsx::Format;

namespace {

// Values outside an enumeration are refused rather than stored as numbers Excel cannot read.
bool inRange(int value, int last)
{
    // Both ends are inclusive. For example, setRotation(181) calls inRange(181, 180), which is
    // false, so the stored rotation stays as it was.
    return value >= 0 && value <= last;
}

} // namespace

QxXlsxFormat::QxXlsxFormat(QObject *parent)
    : QObject(parent)
{
}

Format QxXlsxFormat::formatOf(const QObject *object)
{
    const auto *format = qobject_cast<const QxXlsxFormat *>(object);
    // qobject_cast gives null both for a null argument and for a QObject of another class, so
    // either case falls back to a default-constructed Format. Otherwise the wrapped value is
    // returned as a copy.
    return format ? format->m_format : Format();
}

int QxXlsxFormat::numberFormatIndex()
{
    return m_format.numberFormatIndex();
}
void QxXlsxFormat::setNumberFormatIndex(int _format)
{
    // Unlike the enumeration setters below, the index is passed on unchecked.
    m_format.setNumberFormatIndex(_format);
}
QString QxXlsxFormat::numberFormat()
{
    return m_format.numberFormat();
}
void QxXlsxFormat::setNumberFormat(const QString &_format)
{
    m_format.setNumberFormat(_format);
}
void QxXlsxFormat::setNumberFormat(int id, const QString &_format)
{
    m_format.setNumberFormat(id, _format);
}
bool QxXlsxFormat::isDateTimeFormat()
{
    return m_format.isDateTimeFormat();
}

int QxXlsxFormat::fontSize()
{
    return m_format.fontSize();
}

void QxXlsxFormat::setFontSize(int size)
{
    // Sizes 1 to 409 are stored. A size of 0, a negative size or 410 leaves the previous size in
    // place.
    if (size > 0 && size <= 409)
        m_format.setFontSize(size);
}

bool QxXlsxFormat::fontItalic()
{
    return m_format.fontItalic();
}
void QxXlsxFormat::setFontItalic(bool italic)
{
    m_format.setFontItalic(italic);
}
bool QxXlsxFormat::fontStrikeOut()
{
    return m_format.fontStrikeOut();
}
void QxXlsxFormat::setFontStrikeOut(bool _StrikeOut)
{
    m_format.setFontStrikeOut(_StrikeOut);
}
QString QxXlsxFormat::fontColor()
{
    // name() gives the "#rrggbb" form, whatever text was used to set the colour.
    return m_format.fontColor().name();
}
void QxXlsxFormat::setFontColor(const QString &color)
{
    // QColor accepts "#rrggbb" and named colours. Text it cannot parse gives an invalid QColor,
    // which is passed on as is.
    m_format.setFontColor(QColor(color));
}
bool QxXlsxFormat::fontBold()
{
    return m_format.fontBold();
}
void QxXlsxFormat::setFontBold(bool bold)
{
    m_format.setFontBold(bold);
}
int QxXlsxFormat::fontScript()
{
    return m_format.fontScript();
}

void QxXlsxFormat::setFontScript(int _FontScript)
{
    // FontScriptSub is used as the last allowed value, so -1 or anything past it is dropped.
    if (inRange(_FontScript, Format::FontScriptSub))
        m_format.setFontScript(Format::FontScript(_FontScript));
}

int QxXlsxFormat::fontUnderline()
{
    return m_format.fontUnderline();
}

void QxXlsxFormat::setFontUnderline(int _FontUnderline)
{
    // Any value from 0 up to FontUnderlineDoubleAccounting is stored; others are ignored.
    if (inRange(_FontUnderline, Format::FontUnderlineDoubleAccounting))
        m_format.setFontUnderline(Format::FontUnderline(_FontUnderline));
}

bool QxXlsxFormat::fontOutline()
{
    return m_format.fontOutline();
}
void QxXlsxFormat::setFontOutline(bool outline)
{
    m_format.setFontOutline(outline);
}
QString QxXlsxFormat::fontName()
{
    return m_format.fontName();
}
void QxXlsxFormat::setFontName(const QString &_fontName)
{
    m_format.setFontName(_fontName);
}

int QxXlsxFormat::horizontalAlignment()
{
    return m_format.horizontalAlignment();
}

void QxXlsxFormat::setHorizontalAlignment(int align)
{
    // Accepts 0 through AlignHDistributed; out-of-range numbers leave the alignment unchanged.
    if (inRange(align, Format::AlignHDistributed))
        m_format.setHorizontalAlignment(Format::HorizontalAlignment(align));
}

int QxXlsxFormat::verticalAlignment()
{
    return m_format.verticalAlignment();
}

void QxXlsxFormat::setVerticalAlignment(int align)
{
    // Accepts 0 through AlignVDistributed, on the same terms as the horizontal setter.
    if (inRange(align, Format::AlignVDistributed))
        m_format.setVerticalAlignment(Format::VerticalAlignment(align));
}

bool QxXlsxFormat::textWrap()
{
    return m_format.textWrap();
}
void QxXlsxFormat::setTextWarp(bool textWrap)
{
    m_format.setTextWrap(textWrap);
}
int QxXlsxFormat::rotation()
{
    return m_format.rotation();
}

// For example, 200 is ignored while 255 is kept, even though 255 lies above the 0–180 band.
void QxXlsxFormat::setRotation(int rotation)
{
    // 0 to 90 up, 91 to 180 down, 255 stacked: the values the file format allows.
    if (inRange(rotation, 180) || rotation == 255)
        m_format.setRotation(rotation);
}

int QxXlsxFormat::indent()
{
    return m_format.indent();
}

void QxXlsxFormat::setIndent(int indent)
{
    // Indents from 0 to 250 are kept; 251 or a negative value is ignored.
    if (inRange(indent, 250))
        m_format.setIndent(indent);
}

bool QxXlsxFormat::shrinkToFit()
{
    return m_format.shrinkToFit();
}
void QxXlsxFormat::setShrinkToFit(bool shink)
{
    m_format.setShrinkToFit(shink);
}

// Uses the one-argument Format::setBorderStyle rather than a per-side call, with the same range
// check as the side setters.
void QxXlsxFormat::setBorderStyle(int style)
{
    if (inRange(style, Format::BorderSlantDashDot))
        m_format.setBorderStyle(Format::BorderStyle(style));
}

// Goes through the one-argument Format::setBorderColor, so no side is named here.
void QxXlsxFormat::setBorderColor(const QString &color)
{
    m_format.setBorderColor(QColor(color));
}

// lower becomes the prefix of the two getters, Upper goes after "set" in the two setters, and side
// is passed to the Format overloads that take a border side.
#define CVX_BORDER_SIDE(lower, Upper, side)                                                                  \
    int QxXlsxFormat::lower##BorderStyle()                                                                   \
    {                                                                                                        \
        return m_format.borderStyle(side);                                                                   \
    }                                                                                                        \
    void QxXlsxFormat::set##Upper##BorderStyle(int style)                                                    \
    {                                                                                                        \
        if (inRange(style, Format::BorderSlantDashDot))                                                      \
            m_format.setBorderStyle(side, Format::BorderStyle(style));                                       \
    }                                                                                                        \
    QString QxXlsxFormat::lower##BorderColor()                                                               \
    {                                                                                                        \
        return m_format.borderColor(side).name();                                                            \
    }                                                                                                        \
    void QxXlsxFormat::set##Upper##BorderColor(const QString &color)                                         \
    {                                                                                                        \
        m_format.setBorderColor(side, QColor(color));                                                        \
    }

// For example, the Left line defines leftBorderStyle, setLeftBorderStyle, leftBorderColor and
// setLeftBorderColor.
CVX_BORDER_SIDE(left, Left, Format::Left)
CVX_BORDER_SIDE(right, Right, Format::Right)
CVX_BORDER_SIDE(top, Top, Format::Top)
CVX_BORDER_SIDE(bottom, Bottom, Format::Bottom)

#undef CVX_BORDER_SIDE

int QxXlsxFormat::diagonalBorderStyle()
{
    return m_format.diagonalBorderStyle();
}

void QxXlsxFormat::setDiagonalBorderStyle(int style)
{
    // The diagonal style has the same valid range as the four side styles.
    if (inRange(style, Format::BorderSlantDashDot))
        m_format.setDiagonalBorderStyle(Format::BorderStyle(style));
}

int QxXlsxFormat::diagonalBorderType()
{
    return m_format.diagonalBorderType();
}

void QxXlsxFormat::setDiagonalBorderType(int style)
{
    // A type is kept only if it lies between 0 and DiagonalBorderBoth.
    if (inRange(style, Format::DiagonalBorderBoth))
        m_format.setDiagonalBorderType(Format::DiagonalBorderType(style));
}

QString QxXlsxFormat::diagonalBorderColor()
{
    return m_format.diagonalBorderColor().name();
}
void QxXlsxFormat::setDiagonalBorderColor(const QString &color)
{
    m_format.setDiagonalBorderColor(QColor(color));
}

int QxXlsxFormat::fillPattern()
{
    return m_format.fillPattern();
}

void QxXlsxFormat::setFillPattern(int pattern)
{
    // Patterns from 0 up to PatternLightGrid are accepted.
    if (inRange(pattern, Format::PatternLightGrid))
        m_format.setFillPattern(Format::FillPattern(pattern));
}

QString QxXlsxFormat::patternForegroundColor()
{
    return m_format.patternForegroundColor().name();
}
void QxXlsxFormat::setPatternForegroundColor(const QString &color)
{
    m_format.setPatternForegroundColor(QColor(color));
}
QString QxXlsxFormat::patternBackgroundColor()
{
    return m_format.patternBackgroundColor().name();
}
void QxXlsxFormat::setPatternBackgroundColor(const QString &color)
{
    m_format.setPatternBackgroundColor(QColor(color));
}

bool QxXlsxFormat::locked()
{
    return m_format.locked();
}
void QxXlsxFormat::setLocked(bool locked)
{
    m_format.setLocked(locked);
}
bool QxXlsxFormat::hidden()
{
    return m_format.hidden();
}
void QxXlsxFormat::setHidden(bool hidden)
{
    m_format.setHidden(hidden);
}

void QxXlsxFormat::mergeFormat(QObject *modifier)
{
    // The argument goes through formatOf first. A null argument or one that is not a format object
    // therefore merges a default Format, and what that does depends on Format::mergeFormat.
    m_format.mergeFormat(formatOf(modifier));
}

bool QxXlsxFormat::isValid()
{
    return m_format.isValid();
}
bool QxXlsxFormat::isEmpty()
{
    return m_format.isEmpty();
}

Format QxXlsxFormat::getFormat()
{
    // The caller gets a copy, so later changes made through this object do not reach it.
    return m_format;
}
