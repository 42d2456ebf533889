/*
 * Declares the workbook model that worksheets belong to: an ordered list of owned sheets with the
 * active index, the shared format table, and the defined names. It also holds the switches that
 * decide how written strings are turned into numbers, links or rich text, the default date format,
 * and the date system used for serial conversions.
 */
#ifndef CVXXLSX_WORKBOOK_H
#define CVXXLSX_WORKBOOK_H

#include "base/cvxglobal.h"
#include "spreadsheet/xlsx/format.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

namespace CvxXlsx {

class Worksheet;

// One entry of definedNames; the formula is stored trimmed.
struct DefinedName
{
    QString name;
    QString formula; // without the leading "="
    QString comment;
    QString scope; // sheet name; empty: the whole workbook
};

// The sheets in order, the shared format table, defined names and the workbook-wide switches.
class Workbook final
{
public:
    // Seeds format slot 0 with the default format.
    Workbook();
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    int sheetCount() const { return int(m_sheets.size()); }
    Worksheet *sheet(int index) const;
    Worksheet *sheet(const QString &name) const;
    int indexOf(const QString &name) const;
    QStringList sheetNames() const;

    // A null name asks for a generated "SheetN"; null is returned for an invalid or taken name.
    Worksheet *addSheet(const QString &name = QString());
    Worksheet *insertSheet(int index, const QString &name = QString());
    bool renameSheet(const QString &oldName, const QString &newName);
    bool copySheet(const QString &sourceName, const QString &newName = QString());
    bool moveSheet(const QString &name, int index);
    // Fails for the only remaining sheet.
    bool deleteSheet(const QString &name);
    int activeSheetIndex() const { return m_active; }
    Worksheet *activeSheet() const { return sheet(m_active); }
    bool setActiveSheet(int index);

    // Excel's rules for sheet names: 1 to 31 characters, none of []:*?/\, no leading or
    // trailing apostrophe.
    static bool isValidSheetName(const QString &name);

    bool isStringsToNumbersEnabled() const { return m_stringsToNumbers; }
    void setStringsToNumbersEnabled(bool enable) { m_stringsToNumbers = enable; }
    bool isStringsToHyperlinksEnabled() const { return m_stringsToHyperlinks; }
    void setStringsToHyperlinksEnabled(bool enable) { m_stringsToHyperlinks = enable; }
    bool isHtmlToRichStringEnabled() const { return m_htmlToRichString; }
    void setHtmlToRichStringEnabled(bool enable) { m_htmlToRichString = enable; }
    QString defaultDateFormat() const { return m_defaultDateFormat; }
    void setDefaultDateFormat(const QString &format) { m_defaultDateFormat = format; }
    bool isDate1904() const { return m_date1904; }
    void setDate1904(bool enable) { m_date1904 = enable; }

    // Excel serial day numbers of this workbook's date system.
    double toSerial(const QDateTime &dateTime) const;
    QDateTime fromSerial(double serial) const;

    // Shared formats: equal formats get one id; id 0 is the default (empty) format.
    quint32 formatId(const Format &format);
    const Format &format(quint32 id) const;
    // Ids beyond the table count as not a date.
    bool isDateFormat(quint32 id) const
    {
        return id < quint32(m_formatIsDate.size()) && m_formatIsDate.at(id);
    }
    // The count includes the default format in slot 0.
    int formatCount() const { return m_formats.size(); }

    bool defineName(const QString &name, const QString &formula, const QString &comment = QString(),
        const QString &scope = QString());
    const QList<DefinedName> &definedNames() const { return m_names; }

private:
    QString nextSheetName();
    bool isNameFree(const QString &name) const;

    // Each sheet is owned here; moving a sheet moves its unique_ptr, not the sheet, so pointers to
    // it stay valid until it is deleted.
    std::vector<std::unique_ptr<Worksheet>> m_sheets;
    // Index into m_sheets; it stays 0 even before the first sheet exists.
    int m_active = 0;
    // Grows with every insertion, named or not, and feeds nextSheetName.
    int m_sheetCounter = 0;
    bool m_stringsToNumbers = false;
    bool m_stringsToHyperlinks = true;
    bool m_htmlToRichString = false;
    bool m_date1904 = false;
    QString m_defaultDateFormat = QStringLiteral("yyyy-mm-dd");
    QVector<Format> m_formats;
    // Entry i tells whether format i is a date or time format; kept parallel to m_formats.
    QVector<bool> m_formatIsDate;
    // From a format's key to its index in m_formats.
    QHash<QByteArray, quint32> m_formatIds;
    QList<DefinedName> m_names;
};

} // namespace CvxXlsx

#endif // CVXXLSX_WORKBOOK_H
