// The clock the benchmarks time with, the milliseconds since a moment, and the best of a few
// runs of a piece of work.
#pragma once

#include <algorithm>
#include <chrono>

namespace benchsupport {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The shortest of runs timings of f(), in milliseconds.
template <class F> double BestOf(int runs, F f) {
    double t = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        f();
        t = std::min(t, MsSince(t0));
    }
    return t;
}

} // namespace benchsupport
