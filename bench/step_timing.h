// Times one step of a benchmark: five warm-up runs, then `runs` timed ones; prints the median and
// the spread on one line and returns the median in milliseconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace zev::bench {

inline double time_step(const char* what, const std::function<void()>& step, int runs) {
    for (int i = 0; i < 5; ++i) step();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        step();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    auto pct = [&](double p) { return ms[static_cast<size_t>(p * (ms.size() - 1) + 0.5)]; };
    std::printf("%-46s median %7.3f ms   p10 %7.3f  p90 %7.3f  min %7.3f  max %7.3f  (%d runs)\n", what, pct(0.5),
                pct(0.1), pct(0.9), ms.front(), ms.back(), runs);
    return pct(0.5);
}

}  // namespace zev::bench
