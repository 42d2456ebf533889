/*
 * Document holds one workbook and passes every cell, row, column, image, chart and merge call to
 * that workbook's active sheet, while sheet and defined-name calls go to the workbook itself.
 * Loading happens only in the path constructor, through DocumentReader, which fills the workbook,
 * the properties and the list of unkept parts. Saving goes through DocumentWriter. The unreadable
 * flag and the unkept list together decide whether the file at the document's path may be written
 * over.
 */
#include "spreadsheet/xlsx/document.h"

#include "spreadsheet/xlsx/chart.h"
#include "spreadsheet/xlsx/documentreader.h"
#include "spreadsheet/xlsx/documentwriter.h"
#include "spreadsheet/xlsx/workbook.h"
#include "spreadsheet/xlsx/worksheet.h"

#include <QFileInfo>

namespace CvxXlsx {

Document::Document()
{
    // A new document starts with a workbook holding one sheet, so calls on the current worksheet
    // have a sheet to act on.
    reset();
}

Document::Document(const QString &path)
    : m_path(path)
{
    reset();
    // An empty or missing path keeps the fresh one-sheet workbook but remembers the path, so
    // save() creates the file there.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    if (!DocumentReader::read(*this, path)) {
        // Whatever was read is discarded: a half-read workbook would be saved as if complete.
        reset();
        // Set after reset(), which leaves this flag alone; from here on save() and saveAs() refuse
        // to write to the file at m_path.
        m_sourceUnreadable = true;
    }
}

Document::~Document() = default;

// m_path and m_sourceUnreadable are left as they are; only the workbook, the properties and the
// unkept list start over.
void Document::reset()
{
    m_workbook = std::make_unique<Workbook>();
    m_workbook->addSheet();
    m_properties.clear();
    m_unkept.clear();
}

Worksheet *Document::currentWorksheet() const
{
    return m_workbook->activeSheet();
}

bool Document::write(const QString &cell, const QVariant &value, const Format &format)
{
    // An A1-style reference such as "C5"; an invalid one makes write return false without touching
    // the sheet, and read return an invalid QVariant.
    const CellReference ref(cell);
    return ref.isValid() && write(ref.row(), ref.column(), value, format);
}

bool Document::write(int row, int column, const QVariant &value, const Format &format)
{
    return currentWorksheet()->write(row, column, value, format);
}

QVariant Document::read(const QString &cell) const
{
    const CellReference ref(cell);
    return ref.isValid() ? read(ref.row(), ref.column()) : QVariant();
}

QVariant Document::read(int row, int column) const
{
    return currentWorksheet()->read(row, column);
}

bool Document::insertImage(int row, int column, const QImage &image)
{
    return currentWorksheet()->insertImage(row, column, image);
}

Chart *Document::insertChart(int row, int column, const QSize &size)
{
    return currentWorksheet()->insertChart(row, column, size);
}

bool Document::mergeCells(const CellRange &range, const Format &format)
{
    return currentWorksheet()->mergeCells(range, format);
}

bool Document::unmergeCells(const CellRange &range)
{
    return currentWorksheet()->unmergeCells(range);
}

bool Document::setColumnWidth(int first, int last, double width)
{
    return currentWorksheet()->setColumnWidth(first, last, width);
}

bool Document::setColumnFormat(int first, int last, const Format &format)
{
    return currentWorksheet()->setColumnFormat(first, last, format);
}

bool Document::setColumnHidden(int first, int last, bool hidden)
{
    return currentWorksheet()->setColumnHidden(first, last, hidden);
}

double Document::columnWidth(int column) const
{
    return currentWorksheet()->columnWidth(column);
}

bool Document::isColumnHidden(int column) const
{
    return currentWorksheet()->isColumnHidden(column);
}

bool Document::setRowHeight(int first, int last, double height)
{
    return currentWorksheet()->setRowHeight(first, last, height);
}

bool Document::setRowFormat(int first, int last, const Format &format)
{
    return currentWorksheet()->setRowFormat(first, last, format);
}

bool Document::setRowHidden(int first, int last, bool hidden)
{
    return currentWorksheet()->setRowHidden(first, last, hidden);
}

double Document::rowHeight(int row) const
{
    return currentWorksheet()->rowHeight(row);
}

bool Document::isRowHidden(int row) const
{
    return currentWorksheet()->isRowHidden(row);
}

bool Document::groupRows(int first, int last, bool collapsed)
{
    return currentWorksheet()->groupRows(first, last, collapsed);
}

bool Document::groupColumns(int first, int last, bool collapsed)
{
    return currentWorksheet()->groupColumns(first, last, collapsed);
}

bool Document::defineName(
    const QString &name, const QString &formula, const QString &comment, const QString &scope)
{
    return m_workbook->defineName(name, formula, comment, scope);
}

CellRange Document::dimension() const
{
    return currentWorksheet()->dimension();
}

QStringList Document::standardPropertyNames()
{
    // Only a list for callers: setDocumentProperty accepts any non-empty name, and these are not
    // checked against it.
    return {QStringLiteral("title"), QStringLiteral("subject"), QStringLiteral("creator"),
        QStringLiteral("manager"), QStringLiteral("company"), QStringLiteral("category"),
        QStringLiteral("keywords"), QStringLiteral("description"), QStringLiteral("status")};
}

void Document::setDocumentProperty(const QString &name, const QString &value)
{
    // An empty name is ignored; setting an existing name replaces its value.
    if (name.isEmpty())
        return;
    m_properties.insert(name, value);
}

QStringList Document::sheetNames() const
{
    return m_workbook->sheetNames();
}

bool Document::addSheet(const QString &name)
{
    return m_workbook->addSheet(name);
}

bool Document::insertSheet(int index, const QString &name)
{
    return m_workbook->insertSheet(index, name);
}

bool Document::selectSheet(const QString &name)
{
    // The name is first turned into its index in the workbook, then that index is made active.
    return m_workbook->setActiveSheet(m_workbook->indexOf(name));
}

bool Document::renameSheet(const QString &oldName, const QString &newName)
{
    return m_workbook->renameSheet(oldName, newName);
}

bool Document::copySheet(const QString &sourceName, const QString &newName)
{
    return m_workbook->copySheet(sourceName, newName);
}

bool Document::moveSheet(const QString &name, int index)
{
    return m_workbook->moveSheet(name, index);
}

bool Document::deleteSheet(const QString &name)
{
    return m_workbook->deleteSheet(name);
}

bool Document::save() const
{
    // With no path, the target is "Book1.xlsx", relative to the current directory.
    const QString target = m_path.isEmpty() ? QStringLiteral("Book1.xlsx") : m_path;
    // Never replace a file we could not read with the empty workbook that stood in for it, nor
    // one holding things we would drop.
    if (m_sourceUnreadable || !m_unkept.isEmpty())
        return false;
    // saveAs() repeats the guard only for the same file, so the early return above is what stops
    // save() whenever the guard applies.
    return saveAs(target);
}

bool Document::saveAs(const QString &path) const
{
    if (path.isEmpty())
        return false;
    // The paths are compared as QFileInfo objects, so a different spelling of the source file
    // still counts as the source; any other path may be written with what can be kept.
    if ((m_sourceUnreadable || !m_unkept.isEmpty()) && QFileInfo(path) == QFileInfo(m_path))
        return false;
    return DocumentWriter::write(*this, path);
}

} // namespace CvxXlsx
