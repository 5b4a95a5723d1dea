/*
 * Switches the calling thread from SCHED_OTHER to SCHED_BATCH for the guard's lifetime, and
 * restores SCHED_OTHER only when that switch succeeded.
 */
#include "Platform/batch_scheduling.h"

#include <pthread.h>
#include <sched.h>

namespace zev::platform {

ScopedBatchScheduling::ScopedBatchScheduling() {
    int policy = 0;
    sched_param param {};
    // A failed query or any other policy leaves the thread untouched and changed_ false.
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0 || policy != SCHED_OTHER) return;
    sched_param batch {};
    changed_ = pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch) == 0;
}

ScopedBatchScheduling::~ScopedBatchScheduling() {
    if (!changed_) return;
    sched_param normal {};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
}

}  // namespace zev::platform
