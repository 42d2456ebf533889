#ifndef BENCHFIGURES_H
#define BENCHFIGURES_H

// The figures of the cipher benchmarks: wall milliseconds of one run, and the median with min and
// max of the runs of one side.
#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <vector>

struct Figure
{
    double median = 0;
    double min = 0;
    double max = 0;
};

inline Figure figureOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? Figure() : Figure {values[values.size() / 2], values.front(), values.back()};
}

inline double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

#endif // BENCHFIGURES_H
