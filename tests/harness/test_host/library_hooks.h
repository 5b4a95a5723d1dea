// The test and demo hooks of a loaded libzevoran.so (zev_testing.h), found with dlsym.
#pragma once

#include <string>

#include "host_api.h"
#include "zev_testing.h"

namespace zev::testhost {

struct ZEV_TEST_HOST_API LibraryHooks {
    void (*set_media_time)(double) = nullptr;
    void (*advance_media_time)(double) = nullptr;
    void (*use_system_clock)() = nullptr;
    void (*use_scripted_accelerometer)() = nullptr;
    void (*use_default_accelerometer)() = nullptr;
    int (*push_acceleration)(double, double, double) = nullptr;
    int (*push_accelerometer_error)(const char*) = nullptr;
    void (*wait_main_queue)() = nullptr;
    void (*set_engine)(const ZevTestingEngine*) = nullptr;
    void (*set_console_sink)(ZevTestingLineSink, void*) = nullptr;
    void (*set_verification_sink)(ZevTestingJpegSink, void*) = nullptr;
    void (*wait_network_idle)() = nullptr;
    long (*loops_started)() = nullptr;
    long (*loops_running)() = nullptr;
    int (*queued_frames)() = nullptr;
    void (*reset)() = nullptr;
    void (*shutdown)() = nullptr;

    // Looks every hook up in `library` (a dlopen handle); false, naming the first missing one.
    bool resolve(void* library, std::string& missing);
};

}  // namespace zev::testhost
