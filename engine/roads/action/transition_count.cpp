/*
 * Keeps one attempt's count across frames; the owner calls start_clock first, count on each frame,
 * and Reset after Rejected or Completed.
 */
#include "roads/action/transition_count.h"

#include "core/engine_clock.h"

namespace zev {

TransitionCount::TransitionCount(int mode_count, int run_limit, int idle_mode)
    : mode_count_(mode_count), run_limit_(run_limit), idle_mode_(idle_mode), last_mode_(idle_mode),
      block_(new int[4]) {
    Reset();
}

void TransitionCount::Reset() {
    block_[0] = -1;
    block_[1] = mode_count_;
    block_[2] = 0;
    block_[3] = 0;
    start_time_ = -1;
    last_mode_ = idle_mode_;
    repeat_count_ = 0;
}

void TransitionCount::start_clock() {
    if (start_time_ == -1) start_time_ = now_ms();
}

TransitionCount::Step TransitionCount::count(int m, bool* in_budget) {
    // A head that holds still (or eyes that never change) is not an attempt: start over.
    if (m == last_mode_) {
        const int run = repeat_count_++;
        // repeat_count_ is read before its increment: with run_limit 3, a fifth frame of one mode
        // in a row is rejected.
        if (run >= run_limit_) return Step::Rejected;
    } else {
        last_mode_ = m;
        repeat_count_ = 0;
    }
    if (m < 0 || m >= block_[1]) return Step::Rejected;

    if (block_[0] == -1) {
        block_[0] = m;
    } else if (block_[0] != m) {
        block_[0] = m;
        ++block_[3];
    }
    // The first valid mode only sets the current mode; e.g. modes 1, 0, 1 complete on the third
    // frame.
    if (block_[3] < 2) return Step::Counted;

    const double elapsed = now_ms() - start_time_;
    *in_budget = elapsed < budget_ms_;
    return Step::Completed;
}

}  // namespace zev
