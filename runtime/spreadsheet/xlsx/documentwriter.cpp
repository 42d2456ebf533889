/*
 * Writes a document to an .xlsx file through libxlsxwriter, going first to a temporary file that
 * is committed over the target path only when every step succeeds. writePackage creates one
 * libxlsxwriter worksheet per sheet and then fills each with columns, merged ranges, rows, cells,
 * pictures, charts and view switches, followed by defined names and document properties. Cell
 * formats are built on first use from the workbook's format ids and cached, and the texts handed
 * to libxlsxwriter are held by the writer so their pointers stay usable until the workbook is
 * closed. Settings libxlsxwriter cannot express are added afterwards by patchPackage, which copies
 * the finished package into a second temporary and edits the workbook and sheet parts on the way.
 */
#include "spreadsheet/xlsx/documentwriter.h"

#include "platform/safefile.h"
#include "spreadsheet/xlsx/chart.h"
#include "spreadsheet/xlsx/document.h"
#include "spreadsheet/xlsx/workbook.h"
#include "spreadsheet/xlsx/worksheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QXmlStreamReader>

#include <xlsxwriter.h>

#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace CvxXlsx {

namespace {

lxw_color_t lxwColor(const QColor &color)
{
    // Alpha is dropped: only the low 24 bits of the ARGB value are kept.
    const lxw_color_t rgb = color.rgb() & 0xFFFFFF;
    // libxlsxwriter reads 0 as "no colour"; black has its own value.
    return rgb ? rgb : lxw_color_t(LXW_COLOR_BLACK);
}

// Sets only what the format carries: an explicit number format code wins over a number format id,
// and an id is used only when builtinNumberFormat knows it; fonts, alignment, borders, fills and
// protection follow, each skipped when at its default or out of libxlsxwriter's range.
void applyFormat(lxw_format *target, const Format &format)
{
    const QMap<int, QVariant> &p = format.properties();
    if (p.contains(Format::NumFmtCode))
        format_set_num_format(target, p.value(Format::NumFmtCode).toString().toUtf8().constData());
    else if (p.contains(Format::NumFmtId)
        && !Format::builtinNumberFormat(p.value(Format::NumFmtId).toInt()).isEmpty())
        format_set_num_format_index(target, uint8_t(p.value(Format::NumFmtId).toInt()));

    if (p.contains(Format::FontName))
        format_set_font_name(target, format.fontName().toUtf8().constData());
    // A size of zero or below is left to libxlsxwriter's default.
    if (p.contains(Format::FontSize) && format.fontSize() > 0)
        format_set_font_size(target, format.fontSize());
    if (format.fontBold())
        format_set_bold(target);
    if (format.fontItalic())
        format_set_italic(target);
    if (format.fontStrikeOut())
        format_set_font_strikeout(target);
    if (format.fontOutline())
        format_set_font_outline(target);
    if (format.fontUnderline() != Format::FontUnderlineNone)
        format_set_underline(target, uint8_t(format.fontUnderline()));
    if (format.fontScript() == Format::FontScriptSuper)
        format_set_font_script(target, LXW_FONT_SUPERSCRIPT);
    else if (format.fontScript() == Format::FontScriptSub)
        format_set_font_script(target, LXW_FONT_SUBSCRIPT);
    if (format.fontColor().isValid())
        format_set_font_color(target, lxwColor(format.fontColor()));

    // Both tables are indexed by the model's alignment numbers; horizontal 0 means no alignment
    // and is skipped by the range check, so only 1 to 7 are set.
    static const uint8_t horizontal[] = {LXW_ALIGN_NONE, LXW_ALIGN_LEFT, LXW_ALIGN_CENTER, LXW_ALIGN_RIGHT,
        LXW_ALIGN_FILL, LXW_ALIGN_JUSTIFY, LXW_ALIGN_CENTER_ACROSS, LXW_ALIGN_DISTRIBUTED};
    static const uint8_t vertical[] = {LXW_ALIGN_VERTICAL_TOP, LXW_ALIGN_VERTICAL_CENTER,
        LXW_ALIGN_VERTICAL_BOTTOM, LXW_ALIGN_VERTICAL_JUSTIFY, LXW_ALIGN_VERTICAL_DISTRIBUTED};
    const int h = format.horizontalAlignment();
    if (h > 0 && h < 8)
        format_set_align(target, horizontal[h]);
    const int v = format.verticalAlignment();
    // Vertical alignment is set only when the property is present, because index 0 is a real value
    // (top) rather than "unset".
    if (p.contains(Format::AlignV) && v >= 0 && v < 5)
        format_set_align(target, vertical[v]);
    if (format.textWrap())
        format_set_text_wrap(target);
    // The file stores 1 to 90 as upward angles and 91 to 180 as 90 plus a downward angle, while
    // libxlsxwriter takes -90 to 90: 135 becomes 90 - 135 = -45. 255 (vertical text) becomes
    // libxlsxwriter's 270; anything else is left unrotated.
    const int rotation = format.rotation();
    if (rotation > 0 && rotation <= 90)
        format_set_rotation(target, int16_t(rotation));
    else if (rotation > 90 && rotation <= 180)
        format_set_rotation(target, int16_t(90 - rotation));
    else if (rotation == 255)
        format_set_rotation(target, 270);
    // Indents are clamped to 250, e.g. 300 is written as 250.
    if (format.indent() > 0)
        format_set_indent(target, uint8_t(std::min(format.indent(), 250)));
    if (format.shrinkToFit())
        format_set_shrink(target);

    using Setter = void (*)(lxw_format *, uint8_t);
    using ColorSetter = void (*)(lxw_format *, lxw_color_t);
    // Both arrays are indexed by the side value, so they follow the order Left, Right, Top, Bottom
    // counted from zero.
    const Setter styles[] = {format_set_left, format_set_right, format_set_top, format_set_bottom};
    const ColorSetter colors[]
        = {format_set_left_color, format_set_right_color, format_set_top_color, format_set_bottom_color};
    for (int side = Format::Left; side <= Format::Bottom; ++side) {
        const int style = format.borderStyle(Format::Side(side));
        // Border styles 1 to 13 are passed on unchanged; 0 or any other value leaves the side
        // without a border.
        if (style > 0 && style <= 13)
            styles[side](target, uint8_t(style));
        const QColor color = format.borderColor(Format::Side(side));
        if (color.isValid())
            colors[side](target, lxwColor(color));
    }
    const int diagonal = format.diagonalBorderType();
    if (diagonal != Format::DiagonalBorderNone) {
        static const uint8_t types[]
            = {0, LXW_DIAGONAL_BORDER_DOWN, LXW_DIAGONAL_BORDER_UP, LXW_DIAGONAL_BORDER_UP_DOWN};
        // Diagonal types above 3 fall back to both diagonals.
        format_set_diag_type(target, types[std::min(diagonal, 3)]);
        const int style = format.diagonalBorderStyle();
        // A diagonal without a usable style is drawn thin so it still shows.
        format_set_diag_border(target, uint8_t(style > 0 && style <= 13 ? style : Format::BorderThin));
        if (format.diagonalBorderColor().isValid())
            format_set_diag_color(target, lxwColor(format.diagonalBorderColor()));
    }

    // Our pattern numbers follow the file format; libxlsxwriter orders the last four differently.
    static const uint8_t patterns[] = {LXW_PATTERN_NONE, LXW_PATTERN_SOLID, LXW_PATTERN_MEDIUM_GRAY,
        LXW_PATTERN_DARK_GRAY, LXW_PATTERN_LIGHT_GRAY, LXW_PATTERN_DARK_HORIZONTAL, LXW_PATTERN_DARK_VERTICAL,
        LXW_PATTERN_DARK_DOWN, LXW_PATTERN_DARK_UP, LXW_PATTERN_DARK_GRID, LXW_PATTERN_DARK_TRELLIS,
        LXW_PATTERN_LIGHT_HORIZONTAL, LXW_PATTERN_LIGHT_VERTICAL, LXW_PATTERN_LIGHT_DOWN,
        LXW_PATTERN_LIGHT_UP, LXW_PATTERN_LIGHT_TRELLIS, LXW_PATTERN_GRAY_125, LXW_PATTERN_GRAY_0625,
        LXW_PATTERN_LIGHT_GRID};
    const int pattern = format.fillPattern();
    QColor foreground = format.patternForegroundColor();
    QColor background = format.patternBackgroundColor();
    // Patterns outside 1 to 18 write no fill, and their colours are then ignored too.
    if (pattern > 0 && pattern <= 18) {
        format_set_pattern(target, patterns[pattern]);
        // For solid fills libxlsxwriter swaps the two colours when both are given.
        if (pattern == Format::PatternSolid && foreground.isValid() && background.isValid())
            std::swap(foreground, background);
        if (foreground.isValid())
            format_set_fg_color(target, lxwColor(foreground));
        if (background.isValid())
            format_set_bg_color(target, lxwColor(background));
    }

    // Cells are locked unless told otherwise, so only the unlocked state needs writing.
    if (!format.locked())
        format_set_unlocked(target);
    if (format.hidden())
        format_set_hidden(target);
}

// Each model chart type goes to the nearest libxlsxwriter base type: 3D, stock, bubble, surface
// and of-pie charts lose their special form, bar charts become columns until writeSheet checks the
// direction, and CT_NoStatementChart gives LXW_CHART_NONE, which writeSheet skips.
uint8_t lxwChartType(Chart::ChartType type)
{
    switch (type) {
    case Chart::CT_AreaChart:
    case Chart::CT_Area3DChart:
        return LXW_CHART_AREA;
    case Chart::CT_LineChart:
    case Chart::CT_Line3DChart:
    case Chart::CT_StockChart:
        return LXW_CHART_LINE;
    case Chart::CT_RadarChart:
        return LXW_CHART_RADAR;
    case Chart::CT_ScatterChart:
    case Chart::CT_BubbleChart:
        return LXW_CHART_SCATTER;
    case Chart::CT_PieChart:
    case Chart::CT_Pie3DChart:
    case Chart::CT_OfPieChart:
        return LXW_CHART_PIE;
    case Chart::CT_DoughnutChart:
        return LXW_CHART_DOUGHNUT;
    case Chart::CT_BarChart:
    case Chart::CT_Bar3DChart:
    case Chart::CT_SurfaceChart:
    case Chart::CT_Surface3DChart:
        return LXW_CHART_COLUMN;
    case Chart::CT_NoStatementChart:
        break;
    }
    return LXW_CHART_NONE;
}

// Names that look like identifiers stay as they are; others are wrapped in single quotes with
// inner quotes doubled, e.g. Bob's Data becomes 'Bob''s Data'.
QString quotedSheetName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.]*$"));
    if (plain.match(name).hasMatch())
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The resolution libxlsxwriter reads from a PNG (pHYs) or JPEG (JFIF) picture; 96 otherwise.
double imageDpi(const QByteArray &data)
{
    const auto u8 = [&data](int at) { return at < data.size() ? uchar(data.at(at)) : 0u; };
    const auto u32
        = [&u8](int at) { return (u8(at) << 24) | (u8(at + 1) << 16) | (u8(at + 2) << 8) | u8(at + 3); };
    double dpi = 0;
    if (data.startsWith("\x89PNG")) {
        const int at = data.indexOf("pHYs");
        // After the chunk type "pHYs" come four bytes of pixels per unit along x, four along y,
        // then a unit byte where 1 means metres; 3780 pixels per metre times 0.0254 gives about 96
        // dpi. Bytes past the end read as zero.
        if (at > 0 && u8(at + 12) == 1)
            dpi = u32(at + 4) * 0.0254;
    } else if (data.startsWith("\xff\xd8")) {
        // After "JFIF" and its terminator and two version bytes, the unit byte sits at +7 and the
        // x density at +8 and +9; unit 1 is dots per inch, unit 2 dots per centimetre, so 118
        // becomes about 300 dpi.
        const int at = data.indexOf("JFIF");
        const unsigned density = at > 0 ? (u8(at + 8) << 8) | u8(at + 9) : 0;
        if (at > 0 && u8(at + 7) == 1)
            dpi = density;
        else if (at > 0 && u8(at + 7) == 2)
            dpi = density * 2.54;
    }
    // A zero or missing density, or any other picture type, falls back to 96.
    return dpi > 0 ? dpi : 96.0;
}

QString xmlEscaped(const QString &text)
{
    // HTML escaping covers &, <, > and the double quote, which is enough for the double-quoted
    // attribute values patchPackage inserts.
    return text.toHtmlEscaped();
}

} // namespace

DocumentWriter::DocumentWriter(const Document &document)
    : m_document(document)
{
}

// A directory as the target fails at once. Every failure returns before SafeFile::commit, so the
// file at path is only replaced once the whole package, patched or not, is complete.
bool DocumentWriter::write(const Document &document, const QString &path)
{
    if (QFileInfo(path).isDir())
        return false;
    // libxlsxwriter writes by name: the temporaries are closed and filled through their names.
    std::unique_ptr<QTemporaryFile> first = SafeFile::temporaryFor(path);
    if (!first)
        return false;
    first->close();

    DocumentWriter writer(document);
    if (!writer.writePackage(first->fileName()))
        return false;

    QTemporaryFile *finished = first.get();
    std::unique_ptr<QTemporaryFile> second;
    // When patching is needed the second temporary becomes the result and the first is only an
    // intermediate.
    if (writer.needsPatch()) {
        second = SafeFile::temporaryFor(path);
        if (!second)
            return false;
        second->close();
        if (!writer.patchPackage(first->fileName(), second->fileName()))
            return false;
        finished = second.get();
    }
    return SafeFile::commit(finished, path, SafeFile::Access::Keep);
}

// Returns a pointer into m_passed that stays valid only until the next call, so it suits texts
// handed straight to a write call; keep serves texts that must last until the workbook closes. An
// empty text gives an empty, terminated buffer.
const char *DocumentWriter::passUtf8(const QString &text)
{
    // Most cell texts are ASCII, which is its own UTF-8; only the others pay for a conversion.
    const int size = text.size();
    m_passed.resize(size);
    const ushort *from = text.utf16();
    char *to = m_passed.data();
    for (int i = 0; i < size; ++i) {
        // The first non-ASCII character abandons the byte copy and converts the whole text at
        // once.
        if (from[i] >= 0x80) {
            m_passed = text.toUtf8();
            return m_passed.constData();
        }
        to[i] = char(from[i]);
    }
    return m_passed.constData();
}

// Each text is held in m_kept for the writer's lifetime, so the pointer returned stays usable
// after the call until workbook_close.
const char *DocumentWriter::keep(const QString &text)
{
    m_kept.push_back(text.toUtf8());
    return m_kept.back().constData();
}

// Id 0 gives no format (libxlsxwriter's default); other ids are built once from the workbook's
// format and then reused from m_formats, so repeated ids add only one libxlsxwriter format.
lxw_format *DocumentWriter::format(quint32 id)
{
    if (!id)
        return nullptr;
    const auto it = m_formats.constFind(id);
    if (it != m_formats.constEnd())
        return it.value();
    lxw_format *created = workbook_add_format(m_workbook);
    applyFormat(created, m_document.workbook()->format(id));
    m_formats.insert(id, created);
    return created;
}

bool DocumentWriter::writePackage(const QString &fileName)
{
    const Workbook *book = m_document.workbook();
    // Row-by-row (constant memory) output keeps large saves small, but cannot place merged
    // ranges or rich strings; those workbooks are written from libxlsxwriter's own tables.
    m_constantMemory = true;
    // Stops at the first sheet with merged ranges or rich strings, since one such sheet switches
    // the whole workbook out of constant-memory mode.
    for (int i = 0; i < book->sheetCount() && m_constantMemory; ++i) {
        const Worksheet *sheet = book->sheet(i);
        if (!sheet->mergedCells().isEmpty() || sheet->hasRichStrings())
            m_constantMemory = false;
    }

    lxw_workbook_options options = {};
    options.constant_memory = m_constantMemory ? LXW_TRUE : LXW_FALSE;
    // Zip64 lets very large saves exceed the classic zip size limits.
    options.use_zip64 = LXW_TRUE;
    const QByteArray encodedName = QFile::encodeName(fileName);
    m_workbook = workbook_new_opt(encodedName.constData(), &options);
    if (!m_workbook)
        return false;

    std::vector<lxw_worksheet *> sheets;
    // All worksheets are created before any is written, in workbook order; patchPackage depends on
    // that order when it maps sheet part numbers back to sheets.
    for (int i = 0; i < book->sheetCount(); ++i) {
        lxw_worksheet *target = workbook_add_worksheet(m_workbook, keep(book->sheet(i)->name()));
        if (!target) {
            workbook_close(m_workbook);
            return false;
        }
        sheets.push_back(target);
    }
    bool complete = true;
    for (int i = 0; i < book->sheetCount(); ++i)
        complete = writeSheet(*book->sheet(i), sheets[size_t(i)]) && complete;
    // A negative active index, such as -1, selects the first sheet.
    if (lxw_worksheet *active = sheets[size_t(std::max(0, book->activeSheetIndex()))])
        worksheet_activate(active);
    writeDefinedNames();
    writeProperties();
    // Succeeds only when the package closed cleanly and every sheet was complete.
    return workbook_close(m_workbook) == LXW_NO_ERROR && complete;
}

// The model counts rows and columns from 1, libxlsxwriter from 0, hence every "- 1" below.
bool DocumentWriter::writeSheet(const Worksheet &sheet, lxw_worksheet *target)
{
    // Columns: runs of equal settings become one entry.
    const QMap<int, RowColumnInfo> &columns = sheet.columnInfo();
    for (auto it = columns.constBegin(); it != columns.constEnd();) {
        const int first = it.key();
        const RowColumnInfo info = it.value();
        int last = first;
        auto next = std::next(it);
        // Extends the run while the next column is adjacent and has equal settings: columns 2, 3
        // and 4 with the same width become one entry for zero-based columns 1 to 3.
        while (next != columns.constEnd() && next.key() == last + 1 && next.value() == info) {
            last = next.key();
            ++next;
        }
        lxw_row_col_options options = {};
        options.hidden = info.hidden;
        options.level = info.outlineLevel;
        options.collapsed = info.collapsed;
        worksheet_set_column_opt(target, lxw_col_t(first - 1), lxw_col_t(last - 1),
            info.size < 0 ? LXW_DEF_COL_WIDTH : info.size, format(info.formatId), &options);
        it = next;
    }

    // In constant-memory mode no sheet has merged ranges, so skipping this loop loses nothing.
    if (!m_constantMemory) {
        for (const CellRange &range : sheet.mergedCells()) {
            const Cell *first = sheet.cellAt(range.firstRow(), range.firstColumn());
            // The merge places an empty string with the first cell's format; the first cell's own
            // content is written later by writeCell.
            worksheet_merge_range(target, lxw_row_t(range.firstRow() - 1), lxw_col_t(range.firstColumn() - 1),
                lxw_row_t(range.lastRow() - 1), lxw_col_t(range.lastColumn() - 1), "",
                format(first ? first->formatId : 0));
        }
    }

    // Rows in ascending order, each with its settings first: the order constant-memory output needs.
    const QMap<int, RowColumnInfo> &rowInfo = sheet.rowInfo();
    auto info = rowInfo.constBegin();
    // Writes the settings of the row under info and advances it.
    const auto writeRowInfo = [&]() {
        lxw_row_col_options options = {};
        options.hidden = info->hidden;
        options.level = info->outlineLevel;
        options.collapsed = info->collapsed;
        worksheet_set_row_opt(target, lxw_row_t(info.key() - 1),
            info->size < 0 ? LXW_DEF_ROW_HEIGHT : info->size, format(info->formatId), &options);
        ++info;
    };
    const bool complete = sheet.forEachRow([&](int r, const RowCells &cells) {
        // Settings of every row up to and including r go out before r's cells; with settings for
        // rows 3 and 7 and cells only in row 5, row 3 comes before row 5 and row 7 after the loop.
        while (info != rowInfo.constEnd() && info.key() <= r)
            writeRowInfo();
        for (const auto &entry : cells)
            writeCell(sheet, target, r, entry.first, entry.second);
    });
    // Rows that have settings but no cells after the last row with cells.
    while (info != rowInfo.constEnd())
        writeRowInfo();

    for (const SheetImage &image : sheet.images()) {
        lxw_image_options options = {};
        options.x_offset = image.offset.x();
        options.y_offset = image.offset.y();
        // libxlsxwriter shows a picture at its size scaled by 96 / its resolution.
        const double dpi = imageDpi(image.png);
        // Scales are relative to that default display, e.g. a 200-pixel wide picture at 72 dpi
        // shows as 200 × 96 / 72 ≈ 267 pixels, so showing it 200 wide needs 0.75. Missing sizes
        // keep scale 1.
        options.x_scale = image.shown.isEmpty() || image.size.isEmpty()
            ? 1.0
            : image.shown.width() / (image.size.width() * 96.0 / dpi);
        options.y_scale = image.shown.isEmpty() || image.size.isEmpty()
            ? 1.0
            : image.shown.height() / (image.size.height() * 96.0 / dpi);
        worksheet_insert_image_buffer_opt(target, lxw_row_t(image.row - 1), lxw_col_t(image.column - 1),
            reinterpret_cast<const unsigned char *>(image.png.constData()), size_t(image.png.size()),
            &options);
    }
    for (const Chart *chart : sheet.charts()) {
        uint8_t type = lxwChartType(chart->chartType());
        if (type == LXW_CHART_COLUMN && chart->isHorizontal())
            type = LXW_CHART_BAR;
        // libxlsxwriter lists the stacked and percent-stacked kinds right after each of these.
        if (type == LXW_CHART_AREA || type == LXW_CHART_BAR || type == LXW_CHART_COLUMN
            || type == LXW_CHART_LINE)
            type = uint8_t(type + chart->grouping());
        // Excel cannot show a chart without a plot type or data; such charts stay in the model only.
        if (type == LXW_CHART_NONE || chart->series().isEmpty())
            continue;
        lxw_chart *target_chart = workbook_add_chart(m_workbook, type);
        // A chart libxlsxwriter refuses is dropped without marking the sheet incomplete.
        if (!target_chart)
            continue;
        for (const Chart::Series &series : chart->series()) {
            // Ranges become formulas by a leading '='; empty categories are passed as null so
            // libxlsxwriter uses its own.
            const char *categories
                = series.categories.isEmpty() ? nullptr : keep(QLatin1Char('=') + series.categories);
            lxw_chart_series *added
                = chart_add_series(target_chart, categories, keep(QLatin1Char('=') + series.values));
            if (added && !series.name.isEmpty())
                chart_series_set_name(added, keep(series.name));
        }
        if (!chart->title().isEmpty())
            chart_title_set_name(target_chart, keep(chart->title()));
        if (chart->chartStyle() >= 1 && chart->chartStyle() <= 48)
            chart_set_style(target_chart, uint8_t(chart->chartStyle()));
        lxw_chart_options options = {};
        options.x_offset = chart->offset().x();
        options.y_offset = chart->offset().y();
        // 480 by 288 pixels is libxlsxwriter's default chart size, so the scales reproduce the
        // model's size.
        options.x_scale = chart->size().width() / 480.0;
        options.y_scale = chart->size().height() / 288.0;
        worksheet_insert_chart_opt(
            target, lxw_row_t(chart->row() - 1), lxw_col_t(chart->column() - 1), target_chart, &options);
    }

    const SheetView &view = sheet.view();
    if (!view.gridLinesVisible)
        worksheet_gridlines(target, LXW_HIDE_ALL_GRIDLINES);
    if (!view.zerosVisible)
        worksheet_hide_zero(target);
    if (view.rightToLeft)
        worksheet_right_to_left(target);
    if (view.selected)
        worksheet_select(target);
    if (!view.outlineSymbolsVisible)
        worksheet_outline_settings(target, LXW_FALSE, LXW_TRUE, LXW_TRUE, LXW_FALSE);
    return complete;
}

void DocumentWriter::writeCell(
    const Worksheet &sheet, lxw_worksheet *target, int row, int column, const Cell &cell)
{
    const lxw_row_t r = lxw_row_t(row - 1);
    const lxw_col_t c = lxw_col_t(column - 1);
    lxw_format *cellFormat = format(cell.formatId);
    switch (cell.type) {
    case Cell::Blank:
        worksheet_write_blank(target, r, c, cellFormat);
        return;
    case Cell::Number:
        worksheet_write_number(target, r, c, cell.number, cellFormat);
        return;
    case Cell::Boolean:
        // Booleans are stored as numbers; any nonzero value writes true.
        worksheet_write_boolean(target, r, c, cell.number != 0, cellFormat);
        return;
    case Cell::Formula:
        // An empty text result stands for "not computed yet": suites that do not recalculate on
        // load (LibreOffice) then compute the formula instead of showing a stale 0.
        worksheet_write_formula_str(target, r, c, cell.text.toUtf8().constData(), cellFormat, "");
        return;
    case Cell::ArrayFormula:
        // Written as a one-cell array range at the cell itself, with the formula wrapped in {= and
        // }.
        worksheet_write_array_formula(target, r, c, r, c,
            (QLatin1String("{=") + cell.text + QLatin1Char('}')).toUtf8().constData(), cellFormat);
        return;
    case Cell::RichString:
        writeRichString(target, r, c, cell.text, cellFormat);
        return;
    case Cell::String:
        break;
    }
    const char *text = passUtf8(cell.text);
    // Hyperlinks are looked up only for plain strings, keyed by row and column.
    const auto link = sheet.hyperlinks().constFind(Worksheet::cellKey(row, column));
    if (link != sheet.hyperlinks().constEnd()) {
        if (worksheet_write_url_opt(
                target, r, c, link.value().toUtf8().constData(), cellFormat, text, nullptr)
            == LXW_NO_ERROR)
            return;
        // Links Excel would refuse (too long, too many) are kept as their text.
    }
    worksheet_write_string(target, r, c, text, cellFormat);
}

// The cell text is HTML: QTextDocument splits it into blocks and fragments, each block after the
// first is preceded by an unformatted newline run, and each non-empty fragment becomes a run whose
// libxlsxwriter format is cached in m_runFormats by the run format's key.
void DocumentWriter::writeRichString(
    lxw_worksheet *target, int row, int column, const QString &html, lxw_format *cellFormat)
{
    QTextDocument document;
    document.setHtml(html);
    std::vector<lxw_rich_string_tuple> runs;
    QString plain;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) {
            runs.push_back({nullptr, const_cast<char *>(keep(QStringLiteral("\n")))});
            plain += QLatin1Char('\n');
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.text().isEmpty())
                continue;
            const QTextCharFormat chars = fragment.charFormat();
            Format run;
            if (chars.fontWeight() >= QFont::Bold)
                run.setFontBold(true);
            if (chars.fontItalic())
                run.setFontItalic(true);
            if (chars.fontUnderline())
                run.setFontUnderline(Format::FontUnderlineSingle);
            if (chars.fontStrikeOut())
                run.setFontStrikeOut(true);
            if (chars.hasProperty(QTextFormat::ForegroundBrush))
                run.setFontColor(chars.foreground().color());
            if (chars.hasProperty(QTextFormat::FontFamily))
                run.setFontName(chars.fontFamily());
            // Point sizes are truncated, e.g. 10.5 becomes 10.
            if (chars.hasProperty(QTextFormat::FontPointSize))
                run.setFontSize(int(chars.fontPointSize()));
            if (chars.verticalAlignment() == QTextCharFormat::AlignSuperScript)
                run.setFontScript(Format::FontScriptSuper);
            else if (chars.verticalAlignment() == QTextCharFormat::AlignSubScript)
                run.setFontScript(Format::FontScriptSub);
            lxw_format *runFormat = nullptr;
            // A run with no settings uses no format of its own.
            if (!run.isEmpty()) {
                runFormat = m_runFormats.value(run.key());
                if (!runFormat) {
                    runFormat = workbook_add_format(m_workbook);
                    applyFormat(runFormat, run);
                    m_runFormats.insert(run.key(), runFormat);
                }
            }
            runs.push_back({runFormat, const_cast<char *>(keep(fragment.text()))});
            plain += fragment.text();
        }
    }
    // The pointers are taken only after runs is complete, so no later growth can move the runs
    // they point to; the list ends with a null entry.
    std::vector<lxw_rich_string_tuple *> pointers;
    for (lxw_rich_string_tuple &run : runs)
        pointers.push_back(&run);
    pointers.push_back(nullptr);
    // Fewer than two runs, or a failed rich write, falls back to the joined plain text with the
    // cell's format.
    if (runs.size() >= 2
        && worksheet_write_rich_string(target, row, column, pointers.data(), cellFormat) == LXW_NO_ERROR)
        return;
    worksheet_write_string(target, row, column, plain.toUtf8().constData(), cellFormat);
}

void DocumentWriter::writeDefinedNames()
{
    for (const DefinedName &name : m_document.workbook()->definedNames()) {
        // Sheet-scoped names are qualified as Sheet!Name, quoting the sheet name when needed;
        // workbook names stay bare.
        const QString qualified
            = name.scope.isEmpty() ? name.name : quotedSheetName(name.scope) + QLatin1Char('!') + name.name;
        // Formulas are stored without '=' in the model and get one here.
        workbook_define_name(m_workbook, keep(qualified), keep(QLatin1Char('=') + name.formula));
    }
}

void DocumentWriter::writeProperties()
{
    lxw_doc_properties properties = {};
    const auto text = [this](const QString &name) -> char * {
        const QString value = m_document.documentProperty(name);
        // Empty properties are passed as null so they are left out of the file.
        return value.isEmpty() ? nullptr : const_cast<char *>(keep(value));
    };
    properties.title = text(QStringLiteral("title"));
    properties.subject = text(QStringLiteral("subject"));
    properties.author = text(QStringLiteral("creator"));
    properties.manager = text(QStringLiteral("manager"));
    properties.company = text(QStringLiteral("company"));
    properties.category = text(QStringLiteral("category"));
    properties.keywords = text(QStringLiteral("keywords"));
    properties.comments = text(QStringLiteral("description"));
    properties.status = text(QStringLiteral("status"));
    // The creation time is always the moment of saving.
    properties.created = std::time(nullptr);
    workbook_set_properties(m_workbook, &properties);

    const QStringList standard = Document::standardPropertyNames();
    // Every property outside the standard names is written as a custom string property.
    for (const QString &name : m_document.documentPropertyNames()) {
        if (!standard.contains(name))
            workbook_set_custom_property_string(
                m_workbook, keep(name), keep(m_document.documentProperty(name)));
    }
}

// True exactly when the document holds something that patchPackage adds: a defined name comment,
// or a sheet view switch differing from libxlsxwriter's output.
bool DocumentWriter::needsPatch() const
{
    const Workbook *book = m_document.workbook();
    for (const DefinedName &name : book->definedNames()) {
        if (!name.comment.isEmpty())
            return true;
    }
    for (int i = 0; i < book->sheetCount(); ++i) {
        const SheetView &view = book->sheet(i)->view();
        if (view.windowProtected || view.formulasVisible || !view.rowColumnHeadersVisible || view.rulerVisible
            || !view.whiteSpaceVisible)
            return true;
    }
    return false;
}

// Copies the package entry by entry (compressed data untouched) and adds what libxlsxwriter
// cannot write: comments of defined names in the workbook part, window switches in the sheets.
bool DocumentWriter::patchPackage(const QString &source, const QString &target) const
{
    const Workbook *book = m_document.workbook();
    unzFile in = unzOpen64(QFile::encodeName(source).constData());
    zipFile out = zipOpen64(QFile::encodeName(target).constData(), APPEND_STATUS_CREATE);
    bool ok = in && out;
    // Captures the sheet number of a worksheet part, e.g. 3 for xl/worksheets/sheet3.xml.
    static const QRegularExpression sheetPart(QStringLiteral("^xl/worksheets/sheet(\\d+)\\.xml$"));
    for (int more = ok ? unzGoToFirstFile(in) : UNZ_END_OF_LIST_OF_FILE; ok && more == UNZ_OK;
         more = unzGoToNextFile(in)) {
        unz_file_info64 info;
        char nameBuffer[512];
        ok = unzGetCurrentFileInfo64(in, &info, nameBuffer, sizeof nameBuffer, nullptr, 0, nullptr, 0)
            == UNZ_OK;
        const QString name = QString::fromUtf8(nameBuffer);
        const QRegularExpressionMatch sheetMatch = sheetPart.match(name);
        const bool patch = name == QLatin1String("xl/workbook.xml") || sheetMatch.hasMatch();
        int method = 0;
        int level = 0;
        // Parts to patch are opened decompressed; all others are opened raw so their compressed
        // bytes are copied unchanged.
        if (!ok || unzOpenCurrentFile2(in, &method, &level, patch ? 0 : 1) != UNZ_OK) {
            ok = false;
            break;
        }
        QByteArray data;
        char chunk[1 << 16];
        for (int got; (got = unzReadCurrentFile(in, chunk, sizeof chunk)) != 0;) {
            if (got < 0) {
                ok = false;
                break;
            }
            data.append(chunk, got);
        }
        // The entry is closed even after a read error, and either failure stops the copy.
        ok = unzCloseCurrentFile(in) == UNZ_OK && ok;
        if (!ok)
            break;

        zip_fileinfo fileInfo = {};
        fileInfo.dosDate = info.dosDate;
        if (patch) {
            if (sheetMatch.hasMatch()) {
                // libxlsxwriter numbers sheet parts in workbook order.
                const Worksheet *sheet = book->sheet(sheetMatch.captured(1).toInt() - 1);
                const int at = data.indexOf("<sheetView ");
                if (sheet && at >= 0) {
                    const SheetView &view = sheet->view();
                    QByteArray attributes;
                    if (view.windowProtected)
                        attributes += " windowProtection=\"1\"";
                    if (view.formulasVisible)
                        attributes += " showFormulas=\"1\"";
                    if (!view.rowColumnHeadersVisible)
                        attributes += " showRowColHeaders=\"0\"";
                    if (view.rulerVisible)
                        attributes += " showRuler=\"1\"";
                    if (!view.whiteSpaceVisible)
                        attributes += " showWhiteSpace=\"0\"";
                    // The attributes go straight after the element name of the first sheetView,
                    // e.g. <sheetView tabSelected="1" becomes <sheetView showFormulas="1"
                    // tabSelected="1".
                    data.insert(at + int(qstrlen("<sheetView")), attributes);
                }
            } else {
                for (const DefinedName &definedName : book->definedNames()) {
                    if (definedName.comment.isEmpty())
                        continue;
                    // Rebuilds the start of the name's definedName tag, including localSheetId for
                    // sheet-scoped names, and inserts the comment right after it; a tag that is
                    // not found is left without the comment.
                    QByteArray tag = "<definedName name=\"" + xmlEscaped(definedName.name).toUtf8() + "\"";
                    if (!definedName.scope.isEmpty())
                        tag += " localSheetId=\"" + QByteArray::number(book->indexOf(definedName.scope))
                            + "\"";
                    const int at = data.indexOf(tag);
                    if (at >= 0)
                        data.insert(
                            at + tag.size(), " comment=\"" + xmlEscaped(definedName.comment).toUtf8() + "\"");
                }
            }
            // Patched parts are compressed afresh with deflate at the default level.
            ok = zipOpenNewFileInZip64(out, nameBuffer, &fileInfo, nullptr, 0, nullptr, 0, nullptr,
                     Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1)
                    == ZIP_OK
                && zipWriteInFileInZip(out, data.constData(), unsigned(data.size())) == ZIP_OK
                && zipCloseFileInZip(out) == ZIP_OK;
        } else {
            // Raw copies keep their original method and level and are closed with the original
            // size and CRC, since the data was never decompressed.
            ok = zipOpenNewFileInZip2_64(
                     out, nameBuffer, &fileInfo, nullptr, 0, nullptr, 0, nullptr, method, level, 1, 1)
                    == ZIP_OK
                && zipWriteInFileInZip(out, data.constData(), unsigned(data.size())) == ZIP_OK
                && zipCloseFileInZipRaw64(out, info.uncompressed_size, info.crc) == ZIP_OK;
        }
    }
    if (in)
        unzClose(in);
    // The close result counts, so a failure to write the archive's directory also fails the patch.
    if (out)
        ok = zipClose(out, nullptr) == ZIP_OK && ok;
    return ok;
}

} // namespace CvxXlsx
