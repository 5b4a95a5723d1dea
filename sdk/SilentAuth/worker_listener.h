// What the detection worker needs from whoever runs it: the frames to judge, and somewhere to
// report its outcomes. The liveness manager gives one to each worker it makes, so the worker never
// reaches back into the manager.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "SilentAuth/ZEVImage.h"

namespace zev::sdk {

class WorkerListener {
public:
    virtual ~WorkerListener() = default;
    // The next queued frame once there is one, or none as soon as `busy` is false.
    virtual std::unique_ptr<ZEVImage> waitForImage(const std::atomic<bool>& busy) = 0;
    // Wakes every loop waiting for a frame, so that one whose loop is to end sees it at once.
    virtual void wakeWaitingWorkers() = 0;
    // An outcome for the app: a guidance code (2000 to 2007), or 1003 when no face was kept.
    virtual void report(int64_t code) = 0;
};

}  // namespace zev::sdk
