#pragma once

#include <windows.h>

#include <algorithm>
#include <functional>

// Elapsed wall time since construction, from the performance counter.
class Stopwatch {
public:
    Stopwatch() {
        QueryPerformanceFrequency(&m_frequency);
        QueryPerformanceCounter(&m_start);
    }
    double Milliseconds() const {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return 1000.0 * static_cast<double>(now.QuadPart - m_start.QuadPart) /
               static_cast<double>(m_frequency.QuadPart);
    }

private:
    LARGE_INTEGER m_frequency{};
    LARGE_INTEGER m_start{};
};

// The shortest of several runs of a step, in milliseconds: the one least
// disturbed by the rest of the machine.
inline double BestOf(int rounds, const std::function<void()>& step) {
    double best = 1e12;
    for (int round = 0; round < rounds; ++round) {
        Stopwatch watch;
        step();
        best = std::min(best, watch.Milliseconds());
    }
    return best;
}
