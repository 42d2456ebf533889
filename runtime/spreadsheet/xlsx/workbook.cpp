/*
 * Keeps a workbook's sheets in order together with the active index, hands out shared format ids,
 * stores defined names, and converts between dates and Excel serial day numbers. Sheet operations
 * find a sheet by exact name through indexOf, then keep m_active on the same sheet across
 * insertion, move and deletion, and keep defined-name scopes, which are sheet names, in step on
 * rename and delete. Formats are deduplicated by their key into an append-only table whose slot 0
 * is the default format set up by the constructor. A parallel vector marks date formats, so that
 * reading a number can turn it back into a date.
 */
#include "spreadsheet/xlsx/workbook.h"

#include "spreadsheet/xlsx/cellreference.h"
#include "spreadsheet/xlsx/worksheet.h"

#include <QRegularExpression>

#include <cmath>

namespace CvxXlsx {

Workbook::Workbook()
{
    // Slot 0 is the default format, so id 0 always resolves; m_formatIsDate must grow in step with
    // m_formats.
    m_formats.append(Format());
    m_formatIsDate.append(false);
}

Workbook::~Workbook() = default;

Worksheet *Workbook::sheet(int index) const
{
    // Any index out of range gives null, including the -1 from indexOf, so sheet(name) needs no
    // check of its own.
    return index >= 0 && index < sheetCount() ? m_sheets[size_t(index)].get() : nullptr;
}

Worksheet *Workbook::sheet(const QString &name) const
{
    return sheet(indexOf(name));
}

// The comparison is exact and case-sensitive, unlike isNameFree; -1 when no sheet matches.
int Workbook::indexOf(const QString &name) const
{
    for (int i = 0; i < sheetCount(); ++i) {
        if (m_sheets[size_t(i)]->name() == name)
            return i;
    }
    return -1;
}

QStringList Workbook::sheetNames() const
{
    QStringList names;
    for (const auto &sheet : m_sheets)
        names.append(sheet->name());
    return names;
}

bool Workbook::isValidSheetName(const QString &name)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\[\\]:*?/\\\\]"));
    return !name.isEmpty() && name.size() <= 31 && !name.contains(forbidden)
        && !name.startsWith(QLatin1Char('\'')) && !name.endsWith(QLatin1Char('\''));
}

bool Workbook::isNameFree(const QString &name) const
{
    // Excel compares sheet names without regard to case.
    for (const auto &sheet : m_sheets) {
        if (sheet->name().compare(name, Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

// The counter only grows, so a deleted sheet's number is not handed out again; if "Sheet4" is
// taken in any case, the loop goes on to "Sheet5".
QString Workbook::nextSheetName()
{
    QString name;
    do
        name = QStringLiteral("Sheet%1").arg(++m_sheetCounter);
    while (!isNameFree(name));
    return name;
}

Worksheet *Workbook::addSheet(const QString &name)
{
    return insertSheet(sheetCount(), name);
}

// An index equal to sheetCount appends. Only a null name asks for a generated one; an empty but
// non-null name fails validation.
Worksheet *Workbook::insertSheet(int index, const QString &name)
{
    if (index < 0 || index > sheetCount())
        return nullptr;
    QString sheetName = name;
    if (sheetName.isNull()) {
        sheetName = nextSheetName();
    } else {
        if (!isValidSheetName(sheetName) || !isNameFree(sheetName))
            return nullptr;
        // A named sheet still takes a number, so after addSheet("Data") on an empty workbook the
        // next generated name is "Sheet2".
        ++m_sheetCounter;
    }
    m_sheets.insert(m_sheets.begin() + index, std::make_unique<Worksheet>(this, sheetName));
    // Keeps the same sheet active: with sheet 1 active, inserting at 0 makes the active index 2.
    // The very first sheet leaves m_active at 0.
    if (sheetCount() > 1 && index <= m_active)
        ++m_active;
    return m_sheets[size_t(index)].get();
}

bool Workbook::renameSheet(const QString &oldName, const QString &newName)
{
    Worksheet *target = sheet(oldName);
    if (!target || !isValidSheetName(newName))
        return false;
    // A change of case only must pass, because isNameFree would find the sheet itself.
    if (oldName == newName)
        return true;
    if (oldName.compare(newName, Qt::CaseInsensitive) != 0 && !isNameFree(newName))
        return false;
    target->setName(newName);
    // Defined names scoped to the sheet follow it to its new name.
    for (DefinedName &name : m_names) {
        if (name.scope == oldName)
            name.scope = newName;
    }
    return true;
}

bool Workbook::copySheet(const QString &sourceName, const QString &newName)
{
    const int index = indexOf(sourceName);
    if (index < 0)
        return false;
    QString name = newName;
    if (name.isEmpty()) {
        // Copying "Budget" tries "Budget(2)", then "Budget(3)" and so on; the source name is cut
        // so that name and suffix together stay within 31 characters.
        for (int n = 2;; ++n) {
            const QString suffix = QStringLiteral("(%1)").arg(n);
            name = sourceName.left(31 - suffix.size()) + suffix;
            if (isNameFree(name))
                break;
        }
    }
    // addSheet validates the given or generated name; the copy always goes to the end.
    Worksheet *copy = addSheet(name);
    if (!copy)
        return false;
    copy->copyFrom(*m_sheets[size_t(index)]);
    return true;
}

bool Workbook::moveSheet(const QString &name, int index)
{
    const int from = indexOf(name);
    if (from < 0 || index < 0 || index >= sheetCount())
        return false;
    // The active sheet is remembered by pointer, because the indices shift in the move.
    Worksheet *active = activeSheet();
    std::unique_ptr<Worksheet> moved = std::move(m_sheets[size_t(from)]);
    m_sheets.erase(m_sheets.begin() + from);
    m_sheets.insert(m_sheets.begin() + index, std::move(moved));
    for (int i = 0; i < sheetCount(); ++i) {
        if (m_sheets[size_t(i)].get() == active)
            m_active = i;
    }
    return true;
}

bool Workbook::deleteSheet(const QString &name)
{
    const int index = indexOf(name);
    // A workbook always keeps one sheet; Excel cannot open one without.
    if (index < 0 || sheetCount() <= 1)
        return false;
    m_sheets.erase(m_sheets.begin() + index);
    // Walks backwards so that removeAt does not skip the entry after a removed one.
    for (int i = m_names.size() - 1; i >= 0; --i) {
        if (m_names.at(i).scope == name)
            m_names.removeAt(i);
    }
    // If a sheet before the active one is deleted, the active index moves down one. If the active
    // sheet was the last one, it falls to the new last sheet: with 3 sheets and index 2 active,
    // deleting it gives 1. Deleting the active sheet elsewhere leaves the sheet that followed it
    // active.
    if (m_active > index || m_active >= sheetCount())
        --m_active;
    return true;
}

bool Workbook::setActiveSheet(int index)
{
    if (!sheet(index))
        return false;
    m_active = index;
    return true;
}

namespace {
// The serial bound fromSerial accepts on either side of zero.
constexpr double maxSerialDays = 2958466;
}

double Workbook::toSerial(const QDateTime &dateTime) const
{
    // Cells hold wall-clock time without a zone: instants from scripts are taken in local time.
    const QDateTime local = dateTime.timeSpec() == Qt::LocalTime ? dateTime : dateTime.toLocalTime();
    // With the 1900 system counted from 30 December 1899, 1 March 1900 is day 61 as in Excel;
    // earlier dates are corrected below.
    const QDate epoch = m_date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // The time adds a fraction of a day: noon on 2 January 1900 gives 3 + 0.5, then minus 1 below,
    // so 2.5.
    double serial = double(epoch.daysTo(local.date())) + local.time().msecsSinceStartOfDay() / 86400000.0;
    // Excel counts a 29 February 1900 that never was; days before it are one lower.
    if (!m_date1904 && local.date() < QDate(1900, 3, 1))
        serial -= 1;
    return serial;
}

QDateTime Workbook::fromSerial(double serial) const
{
    const QDate epoch = m_date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // Beyond the dates a workbook can hold (31 December 9999) a serial names no date; a value of
    // a damaged file must not overflow the day count.
    if (!std::isfinite(serial) || serial < -maxSerialDays || serial > maxSerialDays)
        return QDateTime();
    // The inverse of the correction in toSerial: serial 1 becomes day 2, which is 1 January 1900.
    if (!m_date1904 && serial < 61)
        serial += 1;
    // The floor keeps the fraction positive for negative serials: -0.25 gives day -1 and 0.75 of a
    // day, 18:00 on the day before the epoch.
    qint64 days = qint64(std::floor(serial));
    qint64 msecs = qint64(std::llround((serial - double(days)) * 86400000.0));
    // Rounding can reach a whole day, e.g. a fraction of 0.9999999999; it carries into the next
    // day so QTime gets a valid time.
    if (msecs >= 86400000) {
        ++days;
        msecs -= 86400000;
    }
    // Built from date and time, not by adding milliseconds, so a change of daylight saving time
    // within the day does not move the wall-clock time.
    return QDateTime(epoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

quint32 Workbook::formatId(const Format &format)
{
    // Empty formats share id 0 and never enter the hash.
    if (format.isEmpty())
        return 0;
    // Equal formats have equal keys; ids are indices into m_formats and are never reused.
    const QByteArray key = format.key();
    const auto it = m_formatIds.constFind(key);
    if (it != m_formatIds.constEnd())
        return it.value();
    const quint32 id = quint32(m_formats.size());
    m_formats.append(format);
    m_formatIsDate.append(format.isDateTimeFormat());
    m_formatIds.insert(key, id);
    return id;
}

const Format &Workbook::format(quint32 id) const
{
    // An unknown id resolves to the default format.
    return id < quint32(m_formats.size()) ? m_formats.at(int(id)) : m_formats.at(0);
}

bool Workbook::defineName(
    const QString &name, const QString &formula, const QString &comment, const QString &scope)
{
    // A letter, underscore or backslash first, then letters, digits, underscores, dots or
    // backslashes.
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z_\\\\][A-Za-z0-9_.\\\\]*$"));
    QString text = formula.trimmed();
    if (text.startsWith(QLatin1Char('=')))
        text.remove(0, 1);
    // A name that reads as a cell reference would be ambiguous in formulas.
    if (!validName.match(name).hasMatch() || CellReference(name).isValid() || text.isEmpty())
        return false;
    // The scope must name an existing sheet exactly, case included.
    if (!scope.isEmpty() && indexOf(scope) < 0)
        return false;
    // Duplicates are checked within one scope and ignore case; the same name may exist for the
    // whole workbook and for a sheet.
    for (const DefinedName &existing : qAsConst(m_names)) {
        if (existing.scope == scope && existing.name.compare(name, Qt::CaseInsensitive) == 0)
            return false;
    }
    m_names.append({name, text, comment, scope});
    return true;
}

} // namespace CvxXlsx
