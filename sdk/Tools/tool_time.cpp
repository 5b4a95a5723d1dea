#include "Tools/tool_time.h"

#include <sys/time.h>

#include <cstdio>

namespace zev {

std::string request_time_text(std::time_t t) {
    // The request's date is formatted in a fixed zone of 8 seconds east after shifting the instant
    // by the local offset from GMT: the local wall-clock time, 8 seconds ahead.
    std::tm local {};
    localtime_r(&t, &local);
    const std::time_t shifted = t + local.tm_gmtoff + 8;
    std::tm out {};
    gmtime_r(&shifted, &out);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", out.tm_year + 1900, out.tm_mon + 1, out.tm_mday,
                  out.tm_hour, out.tm_min, out.tm_sec);
    return text;
}

std::string log_time_text(std::time_t seconds, long milliseconds) {
    std::tm local {};
    localtime_r(&seconds, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
    return text;
}

std::string log_time_text_now() {
    timeval now {};
    gettimeofday(&now, nullptr);
    return log_time_text(now.tv_sec, static_cast<long>(now.tv_usec / 1000));
}

std::string millisecond_stamp(double seconds_since_epoch) {
    char text[64];
    std::snprintf(text, sizeof text, "%.f", seconds_since_epoch * 1000.0);
    return text;
}

std::string drop_blank_at_16(std::string text) {
    if (text.size() > 16 && text[16] == ' ') text.erase(16, 1);
    return text;
}

}  // namespace zev
