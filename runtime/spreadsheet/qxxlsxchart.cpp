/*
 * Forwards script calls to a chart held through a guarded pointer, so each slot first checks it
 * and does nothing once the chart is gone; setChartType also drops numbers outside the chart-type
 * enumeration.
 */
#include "spreadsheet/qxxlsxchart.h"

#include "spreadsheet/xlsx/chart.h"

QxXlsxChart::QxXlsxChart(CvxXlsx::Chart *chart, QObject *parent)
    : QObject(parent)
    , m_chart(chart)
{
}

CvxXlsx::Chart *QxXlsxChart::chart() const
{
    return m_chart.data();
}

void QxXlsxChart::addSeries(const QString &range)
{
    if (m_chart)
        m_chart->addSeries(CvxXlsx::CellRange(range));
}

void QxXlsxChart::setChartType(int type)
{
    if (m_chart && type >= CvxXlsx::Chart::CT_NoStatementChart && type <= CvxXlsx::Chart::CT_BubbleChart)
        m_chart->setChartType(CvxXlsx::Chart::ChartType(type));
}

void QxXlsxChart::setChartStyle(int id)
{
    if (m_chart)
        m_chart->setChartStyle(id);
}
