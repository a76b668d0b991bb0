#pragma once
// Timing for the benchmarks: the median wall time and the median CPU time of this
// thread over n runs of a piece of work, printed as one line.

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace kova::bench {

inline double ThreadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// Runs `run` once to warm up (fonts, caches, connections), then n times; prints the
// medians in microseconds, the label padded to labelWidth. On a busy machine the CPU
// time is the steadier figure.
inline void Measure(const char* what, int n, const std::function<void()>& run, int labelWidth = 44)
{
    run();
    std::vector<double> wall;
    std::vector<double> cpu;
    wall.reserve(size_t(n));
    cpu.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        const double c0 = ThreadCpuUs();
        t.start();
        run();
        wall.push_back(double(t.nsecsElapsed()) / 1000.0);
        cpu.push_back(ThreadCpuUs() - c0);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%-*s wall median %9.1f us  best %9.1f us | cpu median %9.1f us  (%d runs)\n", labelWidth,
                what, wall[wall.size() / 2], wall.front(), cpu[cpu.size() / 2], n);
}

} // namespace kova::bench
