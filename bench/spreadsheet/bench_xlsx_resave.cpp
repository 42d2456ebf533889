// Loads a workbook written by openpyxl (200,000 rows by 10 columns of mixed numbers and strings)
// and saves it again through the document layer, beside openpyxl loading and saving the same file.
// Each side runs in its own process (peak memory is its own), sides interleaved in rounds.
//   bench_spreadsheet_xlsx_resave [rounds] [rows]
#include "spreadsheet/xlsx/document.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Child-side work: loads the workbook by constructing the document, then saves it to the output
// path, all under one timer. It prints the elapsed milliseconds and ru_maxrss on one line, which
// on Linux is the process's peak resident set in kilobytes. It returns 1 if the source is
// unreadable or the save fails, so the parent sees a nonzero exit.
int resave(const QString &path, const QString &out)
{
    QElapsedTimer timer;
    timer.start();
    CvxXlsx::Document document(path);
    if (document.isSourceUnreadable() || !document.saveAs(out))
        return 1;
    // Usage is read after the save, so the peak covers both the load and the save.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%lld %ld\n", timer.elapsed(), usage.ru_maxrss);
    return 0;
}

struct Sample
{
    // A value of -1 marks a failed run: it is kept when the child fails, and main stops on it.
    double seconds = -1;
    double megabytes = 0;
};

Sample run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    Sample sample;
    // The wait has no timeout; a nonzero exit prints the child's standard error and returns the
    // failure sample.
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::printf("%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return sample;
    }
    const QList<QByteArray> parts = process.readAllStandardOutput().trimmed().split(' ');
    // A missing field yields an empty value, which converts to 0. The divisions turn milliseconds
    // into seconds and KiB into MiB.
    sample.seconds = parts.value(0).toDouble() / 1000;
    sample.megabytes = parts.value(1).toDouble() / 1024;
    return sample;
}

void report(const char *side, std::vector<Sample> samples)
{
    // Sorts one field across all rounds and returns the median (index size/2, so index 1 for 3
    // rounds), then the min and the max.
    const auto figure = [&samples](double Sample::*field) {
        std::vector<double> values;
        for (const Sample &s : samples)
            values.push_back(s.*field);
        std::sort(values.begin(), values.end());
        return std::vector<double> {values[values.size() / 2], values.front(), values.back()};
    };
    const std::vector<double> time = figure(&Sample::seconds);
    const std::vector<double> memory = figure(&Sample::megabytes);
    std::printf("%-28s time %7.2f s (min %.2f, max %.2f), peak %7.1f MB (min %.1f, max %.1f)\n", side,
        time[0], time[1], time[2], memory[0], memory[1], memory[2]);
}

// Sorts a copy of the samples by the chosen field and returns the value at index size/2.
double median(std::vector<Sample> samples, double Sample::*field)
{
    std::sort(samples.begin(), samples.end(),
        [field](const Sample &a, const Sample &b) { return a.*field < b.*field; });
    return samples[samples.size() / 2].*field;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // When the program relaunches itself as a child, it is called with "--child", the source path
    // and the output path.
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return resave(args[2], args[3]);

    // toInt returns 0 for text that is not a number, and max raises that to 1; the defaults are 3
    // rounds and 200,000 rows.
    const int rounds = args.size() > 1 ? std::max(1, args[1].toInt()) : 3;
    const int rows = args.size() > 2 ? std::max(1, args[2].toInt()) : 200000;
    QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    const QString script = QStringLiteral(CVX_BENCH_OPENPYXL_RESAVE_SCRIPT);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("openpyxl.xlsx"));
    std::printf(
        "%d rows x 10 columns written by openpyxl, loaded and saved again; %d rounds\n", rows, rounds);
    // The source workbook is written once here, and every round of both sides reads this same
    // file.
    if (QProcess::execute(python, {script, QStringLiteral("make"), source, QString::number(rows)}) != 0) {
        std::printf("openpyxl could not write the workbook\n");
        return 1;
    }
    std::vector<Sample> layer;
    std::vector<Sample> openpyxl;
    // Each round runs the layer first and then openpyxl, and each side overwrites its own output
    // file.
    for (int round = 0; round < rounds; ++round) {
        layer.push_back(run(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--child"), source, dir.filePath(QStringLiteral("layer.xlsx"))}));
        openpyxl.push_back(run(python,
            {script, QStringLiteral("resave"), source, dir.filePath(QStringLiteral("openpyxl-again.xlsx"))}));
        if (layer.back().seconds < 0 || openpyxl.back().seconds < 0)
            return 1;
    }
    report("load + save, document layer:", layer);
    report("load + save, openpyxl:", openpyxl);
    // Ratios of medians: a ratio below 1 means the layer was faster or used less peak memory than
    // openpyxl.
    std::printf("layer / openpyxl (medians): time %.2fx (goal <= 0.5x), memory %.2fx (goal <= 1.0x)\n",
        median(layer, &Sample::seconds) / median(openpyxl, &Sample::seconds),
        median(layer, &Sample::megabytes) / median(openpyxl, &Sample::megabytes));
    return 0;
}
