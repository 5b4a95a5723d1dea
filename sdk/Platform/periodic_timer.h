// Calls a function at a fixed interval on a thread of its own until stopped.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zev::platform {

class PeriodicTimer {
public:
    PeriodicTimer() = default;
    ~PeriodicTimer();  // stops
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // Calls `tick` every `interval_seconds` (at least 1 ms; the first call after one interval) until `tick`
    // returns false or stop() is called. A running timer is stopped first.
    void start(double interval_seconds, std::function<bool()> tick);

    // Ends the timer and joins its thread; no tick starts after this returns. Must not be called
    // from inside `tick`.
    void stop();

    bool running() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool stop_ = false;
    bool active_ = false;  // the thread has not ended yet
};

}  // namespace zev::platform
