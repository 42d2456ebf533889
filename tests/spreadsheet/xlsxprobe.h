#ifndef XLSXPROBE_H
#define XLSXPROBE_H

#include <QJsonObject>
#include <QString>

// Runs the openpyxl probe (tests/support/xlsx_openpyxl_probe.py) on a file.
namespace xlsxprobe {
// Null when python3 with openpyxl is not available.
QString python();
// The workbook's facts as openpyxl reads them; empty object on failure (see error).
QJsonObject dump(const QString &file, QString *error = nullptr);
// Read in openpyxl's read-only mode: "cells" (the count of cells with a value) and "values" (A1
// reference to value) of every 1000th row from row 1 and of the last row.
QJsonObject sample(const QString &file, QString *error = nullptr);
// Writes a workbook made by openpyxl; kind names the content ("make", "rich", "ods", or "damage"
// for a broken copy of file, see the probe).
bool make(const QString &file, QString *error = nullptr, const QString &kind = QStringLiteral("make"));
} // namespace xlsxprobe

#endif // XLSXPROBE_H
