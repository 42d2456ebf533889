#ifndef CVXXLSX_DOCUMENT_H
#define CVXXLSX_DOCUMENT_H

#include "base/cvxglobal.h"
#include "spreadsheet/xlsx/cellrange.h"
#include "spreadsheet/xlsx/format.h"

#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace CvxXlsx {

class Chart;
class Workbook;
class Worksheet;

// An .xlsx document: its workbook, the document properties and the file it came from. Most
// operations act on the current (active) worksheet.
class Document final
{
public:
    // A new workbook with one sheet; with a path, the file is loaded when it exists and is a
    // readable workbook.
    Document();
    explicit Document(const QString &path);
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    Workbook *workbook() const { return m_workbook.get(); }
    Worksheet *currentWorksheet() const;
    QString path() const { return m_path; }
    // True when the path named an existing file that could not be read as a workbook.
    bool isSourceUnreadable() const { return m_sourceUnreadable; }
    // What the loaded file held that saving cannot write again (comments, shapes, ...). While it
    // is not empty the source file is never overwritten; other paths get what can be written.
    const QStringList &unkeptParts() const { return m_unkept; }

    bool write(const QString &cell, const QVariant &value, const Format &format = Format());
    bool write(int row, int column, const QVariant &value, const Format &format = Format());
    QVariant read(const QString &cell) const;
    QVariant read(int row, int column) const;
    bool insertImage(int row, int column, const QImage &image);
    Chart *insertChart(int row, int column, const QSize &size);
    bool mergeCells(const CellRange &range, const Format &format = Format());
    bool unmergeCells(const CellRange &range);

    bool setColumnWidth(int first, int last, double width);
    bool setColumnFormat(int first, int last, const Format &format);
    bool setColumnHidden(int first, int last, bool hidden);
    double columnWidth(int column) const;
    bool isColumnHidden(int column) const;
    bool setRowHeight(int first, int last, double height);
    bool setRowFormat(int first, int last, const Format &format);
    bool setRowHidden(int first, int last, bool hidden);
    double rowHeight(int row) const;
    bool isRowHidden(int row) const;
    bool groupRows(int first, int last, bool collapsed = true);
    bool groupColumns(int first, int last, bool collapsed = true);
    bool defineName(const QString &name, const QString &formula, const QString &comment = QString(),
        const QString &scope = QString());
    CellRange dimension() const;

    // Known names: title, subject, creator, manager, company, category, keywords, description,
    // status; any other name is a custom property.
    QString documentProperty(const QString &name) const { return m_properties.value(name); }
    void setDocumentProperty(const QString &name, const QString &value);
    QStringList documentPropertyNames() const { return m_properties.keys(); }
    static QStringList standardPropertyNames();

    QStringList sheetNames() const;
    bool addSheet(const QString &name = QString());
    bool insertSheet(int index, const QString &name = QString());
    bool selectSheet(const QString &name);
    bool renameSheet(const QString &oldName, const QString &newName);
    bool copySheet(const QString &sourceName, const QString &newName = QString());
    bool moveSheet(const QString &name, int index);
    bool deleteSheet(const QString &name);

    // Saves to the document's path ("Book1.xlsx" in the current directory when it has none).
    bool save() const;
    // Writes through a temporary file beside the target, so a failed save leaves the old file.
    bool saveAs(const QString &path) const;

private:
    void reset();

    std::unique_ptr<Workbook> m_workbook;
    QMap<QString, QString> m_properties;
    QString m_path;
    QStringList m_unkept;
    bool m_sourceUnreadable = false;

    friend class DocumentReader;
};

} // namespace CvxXlsx

#endif // CVXXLSX_DOCUMENT_H
