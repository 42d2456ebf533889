#ifndef QXXLSXCHART_H
#define QXXLSXCHART_H

#include "base/cvxglobal.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace CvxXlsx {
class Chart;
}

// Script face of a chart; does nothing when there is no chart (or its sheet has gone).
class QxXlsxChart final : public QObject
{
    Q_OBJECT
public:
    QxXlsxChart(CvxXlsx::Chart *chart, QObject *parent);

    CvxXlsx::Chart *chart() const;

public slots:
    void addSeries(const QString &range);
    void setChartType(int type);
    void setChartStyle(int id);

private:
    QPointer<CvxXlsx::Chart> m_chart;
};

#endif // QXXLSXCHART_H
