// Time texts of the SDK, computed from explicit instants so they can be checked exactly.
#pragma once

#include <ctime>
#include <string>

namespace zev {

// "yyyyMMddHHmmss" of the local wall-clock time of `t` plus 8 seconds.
std::string request_time_text(std::time_t t);

// "yyyy-MM-dd HH:mm:ss.SSS" in local time.
std::string log_time_text(std::time_t seconds, long milliseconds);

// The current log time text.
std::string log_time_text_now();

// Milliseconds since the epoch, "%.f".
std::string millisecond_stamp(double seconds_since_epoch);

// The machine description's rule: drop the character at index 16 when it is a blank.
std::string drop_blank_at_16(std::string text);

}  // namespace zev
