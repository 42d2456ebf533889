#ifndef QXSPREADSHEETMODULE_H
#define QXSPREADSHEETMODULE_H

class QObject;
class QString;

// What the workbook module (libcvxspreadsheet.so: workbooks, formats and charts on libxlsxwriter and
// minizip) gives the "excel" object, which stays in the runtime (platform/moduleloader.h).
struct QxSpreadsheetModule
{
    static constexpr const char *moduleName = "cvxspreadsheet";

    QObject *(*createBook)(const QString &xlsxPath, QObject *parent);
    QObject *(*createFormat)(QObject *parent);
};

#endif // QXSPREADSHEETMODULE_H
