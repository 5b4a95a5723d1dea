// The SDK's process-wide queues: one serial "main" queue (accelerometer deliveries, network
// completions) and one high-priority concurrent queue (the detection loop, request building),
// plus one-time initialisation.
#pragma once

#include <mutex>
#include <utility>

#include "Platform/dispatch_queue.h"

namespace zev::platform {

class Dispatch {
public:
    // The serial main queue (one thread).
    static DispatchQueue& main();
    // The high-priority concurrent queue (two threads).
    static DispatchQueue& highPriority();
    // Finishes the queued tasks of both queues and joins their threads (high-priority first, since
    // its tasks may post to the main queue). Queues start again on their next task.
    static void shutdown();

    static constexpr std::size_t kHighPriorityWidth = 2;
};

// One-time initialisation, safe against concurrent first calls.
using OnceFlag = std::once_flag;
template <typename Fn>
void once(OnceFlag& flag, Fn&& fn) {
    std::call_once(flag, std::forward<Fn>(fn));
}

}  // namespace zev::platform
