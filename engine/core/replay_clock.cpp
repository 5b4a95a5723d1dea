#include "core/replay_clock.h"

#include <atomic>

#include "core/engine_clock.h"

namespace zev {
namespace {

// A wall-clock-like reading (early 2030, in milliseconds since 1970): far from 0 and -1.
constexpr double kOriginMs = 1.8934e12;

std::atomic<double> g_replay_ms{kOriginMs};
std::atomic<bool> g_installed{false};

}  // namespace

void set_replay_time_ms(double ms) {
    g_replay_ms.store(kOriginMs + ms);
    if (!g_installed.exchange(true)) set_now_ms_source([] { return g_replay_ms.load(); });
}

void end_replay_time() {
    if (g_installed.exchange(false)) set_now_ms_source(nullptr);
}

}  // namespace zev
