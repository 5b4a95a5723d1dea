/*
 * Looks the library's testing functions up by name with dlsym and stores them in LibraryHooks'
 * function pointers. find writes each pointer, null when the symbol is absent, and records only
 * the first missing name. resolve tries every hook even after a miss, so the ones it found can
 * still be used, and it reports success only when none is missing.
 */
#include "library_hooks.h"

#include <dlfcn.h>

namespace zev::testhost {

namespace {
template <typename Fn>
bool find(void* library, const char* name, Fn& out, std::string& missing) {
    // dlsym yields a void pointer, which is cast to the hook's function pointer type.
    out = reinterpret_cast<Fn>(dlsym(library, name));
    // The empty check keeps the first missing name when several are absent.
    if (out == nullptr && missing.empty()) missing = name;
    return out != nullptr;
}
}  // namespace

bool LibraryHooks::resolve(void* library, std::string& missing) {
    // Cleared first, so a name left over from an earlier call cannot make this call fail.
    missing.clear();
    find(library, "zev_testing_set_media_time", set_media_time, missing);
    find(library, "zev_testing_advance_media_time", advance_media_time, missing);
    find(library, "zev_testing_use_system_clock", use_system_clock, missing);
    find(library, "zev_testing_use_scripted_accelerometer", use_scripted_accelerometer, missing);
    find(library, "zev_testing_use_default_accelerometer", use_default_accelerometer, missing);
    find(library, "zev_testing_push_acceleration", push_acceleration, missing);
    find(library, "zev_testing_push_accelerometer_error", push_accelerometer_error, missing);
    find(library, "zev_testing_wait_main_queue", wait_main_queue, missing);
    find(library, "zev_testing_set_engine", set_engine, missing);
    find(library, "zev_testing_set_console_sink", set_console_sink, missing);
    find(library, "zev_testing_set_verification_sink", set_verification_sink, missing);
    find(library, "zev_testing_wait_network_idle", wait_network_idle, missing);
    find(library, "zev_testing_loops_started", loops_started, missing);
    find(library, "zev_testing_loops_running", loops_running, missing);
    find(library, "zev_testing_queued_frames", queued_frames, missing);
    find(library, "zev_testing_reset", reset, missing);
    find(library, "zev_testing_shutdown", shutdown, missing);
    return missing.empty();
}

}  // namespace zev::testhost
