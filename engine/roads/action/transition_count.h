// The counting scheme shared by the action state machines: one mode per frame, two changes of mode
// within a time budget make an action; a run of one mode that lasts too long or a mode out of range
// starts the attempt over.
#pragma once

#include <memory>

namespace zev {

class TransitionCount {
public:
    // `mode_count`: modes 0 .. mode_count - 1 are valid. `run_limit`: a run of one mode resets the count
    // once its repeat count (frames after the first) has reached this value. `idle_mode`: the last mode
    // after a reset.
    TransitionCount(int mode_count, int run_limit, int idle_mode);
    TransitionCount(const TransitionCount&) = delete;
    TransitionCount& operator=(const TransitionCount&) = delete;

    enum class Step {
        Counted,    // the frame counted, fewer than two changes so far
        Rejected,   // run too long or mode out of range: the owner must reset
        Completed,  // second change: the owner must reset; in_budget tells whether it came in time
    };

    void Reset();
    void set_budget(double ms) { budget_ms_ = ms; }
    double budget() const { return budget_ms_; }

    // Starts the attempt's clock on its first frame.
    void start_clock();
    // Counts one frame of mode m. On Completed, *in_budget is set.
    Step count(int m, bool* in_budget);

    double start_time() const { return start_time_; }
    int last_mode() const { return last_mode_; }
    int repeat_count() const { return repeat_count_; }
    int current_mode() const { return block_[0]; }
    int transitions() const { return block_[3]; }

private:
    const int mode_count_;
    const int run_limit_;
    const int idle_mode_;

    double start_time_ = -1;  // -1: no attempt started
    double budget_ms_ = 0;
    int last_mode_;
    int repeat_count_ = 0;
    // {current mode (-1 none), mode count, unused, transition count}; allocated once per machine.
    std::unique_ptr<int[]> block_;
};

}  // namespace zev
