#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

// What every benchmark measures with: one piece of work's wall-clock time, and the median of rounds.
inline double time_ms(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}
