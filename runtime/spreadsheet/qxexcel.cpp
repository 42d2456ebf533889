/*
 * Makes workbook and format objects through the spreadsheet module found at run time, with this
 * object as their parent. Each factory returns null when the module cannot be obtained.
 */
#include "spreadsheet/qxexcel.h"

#include "platform/moduleloader.h"
#include "spreadsheet/qxspreadsheetmodule.h"

QxExcel::QxExcel(QObject *parent)
    : QObject(parent)
{
}

QObject *QxExcel::createBook()
{
    return createBook(QString());
}

QObject *QxExcel::createBook(const QString &xlsxPath)
{
    const auto *module = ModuleLoader::get<QxSpreadsheetModule>();
    return module ? module->createBook(xlsxPath, this) : nullptr;
}

QObject *QxExcel::createFormat()
{
    const auto *module = ModuleLoader::get<QxSpreadsheetModule>();
    return module ? module->createFormat(this) : nullptr;
}
