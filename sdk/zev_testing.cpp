// The test and demo hooks: each one sets a seam of the platform layer or reads a figure.
#include "zev_testing.h"

#include <memory>
#include <mutex>
#include <string>

#include "Platform/accelerometer_factory.h"
#include "Platform/console.h"
#include "Platform/dispatch.h"
#include "Platform/media_clock.h"
#include "Platform/scripted_accelerometer.h"
#include "SilentAuth/ZEVSilentAuthTool.h"
#include "SilentAuth/engine_calls.h"
#include "SilentAuth/server_verification.h"
#include "Tools/Network/ZEVNetworkTool.h"
#include "ZEVManager.h"

namespace {

// Allocated once and never freed, so the mutex still exists if a hook runs while statics are being
// destroyed at exit.
std::mutex& hooks_mutex() {
    static auto* m = new std::mutex;
    return *m;
}

// The manual clock, kept so that later calls move the same clock.
std::shared_ptr<zev::platform::ManualMediaClock>& manual_clock() {
    // Empty until the first clock hook runs; read and replaced only under hooks_mutex.
    static auto* clock = new std::shared_ptr<zev::platform::ManualMediaClock>;
    return *clock;
}

// A scripted source that is reachable from the hooks for as long as it exists.
class HookedAccelerometer;
// The most recently constructed scripted source, or null once that one is destroyed; read and
// written only under hooks_mutex.
HookedAccelerometer*& live_source() {
    static HookedAccelerometer* source = nullptr;
    return source;
}

// Registers itself on construction, replacing any earlier source. On destruction it clears the
// slot only if it is still the registered one, so destroying an older source never unhooks a newer
// one.
class HookedAccelerometer : public zev::platform::ScriptedAccelerometer {
public:
    HookedAccelerometer() {
        std::lock_guard<std::mutex> lock(hooks_mutex());
        live_source() = this;
    }
    ~HookedAccelerometer() override {
        std::lock_guard<std::mutex> lock(hooks_mutex());
        if (live_source() == this) live_source() = nullptr;
    }
};

// Holding the mutex across push keeps the source from being destroyed mid-push. The result is 0
// when no source exists or it reports itself not active.
int push_to_live_source(const zev::platform::AccelerometerUpdate& update) {
    std::lock_guard<std::mutex> lock(hooks_mutex());
    HookedAccelerometer* source = live_source();
    if (source == nullptr || !source->active()) return 0;
    source->push(update);
    return 1;
}

// Forwards each kept JPEG to the C sink with the caller's context, its size cast to int.
class SinkSender : public ZEVVerificationSender {
public:
    SinkSender(ZevTestingJpegSink sink, void* context) : sink_(sink), context_(context) {}
    void send(const ZEVData& jpeg) override { sink_(jpeg.data(), static_cast<int>(jpeg.size()), context_); }

private:
    ZevTestingJpegSink sink_;
    void* context_;
};

}  // namespace

extern "C" {

// The first call creates the manual clock at `seconds`, and later calls move that same clock. It
// is installed on every call, so it takes over again even if the platform's clock was changed in
// between.
void zev_testing_set_media_time(double seconds) {
    std::lock_guard<std::mutex> lock(hooks_mutex());
    if (!manual_clock()) {
        manual_clock() = std::make_shared<zev::platform::ManualMediaClock>(seconds);
    } else {
        manual_clock()->set(seconds);
    }
    zev::platform::set_media_clock(manual_clock());
}

// Without a manual clock, one is started at the current media time, so time continues from where
// it stood; e.g. at media time 12.0, advancing by 0.5 gives 12.5.
void zev_testing_advance_media_time(double seconds) {
    std::lock_guard<std::mutex> lock(hooks_mutex());
    if (!manual_clock()) {
        manual_clock() = std::make_shared<zev::platform::ManualMediaClock>(zev::platform::media_time());
        zev::platform::set_media_clock(manual_clock());
    }
    manual_clock()->advance(seconds);
}

// Dropping the manual clock means the next set or advance builds a fresh one rather than moving
// the old one.
void zev_testing_use_system_clock(void) {
    std::lock_guard<std::mutex> lock(hooks_mutex());
    manual_clock().reset();
    zev::platform::set_media_clock(nullptr);
}

// Every accelerometer the platform makes from now on is a HookedAccelerometer, so pushes reach the
// last one made.
void zev_testing_use_scripted_accelerometer(void) {
    zev::platform::set_accelerometer_factory([] { return std::make_unique<HookedAccelerometer>(); });
}

void zev_testing_use_default_accelerometer(void) { zev::platform::set_accelerometer_factory(nullptr); }

int zev_testing_push_acceleration(double x, double y, double z) {
    return push_to_live_source(zev::platform::AccelerometerUpdate::reading(x, y, z));
}

// A null text becomes an empty error message rather than being passed on.
int zev_testing_push_accelerometer_error(const char* text) {
    return push_to_live_source(zev::platform::AccelerometerUpdate::failure(text != nullptr ? text : ""));
}

void zev_testing_wait_main_queue(void) { zev::platform::Dispatch::main().waitIdle(); }

// A null engine clears the engine calls and returns before any entry is read.
void zev_testing_set_engine(const ZevTestingEngine* engine) {
    if (engine == nullptr) {
        zev::sdk::set_engine_calls(nullptr);
        return;
    }
    // Entries are listed in the order of EngineCalls' fields; every one is read, so each must be
    // set.
    const zev::sdk::EngineCalls calls = {
        engine->get_version_number, engine->initialize,       engine->set_alive_type,
        engine->set_face_percent,   engine->silent_detect,    engine->silent_get_image,
        engine->silent_release_image, engine->release,
    };
    zev::sdk::set_engine_calls(&calls);
}

// The lambda captures the C function and its context and hands on the line's character data.
void zev_testing_set_console_sink(ZevTestingLineSink sink, void* context) {
    if (sink == nullptr) {
        zev::platform::set_console_sink(nullptr);
        return;
    }
    zev::platform::set_console_sink([sink, context](const std::string& line) { sink(line.c_str(), context); });
}

// A null sink reinstalls the manager's server verification sender.
void zev_testing_set_verification_sink(ZevTestingJpegSink sink, void* context) {
    if (sink == nullptr) {
        ZEVSilentAuthTool::setVerificationSender(ZEVManager::serverVerificationSender());
        return;
    }
    ZEVSilentAuthTool::setVerificationSender(std::make_shared<SinkSender>(sink, context));
}

void zev_testing_set_verification_timeout(double seconds) {
    zev::sdk::ServerVerificationSender::setTimeoutForTesting(seconds);
}

void zev_testing_wait_network_idle(void) { ZEVNetworkTool::shareTool().waitIdle(); }

// The counters are narrowed to long for the C interface.
long zev_testing_loops_started(void) { return static_cast<long>(ZEVSilentAuthTool::loopsStarted()); }

long zev_testing_loops_running(void) { return static_cast<long>(ZEVSilentAuthTool::loopsRunning()); }

// Reads the liveness manager's current frame count.
int zev_testing_queued_frames(void) { return static_cast<int>(ZEVManager::manager().imageCount()); }

void zev_testing_reset(void) { ZEVManager::manager().resetForTesting(); }

void zev_testing_shutdown(void) {
    ZEVNetworkTool::shareTool().shutdown();  // its last callbacks go to the main queue first
    zev::platform::Dispatch::shutdown();
}

}  // extern "C"
