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

// The best times of a step and of the yardstick it is measured against, run
// in turns: the machine's speed drifts over seconds, and taking turns lets a
// drift touch both alike. prepare runs before each step, untimed; a pause
// before each timed run lets the disk finish what the other one left it.
struct BestTimes {
    double step = 1e12;
    double yardstick = 1e12;
    double Ratio() const { return step / yardstick; }
};

constexpr DWORD kSettle = 50; // milliseconds

// Rounds in turns for a ratio that a target is judged by: on a machine shared
// with others the best of five rounds wandered by half from run to run.
constexpr int kRatioRounds = 15;

inline BestTimes BestInTurns(int rounds, const std::function<void()>& prepare,
                             const std::function<void()>& step,
                             const std::function<void()>& yardstick) {
    BestTimes best;
    for (int round = 0; round < rounds; ++round) {
        prepare();
        Sleep(kSettle);
        Stopwatch stepWatch;
        step();
        best.step = std::min(best.step, stepWatch.Milliseconds());
        Sleep(kSettle);
        Stopwatch yardstickWatch;
        yardstick();
        best.yardstick = std::min(best.yardstick, yardstickWatch.Milliseconds());
    }
    return best;
}
