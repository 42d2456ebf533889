// A large workbook written row by row and loaded again, from page script, from C++ through the
// same script objects, and by a fair anchor:
//   write: 200,000 rows x 10 cells (odd columns text, even columns numbers), then save; anchor:
//          libxlsxwriter in its constant-memory mode, called from plain C code; page script writes
//          a cell per call and, as apps with tables do, a row per call;
//   load:  open that workbook and read every cell (page script: a cell or a row per call); anchor:
//          openpyxl in read-only mode iterating all values.
// Page-script memory growth is compared with the C++ path's: what the page engine adds.
// Every side runs in a child process of its own, so its peak memory is its own; sides take turns
// in rounds (the order turns each round). Memory is the growth of the resident set during the
// work (peak minus the resident set before it): a page process starts with a web engine, a C
// program with almost nothing, and only what the work adds is the workbook's cost. Each child
// first does the same work on a small workbook, so what is measured is the work itself, not the
// first use of each side's code (its pages read in from disk, one-time set-up).
//   bench_spreadsheet_xlsx [rounds] [rows]
#include "pagefixture.h"
#include "spreadsheet/qxexcel.h"
#include "spreadsheet/qxxlsx.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int Columns = 10;

// Resident set now and its peak, in kilobytes, from the kernel's own account.
long statusKilobytes(const char *field)
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long value = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0) {
            value = std::atol(line + length);
            break;
        }
    }
    std::fclose(status);
    return value;
}

// Starts the peak anew, so it covers the work only; returns the resident set at that point.
long startMemory()
{
    if (FILE *refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
    return statusKilobytes("VmRSS:");
}

// Processor time of this process, in milliseconds: less disturbed than wall time when other
// work shares the machine.
double cpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double cpuAtStart = 0;
// Set while a child warms up: nothing is measured or printed.
bool warmingUp = false;

// Starts the peak anew, so it covers the work only; returns the resident set at that point.
long startWork()
{
    if (warmingUp)
        return 0;
    cpuAtStart = cpuMs();
    return startMemory();
}

// What each child prints: wall milliseconds, peak kilobytes, kilobytes before the work, processor
// milliseconds.
int report(double ms, long before)
{
    if (warmingUp)
        return 0;
    std::printf("%.1f %ld %ld %.1f\n", ms, statusKilobytes("VmHWM:"), before, cpuMs() - cpuAtStart);
    return 0;
}

double number(int row, int column)
{
    return row * 10.0 + column + 0.25;
}

// The anchor: what a C program does with libxlsxwriter alone.
int writeAnchor(const char *path, int rows)
{
    const long before = startWork();
    QElapsedTimer timer;
    timer.start();
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *workbook = workbook_new_opt(path, &options);
    lxw_worksheet *sheet = workbook ? workbook_add_worksheet(workbook, nullptr) : nullptr;
    if (!sheet)
        return 1;
    char text[64];
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= Columns; ++column) {
            if (column % 2) {
                std::snprintf(text, sizeof text, "item %d/%d", row, column);
                worksheet_write_string(sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), text, nullptr);
            } else {
                worksheet_write_number(
                    sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), number(row, column), nullptr);
            }
        }
    }
    if (workbook_close(workbook) != LXW_NO_ERROR)
        return 1;
    return report(timer.nsecsElapsed() / 1e6, before);
}

// The C++ twin: the script objects a page uses, called from C++.
int writeTwin(const QString &path, int rows)
{
    QxExcel excel(nullptr);
    const long before = startWork();
    QElapsedTimer timer;
    timer.start();
    auto *book = qobject_cast<QxXlsx *>(excel.createBook(path));
    // The text is formatted as the anchor formats it; only the string the call takes is added.
    char text[64];
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= Columns; ++column) {
            bool ok;
            if (column % 2) {
                std::snprintf(text, sizeof text, "item %d/%d", row, column);
                ok = book->write(row, column, QString::fromLatin1(text));
            } else {
                ok = book->write(row, column, number(row, column));
            }
            if (!ok)
                return 1;
        }
    }
    if (!book->save())
        return 1;
    return report(timer.nsecsElapsed() / 1e6, before);
}

int loadTwin(const QString &path, int rows)
{
    QxExcel excel(nullptr);
    const long before = startWork();
    QElapsedTimer timer;
    timer.start();
    auto *book = qobject_cast<QxXlsx *>(excel.createBook(path));
    int cells = 0;
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= Columns; ++column) {
            if (book->read(row, column).isValid())
                ++cells;
        }
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    if (cells != rows * Columns || book->read(rows, Columns).toDouble() != number(rows, Columns)
        || book->read(rows, 1).toString() != QStringLiteral("item %1/1").arg(rows))
        return 1;
    return report(ms, before);
}

QString jsString(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The page side: a page's own script, timed inside the page; the result is checked there too.
int runPage(const QString &mode, const QString &path, int rows)
{
    PageFixture page;
    if (!page.loadHtml(QStringLiteral("<html><body>workbook</body></html>")))
        return 1;
    page.js(QStringLiteral("var path = %1, rows = %2;").arg(jsString(path)).arg(rows));
    const long before = startWork();
    QString script;
    if (mode == QLatin1String("write")) {
        script = QStringLiteral(
            "(function () { var t = performance.now(); var book = Corvanix.excel.createBook(path);"
            " for (var r = 1; r <= rows; ++r) for (var c = 1; c <= 10; ++c)"
            "   if (!book.write(r, c, c % 2 ? 'item ' + r + '/' + c : r * 10 + c + 0.25)) return -1;"
            " if (!book.save()) return -1; return performance.now() - t; })()");
    } else if (mode == QLatin1String("write-rows")) {
        script = QStringLiteral(
            "(function () { var t = performance.now(); var book = Corvanix.excel.createBook(path);"
            " for (var r = 1; r <= rows; ++r) { var row = [];"
            "   for (var c = 1; c <= 10; ++c) row.push(c % 2 ? 'item ' + r + '/' + c : r * 10 + c + 0.25);"
            "   if (!book.writeRow(r, 1, row)) return -1; }"
            " if (!book.save()) return -1; return performance.now() - t; })()");
    } else if (mode == QLatin1String("load-rows")) {
        script = QStringLiteral(
            "(function () { var t = performance.now(); var book = Corvanix.excel.createBook(path);"
            " var cells = 0; for (var r = 1; r <= rows; ++r) { var row = book.readRow(r, 1, 10);"
            "   for (var c = 0; c < row.length; ++c) if (row[c] !== undefined && row[c] !== null) ++cells; }"
            " var ms = performance.now() - t;"
            " if (cells !== rows * 10 || book.read(rows, 10) !== rows * 10 + 10.25"
            "     || book.read(rows, 1) !== 'item ' + rows + '/1') return -1;"
            " return ms; })()");
    } else {
        script = QStringLiteral(
            "(function () { var t = performance.now(); var book = Corvanix.excel.createBook(path);"
            " var cells = 0; for (var r = 1; r <= rows; ++r) for (var c = 1; c <= 10; ++c) {"
            "   var v = book.read(r, c); if (v !== undefined && v !== null) ++cells; }"
            " var ms = performance.now() - t;"
            " if (cells !== rows * 10 || book.read(rows, 10) !== rows * 10 + 10.25"
            "     || book.read(rows, 1) !== 'item ' + rows + '/1') return -1;"
            " return ms; })()");
    }
    const double ms = page.js(script).toDouble();
    return ms < 0 ? 1 : report(ms, before);
}

struct Run
{
    bool ok = false;
    double ms = 0;
    double growthMb = 0;
    double peakMb = 0;
    double cpuMs = 0;
};

Run parse(QProcess &process)
{
    Run run;
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        std::fprintf(stderr, "%s", process.readAllStandardError().constData());
        return run;
    }
    const QList<QByteArray> parts = process.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 4)
        return run;
    run.ok = true;
    run.ms = parts[0].toDouble();
    run.peakMb = parts[1].toDouble() / 1024;
    run.growthMb = std::max(0.0, parts[1].toDouble() - parts[2].toDouble()) / 1024;
    run.cpuMs = parts[3].toDouble();
    return run;
}

Run child(const QString &mode, const QString &path, int rows)
{
    // A workbook object opened on an existing file loads it: every write starts without one.
    if (mode.startsWith(QLatin1String("write")))
        QFile::remove(path);
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--child"), mode, path, QString::number(rows)});
    return parse(process);
}

Run openpyxl(const QString &path)
{
    QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QProcess process;
    process.start(python, {QStringLiteral(CVX_BENCH_OPENPYXL_SCRIPT), path});
    return parse(process);
}

struct Figure
{
    double median = 0;
    double min = 0;
    double max = 0;
};

Figure figureOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? Figure() : Figure {values[values.size() / 2], values.front(), values.back()};
}

struct Side
{
    Side(const char *sideName, std::function<Run()> sideRun)
        : name(sideName)
        , run(std::move(sideRun))
    {
    }
    const char *name;
    std::function<Run()> run;
    std::vector<double> ms;
    std::vector<double> growth;
    std::vector<double> peak;
    std::vector<double> cpu;
};

bool runRounds(std::vector<Side> &sides, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < sides.size(); ++k) {
            Side &side = sides[(k + size_t(round)) % sides.size()];
            const Run run = side.run();
            if (!run.ok) {
                std::printf("%s failed\n", side.name);
                return false;
            }
            side.ms.push_back(run.ms / 1000);
            side.growth.push_back(run.growthMb);
            side.peak.push_back(run.peakMb);
            side.cpu.push_back(run.cpuMs / 1000);
        }
    }
    return true;
}

// The anchor first, then each side with its ratios in the form bench/run-all reads: the C++ path
// (the second side) against the anchor, page script against the anchor in time and against the
// C++ path in memory growth (what the page engine adds to the same work).
void print(const std::vector<Side> &sides, const char *twinTimeGoal, const char *pageTimeGoal,
    const char *memoryGoal)
{
    const Figure anchorTime = figureOf(sides.front().ms);
    const Figure anchorGrowth = figureOf(sides.front().growth);
    const Figure anchorCpu = figureOf(sides.front().cpu);
    const Figure twinGrowth = figureOf(sides.at(1).growth);
    for (size_t i = 0; i < sides.size(); ++i) {
        const Figure t = figureOf(sides[i].ms);
        const Figure g = figureOf(sides[i].growth);
        const Figure p = figureOf(sides[i].peak);
        std::printf(
            "  %s: %.2f s (min %.2f, max %.2f), memory growth %.1f MB (min %.1f, max %.1f), peak %.1f MB",
            sides[i].name, t.median, t.min, t.max, g.median, g.min, g.max, p.median);
        if (i == 0) {
            std::printf("  (anchor)\n");
            continue;
        }
        std::printf(
            "  time %.2fx (goal <= %s)", t.median / anchorTime.median, i == 1 ? twinTimeGoal : pageTimeGoal);
        if (memoryGoal) {
            const double base = i == 1 ? anchorGrowth.median : twinGrowth.median;
            std::printf("  memory %.2fx (goal <= %s)", g.median / std::max(0.1, base), memoryGoal);
        }
        std::printf("\n");
    }
    // Processor time beside wall time: on a shared machine it shows what the work itself costs.
    for (size_t i = 0; i < sides.size(); ++i) {
        const Figure c = figureOf(sides[i].cpu);
        std::printf(
            "    processor time, %s %.2f s (min %.2f, max %.2f)", sides[i].name, c.median, c.min, c.max);
        if (i > 0)
            std::printf(", %.2f times the anchor's", c.median / anchorCpu.median);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
        const int rows = std::atoi(argv[4]);
        const QByteArray warmPath = QByteArray(argv[3]) + ".warm.xlsx";
        // Warm-up first: the same work on a small workbook of its own.
        constexpr int warmRows = 100;
        const auto warmedUp = [&warmPath](const std::function<int(const char *, int)> &work) {
            warmingUp = true;
            const int status = work(warmPath.constData(), warmRows);
            warmingUp = false;
            return status == 0;
        };
        // The anchor runs before any Qt object exists, as a C program would.
        if (std::strcmp(argv[2], "write-anchor") == 0) {
            const bool warm = warmedUp(writeAnchor);
            std::remove(warmPath.constData());
            return warm ? writeAnchor(argv[3], rows) : 1;
        }
        QApplication app(argc, argv);
        const QString mode = QString::fromLatin1(argv[2]);
        const QString path = QFile::decodeName(argv[3]);
        const auto asQt = [](int (*work)(const QString &, int)) {
            return [work](const char *at, int count) { return work(QFile::decodeName(at), count); };
        };
        const auto page = [](const QString &pageMode) {
            return [pageMode](
                       const char *at, int count) { return runPage(pageMode, QFile::decodeName(at), count); };
        };
        // A load warms up on a small workbook written first.
        std::function<int(const char *, int)> work;
        bool warm = true;
        if (mode == QLatin1String("write-twin")) {
            work = asQt(writeTwin);
        } else if (mode == QLatin1String("load-twin")) {
            warm = warmedUp(asQt(writeTwin));
            work = asQt(loadTwin);
        } else if (mode == QLatin1String("write-page")) {
            work = page(QStringLiteral("write"));
        } else if (mode == QLatin1String("load-page")) {
            warm = warmedUp(page(QStringLiteral("write")));
            work = page(QStringLiteral("load"));
        } else if (mode == QLatin1String("write-rows")) {
            work = page(QStringLiteral("write-rows"));
        } else if (mode == QLatin1String("load-rows")) {
            warm = warmedUp(page(QStringLiteral("write-rows")));
            work = page(QStringLiteral("load-rows"));
        } else {
            return 2;
        }
        warm = warm && warmedUp(work);
        QFile::remove(QFile::decodeName(warmPath));
        return warm ? work(argv[3], rows) : 1;
    }

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int rows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200000;
    QTemporaryDir dir;
    const QString anchorFile = dir.filePath(QStringLiteral("anchor.xlsx"));
    const QString twinFile = dir.filePath(QStringLiteral("twin.xlsx"));
    const QString pageFile = dir.filePath(QStringLiteral("page.xlsx"));
    const QString rowsFile = dir.filePath(QStringLiteral("rows.xlsx"));

    std::vector<Side> writes = {
        {"write, libxlsxwriter constant memory from C",
            [&] { return child(QStringLiteral("write-anchor"), anchorFile, rows); }},
        {"write from C++ through the script objects",
            [&] { return child(QStringLiteral("write-twin"), twinFile, rows); }},
        {"write from page script", [&] { return child(QStringLiteral("write-page"), pageFile, rows); }},
        {"write from page script, a row per call",
            [&] { return child(QStringLiteral("write-rows"), rowsFile, rows); }},
    };
    // Loads read the workbook the page wrote (the first round's writes come before its loads).
    std::vector<Side> loads = {
        {"load, openpyxl read-only iterating all values", [&] { return openpyxl(pageFile); }},
        {"load from C++ through the script objects",
            [&] { return child(QStringLiteral("load-twin"), pageFile, rows); }},
        {"load from page script", [&] { return child(QStringLiteral("load-page"), pageFile, rows); }},
        {"load from page script, a row per call",
            [&] { return child(QStringLiteral("load-rows"), pageFile, rows); }},
    };
    for (int round = 0; round < rounds; ++round) {
        if (!runRounds(writes, 1) || !runRounds(loads, 1))
            return 1;
        // Turn the order for the next round.
        std::rotate(writes.begin(), writes.begin() + 1, writes.end());
        std::rotate(loads.begin(), loads.begin() + 1, loads.end());
    }
    // Back to anchor-first order for printing.
    const auto anchorFirst = [](std::vector<Side> &sides, const char *anchor) {
        std::rotate(sides.begin(),
            std::find_if(sides.begin(), sides.end(),
                [anchor](const Side &s) { return std::strcmp(s.name, anchor) == 0; }),
            sides.end());
    };
    anchorFirst(writes, "write, libxlsxwriter constant memory from C");
    anchorFirst(loads, "load, openpyxl read-only iterating all values");
    std::printf(
        "workbook of %d rows x %d cells (odd columns text, even numbers), %d rounds, sides interleaved;"
        " file %.1f MB\n",
        rows, Columns, rounds, QFileInfo(pageFile).size() / 1048576.0);
    std::printf("write row by row, then save: medians of wall time and of memory growth during the work\n");
    print(writes, "1.2x", "2x", "1.5x");
    std::printf("load, then read every cell\n");
    print(loads, "0.25x", "0.25x", nullptr);
    return 0;
}
