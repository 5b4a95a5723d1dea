// The monotonic media clock (seconds since the machine started) that times an attempt. Tests
// replace it with a clock they move by hand, so no test sleeps through a time-out.
#pragma once

#include <atomic>
#include <memory>

namespace zev::platform {

class MediaClock {
public:
    virtual ~MediaClock() = default;
    virtual double seconds() const = 0;
};

// CLOCK_MONOTONIC in seconds.
class SystemMediaClock : public MediaClock {
public:
    double seconds() const override;
};

// A clock that only moves when told to.
class ManualMediaClock : public MediaClock {
public:
    explicit ManualMediaClock(double start_seconds = 1000.0) : now_(start_seconds) {}
    double seconds() const override { return now_.load(); }
    void set(double seconds) { now_.store(seconds); }
    void advance(double seconds) {
        double old = now_.load();
        while (!now_.compare_exchange_weak(old, old + seconds)) {
        }
    }

private:
    std::atomic<double> now_;
};

// The current media time from the installed clock.
double media_time();

// Installs a clock; nullptr restores the system clock.
void set_media_clock(std::shared_ptr<MediaClock> clock);

// Installs a clock for the life of this object, then restores the system clock.
class ScopedMediaClock {
public:
    explicit ScopedMediaClock(std::shared_ptr<MediaClock> clock) { set_media_clock(std::move(clock)); }
    ~ScopedMediaClock() { set_media_clock(nullptr); }
    ScopedMediaClock(const ScopedMediaClock&) = delete;
    ScopedMediaClock& operator=(const ScopedMediaClock&) = delete;
};

}  // namespace zev::platform
