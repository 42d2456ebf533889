/*
 * Runs an external Python probe script that reads or writes spreadsheet files with openpyxl and
 * returns what it prints. python() finds an interpreter that can import openpyxl, and run() starts
 * the probe script from the test support folder with a mode and a file. dump() and sample() parse
 * the probe's standard output as a JSON object. make() asks the probe to write a file and reports
 * whether that file exists afterwards.
 */
#include "xlsxprobe.h"

#include "peerprocess.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace xlsxprobe {

QString python()
{
    // The system interpreter is the one python3-openpyxl is installed for.
    for (const QString &candidate :
        {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable("python3")}) {
        // An empty result means python3 is not on the search path; either way the candidate is
        // skipped.
        if (candidate.isEmpty() || !QFileInfo(candidate).isExecutable())
            continue;
        // execute answers the interpreter's exit code, so 0 means openpyxl imported; a start
        // failure or crash gives a negative value.
        if (QProcess::execute(candidate, {QStringLiteral("-c"), QStringLiteral("import openpyxl")}) == 0)
            return candidate;
    }
    // Empty when neither candidate can import openpyxl.
    return QString();
}

static QByteArray run(const QString &mode, const QString &file, QString *error)
{
    QProcess process;
    process.start(python(), {cvxtest::supportDir() + QStringLiteral("/xlsx_openpyxl_probe.py"), mode, file});
    // A probe that is still running after two minutes, crashes, or exits nonzero counts as a
    // failure. With no interpreter the start fails, so waitForFinished also returns false here.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode()) {
        if (error)
            *error = QString::fromUtf8(process.readAllStandardError());
        // Empty output makes fromJson fail, so dump and sample then return an empty object.
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

QJsonObject dump(const QString &file, QString *error)
{
    return QJsonDocument::fromJson(run(QStringLiteral("dump"), file, error)).object();
}

QJsonObject sample(const QString &file, QString *error)
{
    return QJsonDocument::fromJson(run(QStringLiteral("sample"), file, error)).object();
}

bool make(const QString &file, QString *error, const QString &kind)
{
    // Success is judged by the file existing afterwards, not by the probe's exit code.
    run(kind, file, error);
    return QFileInfo::exists(file);
}

} // namespace xlsxprobe
