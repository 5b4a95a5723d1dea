#include "Platform/dispatch.h"

namespace zev::platform {

// The queues live for the whole process: they are never destroyed, so no task or delivery can
// find them gone during exit. Their threads stop only through shutdown().
DispatchQueue& Dispatch::main() {
    static DispatchQueue* queue = new DispatchQueue("zev.main", 1);
    return *queue;
}

DispatchQueue& Dispatch::highPriority() {
    static DispatchQueue* queue = new DispatchQueue("zev.high", kHighPriorityWidth);
    return *queue;
}

void Dispatch::shutdown() {
    highPriority().shutdown();
    main().shutdown();
}

}  // namespace zev::platform
