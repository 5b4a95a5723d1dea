// A video-call host in miniature, for tests and demos of the kit: it loads libzevoran.so with
// dlopen (so the library's load-time registration really runs), runs the recorded registration
// functions, enumerates and creates the "alive" filter, starts and stops it, sets its properties,
// hands it BGRA frames on its own video thread and records the events the kit fires.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "Agora/host/AgoraExtensionInterfaces.h"
#include "event_log.h"
#include "host_api.h"
#include "host_control.h"
#include "host_frames.h"
#include "library_hooks.h"
#include "video_thread.h"

namespace zev::testhost {

// What the filter answered to one frame.
struct AdaptResult {
    int result = -1;
    bool has_output = false;
    agora::rtc::VideoFrameData output;  // the returned frame's data when there is one
};

class ZEV_TEST_HOST_API TestHost {
public:
    static constexpr const char* kVendor = "zevoran";
    static constexpr const char* kExtension = "alive";

    // Loads the library once per process (later calls check the path and answer the same). False
    // with a reason when it cannot be loaded or lacks its hooks.
    static bool loadLibrary(const std::string& path, std::string& error);
    static void* library();
    static LibraryHooks& hooks();
    static HostControl& control() { return HostControl::instance(); }
    static EventLog& events() { return control().events(); }

    TestHost();
    ~TestHost();  // stops a started filter and lets it go
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Runs the registration functions recorded for `vendor`; the number run.
    static int runRegistrations(const std::string& vendor = kVendor);
    // The newest provider registered for `vendor` (empty when none).
    static agora::agora_refptr<agora::rtc::IExtensionProvider> provider(const std::string& vendor = kVendor);
    // Hands the control to `provider` (when the control is available) and enumerates its extensions.
    static std::vector<agora::rtc::IExtensionProvider::ExtensionMetaInfo> enumerate(
        const agora::agora_refptr<agora::rtc::IExtensionProvider>& provider);

    // Registers (when no provider is there yet), enumerates and creates the filter `name`. False
    // when there is no provider or it made no filter.
    bool openFilter(const std::string& name = kExtension);
    agora::agora_refptr<agora::rtc::IExtensionVideoFilter> filter() const { return filter_; }
    agora::agora_refptr<HostFilterControl> filterControl() const { return filter_control_; }
    // Lets the filter go (stopping it first when started).
    void closeFilter();

    int start();
    int stop();
    bool started() const { return started_; }
    // A property value as the host sends it: the text and its terminating NUL.
    int setProperty(const std::string& key, const std::string& value);
    // A property value of raw bytes (no terminator added).
    int setPropertyBytes(const char* key, const void* bytes, std::size_t size);

    // Hands one frame to the filter on the video thread and waits for the answer.
    AdaptResult sendFrame(const HostFrame& frame);
    // Hands `count` frames, one after another; the answers.
    std::vector<AdaptResult> sendFrames(const HostFrame& frame, int count);
    // A stream of frames on the video thread, one every `period`, until stopStreaming.
    void startStreaming(const HostFrame& frame, std::chrono::microseconds period);
    void stopStreaming();
    long streamedFrames() const;

private:
    AdaptResult adapt(const HostFrame& frame);

    agora::agora_refptr<agora::rtc::IExtensionVideoFilter> filter_;
    agora::agora_refptr<HostFilterControl> filter_control_;
    bool started_ = false;
    VideoThread video_;
    std::atomic<long> streamed_{0};
};

}  // namespace zev::testhost
