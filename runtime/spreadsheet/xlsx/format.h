/*
 * Declares Format, a value type holding a sparse map of cell format properties keyed by the
 * Property enum, with typed accessors over it. Enum-valued settings are stored as ints under their
 * keys and cast back by the getters. Copies share one FormatData through QSharedDataPointer and
 * detach on change, and equality compares the canonical key() text.
 */
#ifndef CVXXLSX_FORMAT_H
#define CVXXLSX_FORMAT_H

#include "base/cvxglobal.h"

#include <QByteArray>
#include <QColor>
#include <QMap>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QVariant>

namespace CvxXlsx {

// Defined in format.cpp; the copy operations and destructor are defined there too, where this type
// is complete.
class FormatData;

// A cell format: a set of explicitly given properties over Excel's defaults. Copies share their
// data until one of them changes, so the many cells of a table hold one format.
class Format final
{
public:
    enum FontScript { FontScriptNormal, FontScriptSuper, FontScriptSub };
    enum FontUnderline {
        FontUnderlineNone,
        FontUnderlineSingle,
        FontUnderlineDouble,
        FontUnderlineSingleAccounting,
        FontUnderlineDoubleAccounting
    };
    enum HorizontalAlignment {
        AlignHGeneral,
        AlignLeft,
        AlignHCenter,
        AlignRight,
        AlignHFill,
        AlignHJustify,
        AlignHMerge,
        AlignHDistributed
    };
    // verticalAlignment() reads an absent value as AlignBottom, not AlignTop.
    enum VerticalAlignment { AlignTop, AlignVCenter, AlignBottom, AlignVJustify, AlignVDistributed };
    enum BorderStyle {
        BorderNone,
        BorderThin,
        BorderMedium,
        BorderDashed,
        BorderDotted,
        BorderThick,
        BorderDouble,
        BorderHair,
        BorderMediumDashed,
        BorderDashDot,
        BorderMediumDashDot,
        BorderDashDotDot,
        BorderMediumDashDotDot,
        BorderSlantDashDot
    };
    enum DiagonalBorderType { DiagonalBorderNone, DiagonalBorderDown, DiagonalBorderUp, DiagonalBorderBoth };
    enum FillPattern {
        PatternNone,
        PatternSolid,
        PatternMediumGray,
        PatternDarkGray,
        PatternLightGray,
        PatternDarkHorizontal,
        PatternDarkVertical,
        PatternDarkDown,
        PatternDarkUp,
        PatternDarkGrid,
        PatternDarkTrellis,
        PatternLightHorizontal,
        PatternLightVertical,
        PatternLightDown,
        PatternLightUp,
        PatternLightTrellis,
        PatternGray125,
        PatternGray0625,
        PatternLightGrid
    };
    // The order must stay Left, Right, Top, Bottom, because the border accessors add a Side to
    // BorderLeftStyle and to BorderLeftColor.
    enum Side { Left, Right, Top, Bottom };

    // Property keys; the numbers only matter inside the process.
    enum Property {
        // When both are set, numberFormat() returns the code and numberFormatIndex() the id.
        NumFmtId = 1,
        NumFmtCode,
        FontSize = 10,
        FontItalic,
        FontStrikeOut,
        FontColor,
        FontBold,
        FontScriptProperty,
        FontUnderlineProperty,
        FontOutline,
        FontName,
        AlignH = 30,
        AlignV,
        Wrap,
        Rotation,
        Indent,
        Shrink,
        // The four side styles and the four side colours must each stay consecutive and in Side
        // order.
        BorderLeftStyle = 50,
        BorderRightStyle,
        BorderTopStyle,
        BorderBottomStyle,
        BorderDiagonalStyle,
        BorderLeftColor,
        BorderRightColor,
        BorderTopColor,
        BorderBottomColor,
        BorderDiagonalColor,
        BorderDiagonalType,
        FillPatternProperty = 70,
        FillForeground,
        FillBackground,
        Locked = 80,
        Hidden
    };

    Format();
    Format(const Format &other);
    Format &operator=(const Format &other);
    ~Format();

    // Returns the explicit id, or else the built-in id whose text equals the code, or else 0.
    int numberFormatIndex() const;
    void setNumberFormatIndex(int format);
    QString numberFormat() const;
    void setNumberFormat(const QString &format);
    void setNumberFormat(int id, const QString &format);
    // False when neither an id nor a code is set.
    bool isDateTimeFormat() const;

    int fontSize() const;
    void setFontSize(int size);
    bool fontItalic() const;
    void setFontItalic(bool italic);
    bool fontStrikeOut() const;
    void setFontStrikeOut(bool strikeOut);
    QColor fontColor() const;
    void setFontColor(const QColor &color);
    bool fontBold() const;
    void setFontBold(bool bold);
    FontScript fontScript() const;
    void setFontScript(FontScript script);
    FontUnderline fontUnderline() const;
    void setFontUnderline(FontUnderline underline);
    bool fontOutline() const;
    void setFontOutline(bool outline);
    QString fontName() const;
    void setFontName(const QString &name);

    HorizontalAlignment horizontalAlignment() const;
    void setHorizontalAlignment(HorizontalAlignment align);
    VerticalAlignment verticalAlignment() const;
    void setVerticalAlignment(VerticalAlignment align);
    bool textWrap() const;
    void setTextWrap(bool wrap);
    int rotation() const;
    void setRotation(int rotation);
    int indent() const;
    void setIndent(int indent);
    bool shrinkToFit() const;
    void setShrinkToFit(bool shrink);

    // Applies to the four sides, not the diagonal.
    void setBorderStyle(BorderStyle style);
    void setBorderColor(const QColor &color);
    BorderStyle borderStyle(Side side) const;
    void setBorderStyle(Side side, BorderStyle style);
    QColor borderColor(Side side) const;
    void setBorderColor(Side side, const QColor &color);
    BorderStyle diagonalBorderStyle() const;
    void setDiagonalBorderStyle(BorderStyle style);
    DiagonalBorderType diagonalBorderType() const;
    void setDiagonalBorderType(DiagonalBorderType type);
    QColor diagonalBorderColor() const;
    void setDiagonalBorderColor(const QColor &color);

    FillPattern fillPattern() const;
    void setFillPattern(FillPattern pattern);
    QColor patternForegroundColor() const;
    // A valid colour also sets PatternSolid when no pattern was given.
    void setPatternForegroundColor(const QColor &color);
    QColor patternBackgroundColor() const;
    void setPatternBackgroundColor(const QColor &color);

    // Defaults to true when never set.
    bool locked() const;
    void setLocked(bool locked);
    bool hidden() const;
    void setHidden(bool hidden);

    // Properties of modifier replace those of this format.
    void mergeFormat(const Format &modifier);
    // True once a property has been set; a format never touched stands for the default.
    bool isValid() const;
    // True for a null format and for one whose properties were all cleared.
    bool isEmpty() const;

    bool hasProperty(int key) const;
    QVariant property(int key, const QVariant &fallback = QVariant()) const;
    // An invalid QColor clears the key instead; setting an equal value leaves the cached key
    // intact.
    void setProperty(int key, const QVariant &value);
    void clearProperty(int key);
    const QMap<int, QVariant> &properties() const;

    // Canonical text of the properties: equal formats give equal keys (used to share formats).
    QByteArray key() const;
    // Compares key texts, so an untouched format equals an emptied one.
    bool operator==(const Format &other) const { return key() == other.key(); }
    bool operator!=(const Format &other) const { return !(*this == other); }

    // Excel's built-in number format text of id, empty when id is not built in.
    static QString builtinNumberFormat(int id);
    // A non-empty code decides alone; an empty code defers to the built-in id ranges.
    static bool isDateTimeNumberFormat(int id, const QString &code);

private:
    // Null until the first setProperty; every getter treats null as all defaults.
    QSharedDataPointer<FormatData> d;
};

} // namespace CvxXlsx

// Lets Format travel inside QVariant, as QVariant::value<Format>() requires.
Q_DECLARE_METATYPE(CvxXlsx::Format)

#endif // CVXXLSX_FORMAT_H
