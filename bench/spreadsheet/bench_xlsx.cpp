// Writes 200,000 rows by 10 columns of mixed numbers and strings through the document layer and
// saves, beside a minimal program doing the same with libxlsxwriter directly (each in its own
// process, so peak memory is its own); then loads the file beside openpyxl's read-only load.
#include "spreadsheet/xlsx/document.h"
#include "spreadsheet/xlsx/worksheet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr int Rows = 200000;
constexpr int Columns = 10;

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Even columns hold numbers, odd columns text.
double number(int row, int column)
{
    return row * 10.0 + column + 0.25;
}

QString text(int row, int column)
{
    return QStringLiteral("item %1/%2").arg(row).arg(column);
}

int writeLayer(const QString &path, bool withMerge)
{
    QElapsedTimer timer;
    timer.start();
    CvxXlsx::Document document;
    for (int row = 1; row <= Rows; ++row) {
        for (int column = 1; column <= Columns; ++column) {
            if (column % 2)
                document.write(row, column, text(row, column));
            else
                document.write(row, column, number(row, column));
        }
    }
    // One merged range makes the writer build libxlsxwriter's tables instead of streaming rows.
    if (withMerge)
        document.mergeCells(CvxXlsx::CellRange(QStringLiteral("L1:M2")));
    const qint64 filled = timer.elapsed();
    if (!document.saveAs(path))
        return 1;
    std::printf("%lld %lld %ld\n", timer.elapsed(), filled, peakKilobytes());
    return 0;
}

int writeDirect(const QString &path, bool constantMemory)
{
    QElapsedTimer timer;
    timer.start();
    lxw_workbook_options options = {};
    options.constant_memory = constantMemory;
    lxw_workbook *workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    for (int row = 1; row <= Rows; ++row) {
        for (int column = 1; column <= Columns; ++column) {
            if (column % 2)
                worksheet_write_string(sheet, lxw_row_t(row - 1), lxw_col_t(column - 1),
                    text(row, column).toUtf8().constData(), nullptr);
            else
                worksheet_write_number(
                    sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), number(row, column), nullptr);
        }
    }
    if (workbook_close(workbook) != LXW_NO_ERROR)
        return 1;
    std::printf("%lld 0 %ld\n", timer.elapsed(), peakKilobytes());
    return 0;
}

int load(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    CvxXlsx::Document document(path);
    const qint64 elapsed = timer.elapsed();
    if (document.isSourceUnreadable() || document.read(Rows, Columns).toDouble() != number(Rows, Columns))
        return 1;
    std::printf("%lld 0 %ld\n", elapsed, peakKilobytes());
    return 0;
}

struct Figures
{
    bool ok = false;
    double seconds = 0;
    double fillSeconds = 0;
    double megabytes = 0;
};

Figures child(const QString &mode, const QString &path)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, path});
    Figures figures;
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return figures;
    const QList<QByteArray> parts = process.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 3)
        return figures;
    figures.ok = true;
    figures.seconds = parts[0].toDouble() / 1000;
    figures.fillSeconds = parts[1].toDouble() / 1000;
    figures.megabytes = parts[2].toDouble() / 1024;
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--child")) {
        if (args[2] == QLatin1String("layer"))
            return writeLayer(args[3], false);
        if (args[2] == QLatin1String("layer-merge"))
            return writeLayer(args[3], true);
        if (args[2] == QLatin1String("direct"))
            return writeDirect(args[3], false);
        if (args[2] == QLatin1String("direct-constant"))
            return writeDirect(args[3], true);
        if (args[2] == QLatin1String("load"))
            return load(args[3]);
        return 2;
    }

    QTemporaryDir dir;
    const QString layerFile = dir.filePath(QStringLiteral("layer.xlsx"));
    std::printf("%d rows x %d columns, mixed numbers and strings\n", Rows, Columns);
    const Figures layer = child(QStringLiteral("layer"), layerFile);
    const Figures tabled = child(QStringLiteral("layer-merge"), dir.filePath(QStringLiteral("tabled.xlsx")));
    const Figures direct = child(QStringLiteral("direct"), dir.filePath(QStringLiteral("direct.xlsx")));
    const Figures constant
        = child(QStringLiteral("direct-constant"), dir.filePath(QStringLiteral("constant.xlsx")));
    if (!layer.ok || !tabled.ok || !direct.ok || !constant.ok) {
        std::printf("a writer failed\n");
        return 1;
    }
    std::printf(
        "write, document layer:            %6.2f s (filling the model %.2f s), peak %6.1f MB, file %.1f MB\n",
        layer.seconds, layer.fillSeconds, layer.megabytes, QFileInfo(layerFile).size() / 1048576.0);
    std::printf(
        "write, layer with a merged range:  %6.2f s, peak %6.1f MB\n", tabled.seconds, tabled.megabytes);
    std::printf(
        "write, libxlsxwriter directly:     %6.2f s, peak %6.1f MB\n", direct.seconds, direct.megabytes);
    std::printf(
        "write, libxlsxwriter constant mem: %6.2f s, peak %6.1f MB\n", constant.seconds, constant.megabytes);
    std::printf("layer / direct: time %.2fx (goal <= 1.5x), memory %.2fx (goal <= 2x)\n",
        layer.seconds / direct.seconds, layer.megabytes / direct.megabytes);
    std::printf("  with a merged range: time %.2fx, memory %.2fx\n", tabled.seconds / direct.seconds,
        tabled.megabytes / direct.megabytes);

    const Figures loaded = child(QStringLiteral("load"), layerFile);
    if (!loaded.ok) {
        std::printf("loading failed\n");
        return 1;
    }
    std::printf(
        "load, document layer:              %6.2f s, peak %6.1f MB\n", loaded.seconds, loaded.megabytes);
    QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QProcess openpyxl;
    openpyxl.start(python, {QStringLiteral(CVX_BENCH_OPENPYXL_SCRIPT), layerFile});
    if (openpyxl.waitForFinished(-1) && openpyxl.exitCode() == 0) {
        const QList<QByteArray> parts = openpyxl.readAllStandardOutput().trimmed().split(' ');
        const double seconds = parts.value(0).toDouble();
        std::printf(
            "load, openpyxl read-only:          %6.2f s (%s cells)\n", seconds, parts.value(1).constData());
        std::printf("layer / openpyxl: time %.2fx (goal < 1x)\n", loaded.seconds / seconds);
    } else {
        std::printf("openpyxl not available: %s\n", openpyxl.readAllStandardError().constData());
    }
    return 0;
}
