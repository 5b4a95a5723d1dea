/*
 * now_ms returns wall-clock milliseconds from gettimeofday unless set_now_ms_source has installed
 * a replacement function. That function lives in a function-local static guarded by its own mutex,
 * so it can be swapped while other threads read the time. GetTimeStr2 builds a local time stamp.
 */
#include "core/engine_clock.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <mutex>

namespace zev {
namespace {

std::mutex& source_mutex() {
    static std::mutex m;
    return m;
}

std::function<double()>& source() {
    static std::function<double()> fn;
    return fn;
}

}  // namespace

void set_now_ms_source(std::function<double()> fn) {
    std::lock_guard<std::mutex> lock(source_mutex());
    source() = std::move(fn);
}

// For example, 2 seconds and 500 microseconds give 2000.5 ms.
double ms_from_timeval(long long seconds, long long microseconds) {
    return static_cast<double>(seconds) * 1000.0 + static_cast<double>(microseconds) * 0.001;
}

}  // namespace zev

double now_ms() {
    {
        std::lock_guard<std::mutex> lock(zev::source_mutex());
        // The source runs while the mutex is held, so it must not call now_ms or set_now_ms_source
        // itself.
        if (zev::source()) return zev::source()();
    }
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return zev::ms_from_timeval(tv.tv_sec, tv.tv_usec);
}

std::string GetTimeStr2() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    const time_t seconds = time(nullptr);
    tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d-%02d-%02d-%06d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec));
    return text;
}
