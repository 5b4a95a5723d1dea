// A clock that tests move by hand; it replaces now_ms() while alive. It starts far from zero so
// that code mistaking 0 for "never" shows up.
#pragma once

#include <atomic>

namespace zev {

class ManualClock {
public:
    static constexpr double kDefaultStartMs = 1'765'000'000'000.0;

    explicit ManualClock(double start_ms = kDefaultStartMs);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    double now() const { return now_.load(); }
    void set(double ms) { now_.store(ms); }
    void advance(double ms) { now_.store(now_.load() + ms); }

private:
    std::atomic<double> now_;
};

}  // namespace zev
