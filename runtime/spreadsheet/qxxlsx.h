#ifndef QXXLSX_H
#define QXXLSX_H

#include "base/cvxglobal.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace CvxXlsx {
class Document;
class Worksheet;
} // namespace CvxXlsx

// Script face of one workbook. Wherever a method takes a format object, null (or an object
// that is not a format) stands for the default format; formats are copied at the call.
class QxXlsx final : public QObject
{
    Q_OBJECT
public:
    QxXlsx(const QString &xlsxPath, QObject *parent);
    ~QxXlsx() override;

    CvxXlsx::Document *document() const { return m_document.get(); }

public slots:
    // Cell access takes untyped arguments and tells the forms apart itself: the page bridge then
    // finds one method per argument count instead of weighing typed overloads on every call.
    // write(cell, value), write(cell, value, format), write(row, col, value), write(row, col, value,
    // format); read(cell), read(row, col).
    bool write(const QVariant &cellOrRow, const QVariant &valueOrCol);
    bool write(const QVariant &cellOrRow, const QVariant &valueOrCol, const QVariant &formatOrValue);
    bool write(const QVariant &row, const QVariant &col, const QVariant &value, const QVariant &format);
    QVariant read(const QVariant &cell);
    QVariant read(const QVariant &row, const QVariant &col);
    // A row at a time: values[i] goes to (row, col + i), as write() would write it; null empties a
    // cell. False when a cell could not be written or there was nothing to write (an empty array, or
    // one holding undefined, which the page bridge hands over empty).
    bool writeRow(const QVariant &row, const QVariant &col, const QVariant &values);
    bool writeRow(const QVariant &row, const QVariant &col, const QVariant &values, const QVariant &format);
    // The values of (row, col) to (row, col + count - 1); without col and count, of the row's cells
    // from column 1 to the sheet's last used column. Empty cells read as null.
    QVariantList readRow(const QVariant &row);
    QVariantList readRow(const QVariant &row, const QVariant &col, const QVariant &count);

    bool insertImage(int row, int col, const QString &imageFile);
    bool insertBase64Image(int row, int col, const QString &base64Image);
    QObject *insertChart(int row, int col, int width, int height);

    bool mergeCells(const QString &range);
    bool mergeCells(const QString &range, QObject *format);
    bool unmergeCells(const QString &range);

    bool setColumnWidth(const QString &range, double width);
    bool setColumnFormat(const QString &range, QObject *format);
    bool setColumnHidden(const QString &range, bool hidden);
    bool setColumnWidth(int column, double width);
    bool setColumnFormat(int column, QObject *format);
    bool setColumnHidden(int column, bool hidden);
    bool setColumnWidth(int colFirst, int colLast, double width);
    bool setColumnFormat(int colFirst, int colLast, QObject *format);
    bool setColumnHidden(int colFirst, int colLast, bool hidden);
    double columnWidth(int column);
    bool isColumnHidden(int column);

    bool setRowHeight(int row, double height);
    bool setRowFormat(int row, QObject *format);
    bool setRowHidden(int row, bool hidden);
    bool setRowHeight(int rowFirst, int rowLast, double height);
    bool setRowFormat(int rowFirst, int rowLast, QObject *format);
    bool setRowHidden(int rowFirst, int rowLast, bool hidden);
    double rowHeight(int row);
    bool isRowHidden(int row);

    bool groupRows(int rowFirst, int rowLast);
    bool groupRows(int rowFirst, int rowLast, bool collapsed);
    bool groupColumns(int colFirst, int colLast);
    bool groupColumns(int colFirst, int colLast, bool collapsed);

    bool defineName(const QString &name, const QString &formula);
    bool defineName(const QString &name, const QString &formula, const QString &comment);
    bool defineName(
        const QString &name, const QString &formula, const QString &comment, const QString &scope);

    int rowCount();
    int columnCount();

    QString documentProperty(const QString &name);
    void setDocumentProperty(const QString &name, const QString &_property);
    QStringList documentPropertyNames();

    QStringList sheetNames();
    bool addSheet();
    bool addSheet(const QString &name);
    bool insertSheet(int index);
    bool insertSheet(int index, const QString &name);
    bool selectSheet(const QString &name);
    bool renameSheet(const QString &oldName, const QString &newName);
    bool copySheet(const QString &srcName);
    bool copySheet(const QString &srcName, const QString &distName);
    bool moveSheet(const QString &srcName, int distIndex);
    bool deleteSheet(const QString &name);

    bool isStringsToNumbersEnabled();
    void setStringsToNumbersEnabled();
    void setStringsToNumbersEnabled(bool enable);
    bool isStringsToHyperlinksEnabled();
    void setStringsToHyperlinksEnabled();
    void setStringsToHyperlinksEnabled(bool enable);
    bool isHtmlToRichStringEnabled();
    void setHtmlToRichStringEnabled();
    void setHtmlToRichStringEnabled(bool enable);
    QString defaultDateFormat();
    void setDefaultDateFormat(const QString &format);

    bool isWindowProtected();
    void setWindowProtected(bool protect);
    bool isFormulasVisible();
    void setFormulasVisible(bool visible);
    bool isGridLinesVisible();
    void setGridLinesVisible(bool visible);
    bool isRowColumnHeadersVisible();
    void setRowColumnHeadersVisible(bool visible);
    bool isZerosVisible();
    void setZerosVisible(bool visible);
    bool isRightToLeft();
    void setRightToLeft(bool enable);
    bool isSelected();
    void setSelected(bool select);
    bool isRulerVisible();
    void setRulerVisible(bool visible);
    bool isOutlineSymbolsVisible();
    void setOutlineSymbolsVisible(bool visible);
    bool isWhiteSpaceVisible();
    void setWhiteSpaceVisible(bool visible);

    bool save();
    bool saveAs(const QString &xlsxPath);

private:
    CvxXlsx::Worksheet *sheet() const;

    std::unique_ptr<CvxXlsx::Document> m_document;
};

#endif // QXXLSX_H
