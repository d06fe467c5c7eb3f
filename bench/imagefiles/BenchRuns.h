#pragma once

// What the image-file benchmarks print beside their figures: the median of repeated runs, the
// machine's load and the cores this process may use.
#include <QFile>
#include <QString>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <sched.h>
#include <vector>

namespace BenchRuns {

inline double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

inline int coresAllowed()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return QThread::idealThreadCount();
    return CPU_COUNT(&set);
}

} // namespace BenchRuns
