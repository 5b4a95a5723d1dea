// Runs the calling thread as batch work (Linux SCHED_BATCH, same nice level) while alive: it gets
// the same share of the processor but does not preempt another thread when it wakes up. The
// detection loop runs so, because the host's video thread wakes it for every queued frame and must
// not lose its processor to the engine in the middle of its frame call.
#pragma once

namespace zev::platform {

class ScopedBatchScheduling {
public:
    ScopedBatchScheduling();   // a thread with another policy (e.g. real time) keeps it
    ~ScopedBatchScheduling();  // the thread's policy as it was
    ScopedBatchScheduling(const ScopedBatchScheduling&) = delete;
    ScopedBatchScheduling& operator=(const ScopedBatchScheduling&) = delete;

    bool active() const { return changed_; }

private:
    bool changed_ = false;
};

}  // namespace zev::platform
