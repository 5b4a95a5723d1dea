/*
 * Runs a tick function at a fixed interval on a thread of its own; start, stop and that thread
 * share one mutex and one condition variable, and stop joins the thread.
 */
#include "Platform/periodic_timer.h"

#include <chrono>

namespace zev::platform {

PeriodicTimer::~PeriodicTimer() { stop(); }

void PeriodicTimer::start(double interval_seconds, std::function<bool()> tick) {
    // This comes before taking the lock, because stop() locks the same non-recursive mutex and
    // joins any earlier thread.
    stop();
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
    active_ = true;
    const double seconds = interval_seconds > 0.001 ? interval_seconds : 0.001;
    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
    thread_ = std::thread([this, interval, tick = std::move(tick)] {
        auto next = std::chrono::steady_clock::now() + interval;
        std::unique_lock<std::mutex> guard(mutex_);
        for (;;) {
            if (wake_.wait_until(guard, next, [this] { return stop_; })) break;
            // The lock is released around tick() so that stop() and running() do not wait on it.
            guard.unlock();
            const bool again = tick();
            guard.lock();
            if (!again || stop_) break;
            // Stepping from the previous target keeps the ticks from drifting; after an overrun
            // the next target is already past, so the next tick follows at once.
            next += interval;
        }
        active_ = false;
    });
}

void PeriodicTimer::stop() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        // The thread is joined outside the lock, because it must take the mutex to see stop_ and
        // finish.
        thread.swap(thread_);
    }
    wake_.notify_all();
    if (thread.joinable()) thread.join();
}

bool PeriodicTimer::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_ && !stop_;
}

}  // namespace zev::platform
