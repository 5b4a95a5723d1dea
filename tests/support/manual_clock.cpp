/*
 * While alive, now_ms reads this atomic test time; the destructor clears that source.
 */
#include "manual_clock.h"

#include "core/engine_clock.h"

namespace zev {

ManualClock::ManualClock(double start_ms) : now_(start_ms) {
    set_now_ms_source([this] { return now_.load(); });
}

ManualClock::~ManualClock() { set_now_ms_source(nullptr); }

}  // namespace zev
