/*
 * Gives media time from whichever MediaClock is installed, and falls back to CLOCK_MONOTONIC when
 * none is; media_time and set_media_clock share the mutex that guards the installed pointer.
 */
#include "Platform/media_clock.h"

#include <time.h>

#include <mutex>

namespace zev::platform {

double SystemMediaClock::seconds() const {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Example: tv_sec 12 and tv_nsec 500000000 give 12.5.
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

namespace {
std::mutex& clock_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::shared_ptr<MediaClock>& installed_clock() {
    static auto* clock = new std::shared_ptr<MediaClock>;
    return *clock;
}
}  // namespace

double media_time() {
    std::shared_ptr<MediaClock> clock;
    {
        std::lock_guard<std::mutex> lock(clock_mutex());
        clock = installed_clock();
    }
    // The clock is called on a copy taken outside the lock, which keeps it alive even if another
    // thread replaces it meanwhile.
    if (!clock) return SystemMediaClock().seconds();
    return clock->seconds();
}

void set_media_clock(std::shared_ptr<MediaClock> clock) {
    std::lock_guard<std::mutex> lock(clock_mutex());
    installed_clock() = std::move(clock);
}

}  // namespace zev::platform
