// The process-wide liveness manager: where the host's filter hands over start, stop, properties
// and frames. It keeps the app's credentials, watches the phone's attitude, gates every frame
// (20-second time-out, upright phone, first frames skipped, one waiting frame at most), owns the
// one-slot frame queue the detection worker drains, and sends every outcome to the app as an event
// through the host's extension control. Class-level operations work on one instance made on
// first use; any thread may call them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/accelerometer.h"
#include "SilentAuth/ZEVImage.h"
#include "SilentAuth/ZEVSilentAuthTool.h"
#include "Tools/ZEVTypes.h"
#include "zev_export.h"

class ZEV_EXPORT ZEVManager {
public:
    static ZEVManager& manager();

    // Starts a run: clock, skip count and queue anew, the worker (or 1002), the accelerometer watch.
    static void start();
    // A host property: "set_property" carries credentials and "retry"; a value that is not JSON
    // text raises 1004 whatever the key. So does a value longer than kMaxPropertyBytes or nested
    // deeper than kMaxPropertyDepth, at once and without parsing it.
    static void setPropertyWithKey(ZEVTextArg key, ZEVTextArg value);
    // The frame gate, on the host's video thread; returns at once.
    static void setImageWidth(int32_t width, int32_t height, int32_t size, const unsigned char* data);
    // The queued frame, taken off the queue, or none.
    static std::unique_ptr<ZEVImage> getImage();
    // The detection worker's wait for a frame: the queued frame once there is one, or none as soon
    // as `busy` is false (the caller's loop is to end).
    ZEV_HIDDEN static std::unique_ptr<ZEVImage> waitForImage(const std::atomic<bool>& busy);
    // Wakes every worker waiting for a frame, so that one whose loop is to end sees it at once.
    ZEV_HIDDEN static void wakeWaitingWorkers();
    // Stops the run: accelerometer off, worker ended and dropped, engine closed, queue emptied.
    static void destroy();
    // Sends event `code` to the app (dropped while the host has no control). Firing decides
    // nothing: whoever raises 1001 pauses the worker first.
    static void fireEventWithErrorCode(int64_t code, ZEVTextArg message);
    // The kit's server road, reading this manager's credentials (offered as the default sender).
    ZEV_HIDDEN static std::shared_ptr<ZEVVerificationSender> serverVerificationSender();

    void startMontionDetect();
    void stopMotionDetect();

    bool isPortrait() const { return portrait_.load(); }
    void setIsPortrait(bool portrait) { portrait_.store(portrait); }
    std::optional<std::string> appKey() const;
    void setAppKey(ZEVTextArg key);
    std::optional<std::string> appSecret() const;
    void setAppSecret(ZEVTextArg secret);
    std::optional<std::string> requestId() const;
    void setRequestId(ZEVTextArg id);
    int64_t uselessCount() const { return useless_count_.load(); }
    void setUselessCount(int64_t count) { useless_count_.store(count); }
    double startDetectTime() const { return start_detect_time_.load(); }
    void setStartDetectTime(double seconds) { start_detect_time_.store(seconds); }
    // The worker, made on first use.
    std::shared_ptr<ZEVSilentAuthTool> authTool();
    // The worker if there is one (never makes one).
    std::shared_ptr<ZEVSilentAuthTool> currentAuthTool() const;
    void setAuthTool(std::shared_ptr<ZEVSilentAuthTool> tool);
    std::size_t imageCount() const;

    // Back to the state of a new instance (tests and demos): stops the run, waits for the worker's
    // loops and the main queue to finish, clears credentials, attitude, clock and count. Defined in
    // the testing library only (sdk/testing): its hooks and the in-process tests reach it.
    ZEV_HIDDEN void resetForTesting();

    static constexpr double kTimeoutSeconds = 20.0;
    static constexpr int64_t kSkippedFrames = 10;
    static constexpr double kUprightY = -0.85;  // y at most this: upright, top up
    static constexpr double kMotionInterval = 0.5;
    // Property values are a few credentials: far below these.
    static constexpr std::size_t kMaxPropertyBytes = 64 * 1024;
    static constexpr std::size_t kMaxPropertyDepth = 64;

private:
    ZEV_HIDDEN ZEVManager();
    // False when the engine did not open; 1002 is then raised by the caller, outside the run lock.
    bool startRun();
    void retryRun();
    void destroyRun();
    void gateFrame(int32_t width, int32_t height, int32_t size, const unsigned char* data);
    void applyProperty(ZEVTextArg key, ZEVTextArg value);
    // Empties the queue and starts a new attempt's generation, so no older frame gets queued.
    void clearQueue();

    std::atomic<bool> portrait_{false};
    mutable std::mutex credentials_mutex_;
    std::optional<std::string> app_key_;
    std::optional<std::string> app_secret_;
    std::optional<std::string> request_id_;

    mutable std::mutex queue_mutex_;
    std::condition_variable image_queued_;  // with queue_mutex_: a frame was queued, or a worker is to end
    std::deque<std::unique_ptr<ZEVImage>> image_array_;
    uint64_t attempt_ = 0;  // under queue_mutex_

    std::atomic<int64_t> useless_count_{0};
    std::atomic<double> start_detect_time_{0.0};

    // Where every worker of this manager takes its frames and reports (never replaced).
    std::shared_ptr<zev::sdk::WorkerListener> worker_listener_;
    mutable std::mutex worker_mutex_;  // only around reading and replacing the pointer
    std::shared_ptr<ZEVSilentAuthTool> auth_tool_;

    std::mutex motion_mutex_;
    std::unique_ptr<zev::platform::AccelerometerSource> motion_manager_;

    // start, retry and stop follow one another: a stop never drops a worker that a start is
    // still opening.
    std::mutex run_mutex_;
};
