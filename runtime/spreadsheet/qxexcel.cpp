#include "spreadsheet/qxexcel.h"

#include "spreadsheet/qxxlsx.h"
#include "spreadsheet/qxxlsxformat.h"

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
    return new QxXlsx(xlsxPath, this);
}

QObject *QxExcel::createFormat()
{
    return new QxXlsxFormat(this);
}
