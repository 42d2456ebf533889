#ifndef QXEXCEL_H
#define QXEXCEL_H

#include "base/cvxglobal.h"

#include <QObject>
#include <QString>

// The "excel" script object: makes workbook and format objects, which stay its children.
class QxExcel final : public QObject
{
    Q_OBJECT
public:
    explicit QxExcel(QObject *parent = nullptr);

public slots:
    QObject *createBook();
    QObject *createBook(const QString &xlsxPath);
    QObject *createFormat();
};

#endif // QXEXCEL_H
