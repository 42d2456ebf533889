#ifndef CVXXLSX_CHART_H
#define CVXXLSX_CHART_H

#include "base/cvxglobal.h"
#include "spreadsheet/xlsx/cellrange.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

namespace CvxXlsx {

class Worksheet;

// A chart placed on a worksheet. Series refer to cells of a sheet by name and absolute range.
// A QObject so that script wrappers can notice when its sheet (and with it the chart) is gone.
class Chart final : public QObject
{
public:
    enum ChartType {
        CT_NoStatementChart = 0,
        CT_AreaChart,
        CT_Area3DChart,
        CT_LineChart,
        CT_Line3DChart,
        CT_StockChart,
        CT_RadarChart,
        CT_ScatterChart,
        CT_PieChart,
        CT_Pie3DChart,
        CT_DoughnutChart,
        CT_BarChart,
        CT_Bar3DChart,
        CT_OfPieChart,
        CT_SurfaceChart,
        CT_Surface3DChart,
        CT_BubbleChart
    };

    // How series of area, bar and line charts share the axis.
    enum Grouping { Clustered, Stacked, PercentStacked };

    struct Series
    {
        QString categories; // "'Sheet 1'!$A$2:$A$5", may be empty
        QString values;
        QString name; // a reference with a leading "=", a text, or empty
    };

    Chart(Worksheet *sheet, int row, int column, const QSize &size);

    // Adds series for range of sheet (the chart's own sheet when null): one series for a single row
    // or column; otherwise the first column (or row, for wide ranges) gives the categories and each
    // other column (row) a series.
    void addSeries(const CellRange &range, const Worksheet *sheet = nullptr);
    void setChartType(ChartType type) { m_type = type; }
    void setChartStyle(int id) { m_style = id; }
    void addSeries(const Series &series) { m_series.append(series); }
    void setTitle(const QString &title) { m_title = title; }
    // Bars drawn along the horizontal axis instead of as columns.
    void setHorizontal(bool horizontal) { m_horizontal = horizontal; }
    void setGrouping(Grouping grouping) { m_grouping = grouping; }
    // Pixels from the top-left corner of the anchor cell.
    void setOffset(const QPoint &offset) { m_offset = offset; }

    ChartType chartType() const { return m_type; }
    int chartStyle() const { return m_style; }
    const QList<Series> &series() const { return m_series; }
    int row() const { return m_row; }
    int column() const { return m_column; }
    QSize size() const { return m_size; }
    QString title() const { return m_title; }
    bool isHorizontal() const { return m_horizontal; }
    Grouping grouping() const { return m_grouping; }
    QPoint offset() const { return m_offset; }
    Worksheet *sheet() const { return m_sheet; }

    // A copy of this chart on another sheet.
    Chart *cloneFor(Worksheet *sheet) const;

private:
    Worksheet *m_sheet;
    int m_row;
    int m_column;
    QSize m_size;
    ChartType m_type = CT_NoStatementChart;
    int m_style = 2;
    QList<Series> m_series;
    QString m_title;
    QPoint m_offset;
    bool m_horizontal = false;
    Grouping m_grouping = Clustered;
};

} // namespace CvxXlsx

#endif // CVXXLSX_CHART_H
