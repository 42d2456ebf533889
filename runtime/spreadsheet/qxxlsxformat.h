/*
 * Declares the script-facing wrapper for one cell format. Every property is a public slot so that
 * scripts can call it by name; numbers and colour strings are turned into CvxXlsx::Format values
 * in the implementation. The object owns a single Format by value, so no workbook sees a change
 * until that value is taken out through formatOf or getFormat.
 */
#ifndef QXXLSXFORMAT_H
#define QXXLSXFORMAT_H

#include "base/cvxglobal.h"
#include "spreadsheet/xlsx/format.h"

#include <QObject>
#include <QString>

// Script face of a cell format. Colours are exchanged as text ("#rrggbb" from the getters);
// enumerations as the numbers of CvxXlsx::Format.
class QxXlsxFormat final : public QObject
{
    Q_OBJECT
public:
    // If a parent is given, Qt's object tree deletes this object together with that parent.
    explicit QxXlsxFormat(QObject *parent = nullptr);

    // The format a workbook method should use for a script's format argument: the default
    // format for null or for an object that is not a format object.
    static CvxXlsx::Format formatOf(const QObject *object);

public slots:
    int numberFormatIndex();
    void setNumberFormatIndex(int _format);
    QString numberFormat();
    void setNumberFormat(const QString &_format);
    // Passes both the id and the format string to Format in one call.
    void setNumberFormat(int id, const QString &_format);
    bool isDateTimeFormat();

    int fontSize();
    void setFontSize(int size);
    bool fontItalic();
    void setFontItalic(bool italic);
    bool fontStrikeOut();
    void setFontStrikeOut(bool _StrikeOut);
    QString fontColor();
    void setFontColor(const QString &color);
    bool fontBold();
    void setFontBold(bool bold);
    int fontScript();
    void setFontScript(int _FontScript);
    int fontUnderline();
    void setFontUnderline(int _FontUnderline);
    bool fontOutline();
    void setFontOutline(bool outline);
    QString fontName();
    void setFontName(const QString &_fontName);

    int horizontalAlignment();
    void setHorizontalAlignment(int align);
    int verticalAlignment();
    void setVerticalAlignment(int align);
    bool textWrap();
    void setTextWarp(bool textWrap);
    int rotation();
    void setRotation(int rotation);
    int indent();
    void setIndent(int indent);
    bool shrinkToFit();
    void setShrinkToFit(bool shink);

    // These two apply to the borders as a whole and have no getters; only the per-side accessors
    // can read back.
    void setBorderStyle(int style);
    void setBorderColor(const QString &color);
    int leftBorderStyle();
    void setLeftBorderStyle(int style);
    QString leftBorderColor();
    void setLeftBorderColor(const QString &color);
    int rightBorderStyle();
    void setRightBorderStyle(int style);
    QString rightBorderColor();
    void setRightBorderColor(const QString &color);
    int topBorderStyle();
    void setTopBorderStyle(int style);
    QString topBorderColor();
    void setTopBorderColor(const QString &color);
    int bottomBorderStyle();
    void setBottomBorderStyle(int style);
    QString bottomBorderColor();
    void setBottomBorderColor(const QString &color);
    int diagonalBorderStyle();
    void setDiagonalBorderStyle(int style);
    int diagonalBorderType();
    void setDiagonalBorderType(int style);
    QString diagonalBorderColor();
    void setDiagonalBorderColor(const QString &color);

    int fillPattern();
    void setFillPattern(int pattern);
    QString patternForegroundColor();
    void setPatternForegroundColor(const QString &color);
    QString patternBackgroundColor();
    void setPatternBackgroundColor(const QString &color);

    bool locked();
    void setLocked(bool locked);
    bool hidden();
    void setHidden(bool hidden);

    // The parameter is a plain QObject so that scripts can pass any object; anything that is not a
    // format object counts as the default format.
    void mergeFormat(QObject *modifier);
    bool isValid();
    bool isEmpty();
    CvxXlsx::Format getFormat();

private:
    // Holds the only state of the object; every slot reads or writes it directly.
    CvxXlsx::Format m_format;
};

#endif // QXXLSXFORMAT_H
