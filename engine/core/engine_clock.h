// Wall-clock helpers shared by the roads: durations, dwell timers and time-stamped names.
#pragma once

#include <functional>
#include <string>

// Wall-clock milliseconds (seconds * 1000 + microseconds * 0.001).
double now_ms();

// Local time text "%04d-%02d-%02d-%02d-%02d-%02d-%06d" (year .. second, microseconds).
std::string GetTimeStr2();

namespace zev {

// Replaces the source of now_ms(); an empty function restores the wall clock. Tests use this so
// timers never depend on real time.
void set_now_ms_source(std::function<double()> source);

// The arithmetic of now_ms() on a given reading, kept separate so it can be checked exactly.
double ms_from_timeval(long long seconds, long long microseconds);

}  // namespace zev
