#ifndef CVXXLSX_DOCUMENTWRITER_H
#define CVXXLSX_DOCUMENTWRITER_H

#include <QByteArray>
#include <QHash>
#include <QString>

#include <deque>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace CvxXlsx {

class Document;
struct Cell;
class Format;
class Worksheet;

// Writes a document as .xlsx through libxlsxwriter. The few things that library cannot write
// (some sheet window switches, comments of defined names) are added to its output afterwards.
class DocumentWriter final
{
public:
    // Writes to a temporary file beside path and moves it over path only when complete.
    static bool write(const Document &document, const QString &path);

private:
    explicit DocumentWriter(const Document &document);
    bool writePackage(const QString &fileName);
    // False when rows of the sheet could not be read back.
    bool writeSheet(const Worksheet &sheet, lxw_worksheet *target);
    void writeCell(const Worksheet &sheet, lxw_worksheet *target, int row, int column, const Cell &cell);
    void writeRichString(lxw_worksheet *target, int row, int column, const QString &html, lxw_format *format);
    void writeProperties();
    void writeDefinedNames();
    lxw_format *format(quint32 id);
    const char *keep(const QString &text);
    // text in UTF-8 for a call that copies it, in a buffer reused from cell to cell.
    const char *passUtf8(const QString &text);
    bool needsPatch() const;
    bool patchPackage(const QString &source, const QString &target) const;

    const Document &m_document;
    lxw_workbook *m_workbook = nullptr;
    QHash<quint32, lxw_format *> m_formats;
    QHash<QByteArray, lxw_format *> m_runFormats;
    std::deque<QByteArray> m_kept; // texts handed to libxlsxwriter stay alive until it closes
    QByteArray m_passed;
    bool m_constantMemory = false;
};

} // namespace CvxXlsx

#endif // CVXXLSX_DOCUMENTWRITER_H
