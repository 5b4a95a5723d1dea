/*
 * Drives the five state machines directly through Update under a manual clock, checking each
 * frame's return value, done flag, current mode and transition count. run_sequence advances the
 * clock by each step's gap before calling Update. It passes the twinkle machine its value as an
 * int and every other machine a float. is_idle checks that a machine's shared counter is fully
 * reset: no start time, no mode and no transitions. The shake machine tests are typed and run for
 * both the left and the right machine. The other tests cover the run-length limit, the five-state
 * window, the nod machine's threshold and the blink sequences.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "log_capture.h"
#include "manual_clock.h"
#include "roads/action/FaceShakeDetector.h"

namespace {

static_assert(!std::is_copy_constructible_v<FaceShakeDetectorFiveState> &&
                  !std::is_copy_assignable_v<FaceShakeDetectorFiveState>,
              "machines own their heap block");
static_assert(!std::is_copy_constructible_v<FaceLeftShakeState> && !std::is_copy_assignable_v<FaceLeftShakeState>);
static_assert(!std::is_copy_constructible_v<FaceRightShakeState> && !std::is_copy_assignable_v<FaceRightShakeState>);
static_assert(!std::is_copy_constructible_v<FaceNodDetectorThreeState> &&
              !std::is_copy_assignable_v<FaceNodDetectorThreeState>);
static_assert(!std::is_copy_constructible_v<TwinkleDetectorThreeState> &&
              !std::is_copy_assignable_v<TwinkleDetectorThreeState>);

// The time allowed from a machine's first frame to its second change of mode.
constexpr double kBudget = 8000;

// One frame of a sequence: the value, the time since the previous frame, and what Update must give.
struct Step {
    // An angle, or a blink state for the twinkle machine.
    float value;
    // Gap in ms added to the clock before this frame.
    double after_ms;
    // Expected return of Update.
    int result;
    // Expected value written to the done flag.
    bool done;
    int mode;         // current mode after the frame (-1: idle)
    int transitions;  // transition count after the frame
};

template <class Machine>
void run_sequence(Machine& machine, zev::ManualClock& clock, const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(testing::Message() << "frame " << i + 1 << " value " << s.value);
        clock.advance(s.after_ms);
        bool done = !s.done;  // Update must overwrite it
        int result;
        // The twinkle machine's Update takes an int, so the float value is truncated.
        if constexpr (std::is_same_v<Machine, TwinkleDetectorThreeState>) {
            result = machine.Update(static_cast<int>(s.value), &done);
        } else {
            result = machine.Update(s.value, &done);
        }
        EXPECT_EQ(result, s.result);
        EXPECT_EQ(done, s.done);
        EXPECT_EQ(machine.counter().current_mode(), s.mode);
        EXPECT_EQ(machine.counter().transitions(), s.transitions);
    }
}

// True only when start time and mode are both -1 and no transition is counted.
template <class Machine>
bool is_idle(const Machine& machine) {
    return machine.counter().start_time() == -1 && machine.counter().current_mode() == -1 &&
           machine.counter().transitions() == 0;
}

// ---- the two shake machines: identical but for the word in their log lines ----

template <class Machine>
class ShakeMachine : public testing::Test {
protected:
    // The threshold is the mean of the magnitudes: (15 + 16) / 2.
    ShakeMachine() {
        machine.SetAngelParam(-15, 16);  // threshold 15.5
        machine.SetTimeInterVal(kBudget);
    }
    // The word that separates the two machines' log lines.
    static const char* word() { return std::is_same_v<Machine, FaceLeftShakeState> ? "Left" : "Right"; }
    std::string text(const std::string& rest) const { return std::string("ActionProcess ") + word() + " Shake " + rest; }

    zev::ManualClock clock;
    zev::LogCapture log;
    Machine machine;
};

using ShakeMachines = testing::Types<FaceLeftShakeState, FaceRightShakeState>;
TYPED_TEST_SUITE(ShakeMachine, ShakeMachines);

// In the first case 3 to 19 spans 16, past the 15.5 threshold, so the mode becomes RIGHT_FULL, and
// the return to 3 is again 16 away. In the third case the last frame lands at 7999 ms, just inside
// the budget. The final frame logs a FULL mode before the machine resets.
TYPED_TEST(ShakeMachine, TurnAndBackWithinTheBudget) {
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<const char*> modes;
    } cases[] = {
        {"turn up and back",
         {{3, 0, 1, false, CENTER, 0}, {19, 100, 1, false, RIGHT_FULL, 1}, {3, 100, 1, true, -1, 0}},
         {"CENTER", "RIGHT_FULL", "LEFT_FULL"}},
        {"turn down and back",
         {{3, 0, 1, false, CENTER, 0}, {-13, 100, 1, false, LEFT_FULL, 1}, {3, 100, 1, true, -1, 0}},
         {"CENTER", "LEFT_FULL", "RIGHT_FULL"}},
        {"slow start, last frame just inside the budget",
         {{0, 0, 1, false, CENTER, 0}, {5, 3000, 1, false, CENTER, 0}, {20, 3000, 1, false, RIGHT_FULL, 1},
          {0, 1999, 1, true, -1, 0}},
         {"CENTER", "CENTER", "RIGHT_FULL", "LEFT_FULL"}},
    };
    // The machine is not reset between cases; each case relies on its success leaving the machine
    // idle.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        this->log.clear();
        run_sequence(this->machine, this->clock, c.steps);
        EXPECT_TRUE(is_idle(this->machine)) << "the second change resets the machine";
        std::vector<std::string> seen;
        for (const std::string& m : this->log.messages()) {
            // Keeps only the mode lines and strips their prefix.
            if (m.rfind(this->text(": "), 0) == 0) seen.push_back(m.substr(this->text(": ").size()));
        }
        EXPECT_EQ(seen, std::vector<std::string>(c.modes.begin(), c.modes.end()));
    }
}

// The second change comes 8000 ms after the first frame, and with 7999 accepted above, 8000 is
// already out of the budget. The machine resets anyway.
TYPED_TEST(ShakeMachine, SecondChangePastTheBudgetIsNotDone) {
    run_sequence(this->machine, this->clock,
                 {{3, 0, 1, false, CENTER, 0}, {19, 4000, 1, false, RIGHT_FULL, 1}, {3, 4000, 1, false, -1, 0}});
    EXPECT_TRUE(is_idle(this->machine));
}

// Each Update logs min_, max_ and the threshold, then the mode, and the extremes already include
// the current value.
TYPED_TEST(ShakeMachine, LogsExtremesAfterWideningAndTheThreshold) {
    bool done = false;
    this->machine.Update(3, &done);
    this->machine.Update(19, &done);
    const std::vector<std::string> expected = {
        this->text("min_: 3.000000"),     this->text("max_: 3.000000"),  this->text("fThreshold: 15.500000"),
        this->text(": CENTER"),           this->text("min_: 3.000000"),  this->text("max_: 19.000000"),
        this->text("fThreshold: 15.500000"), this->text(": RIGHT_FULL"),
    };
    EXPECT_EQ(this->log.messages(), expected);
}

// 40 seeds both extremes, and 24 is 16 below them, so the mode becomes LEFT_FULL. After Reset, -30
// seeds both again.
TYPED_TEST(ShakeMachine, FirstAngleSeedsTheExtremes) {
    // Whatever the head's rest angle, the first frame is the centre.
    run_sequence(this->machine, this->clock,
                 {{40, 0, 1, false, CENTER, 0}, {40, 50, 1, false, CENTER, 0}, {24, 50, 1, false, LEFT_FULL, 1}});
    EXPECT_FLOAT_EQ(this->machine.extremes().min_, 24);
    EXPECT_FLOAT_EQ(this->machine.extremes().max_, 40);
    this->machine.Reset();
    run_sequence(this->machine, this->clock, {{-30, 50, 1, false, CENTER, 0}});
    EXPECT_FLOAT_EQ(this->machine.extremes().min_, -30);
    EXPECT_FLOAT_EQ(this->machine.extremes().max_, -30);
}

// Both orders give a threshold of 12. A span of exactly 12 stays CENTER, and 12.5 is needed.
TYPED_TEST(ShakeMachine, ThresholdIgnoresParameterOrderAndSign) {
    for (const auto& p : {std::pair<float, float>{-12, 12}, {12, -12}}) {
        this->machine.Reset();
        this->machine.SetAngelParam(p.first, p.second);
        this->log.clear();
        run_sequence(this->machine, this->clock,
                     {{0, 0, 1, false, CENTER, 0}, {12, 10, 1, false, CENTER, 0}, {12.5f, 10, 1, false, RIGHT_FULL, 1}});
        EXPECT_TRUE(this->log.contains(this->text("fThreshold: 12.000000")));
    }
}

// ---- the transition count, shared by every machine ----

TEST(TransitionCount, RunOfOneModeResetsOnItsThirtySecondFrame) {
    // 31 equal frames pass, with repeat_count running from 0 to 30. The 32nd returns 0 with done
    // false and leaves the machine idle, and the next frame starts a new attempt with the current
    // time.
    zev::ManualClock clock;
    FaceShakeDetectorFiveState machine;
    machine.SetAngelParam(-12, 12);
    machine.SetTimeInterVal(kBudget);
    bool done = false;
    const double first = clock.now();
    for (int frame = 1; frame <= 31; ++frame) {
        ASSERT_EQ(machine.Update(0, &done), 1) << "frame " << frame;
        EXPECT_EQ(machine.counter().repeat_count(), frame - 1);
        clock.advance(10);
    }
    EXPECT_EQ(machine.counter().start_time(), first);
    EXPECT_EQ(machine.Update(0, &done), 0) << "32nd equal frame";
    EXPECT_FALSE(done);
    EXPECT_TRUE(is_idle(machine));
    clock.advance(10);
    EXPECT_EQ(machine.Update(0, &done), 1);
    EXPECT_EQ(machine.counter().start_time(), clock.now()) << "a new attempt with a new start time";
}

// The clock never moves and the budget is huge, so only the run length matters. The change to mode
// 2 restarts the count, and the 32nd frame of the new run returns 0.
TEST(TransitionCount, ChangeOfModeRestartsTheRun) {
    zev::ManualClock clock;
    FaceShakeDetectorFiveState machine;
    machine.SetAngelParam(-12, 12);
    machine.SetTimeInterVal(1e9);
    bool done = false;
    for (int frame = 0; frame < 31; ++frame) ASSERT_EQ(machine.Update(0, &done), 1);
    ASSERT_EQ(machine.Update(20, &done), 1);  // mode 2, first change
    EXPECT_EQ(machine.counter().repeat_count(), 0);
    EXPECT_EQ(machine.counter().last_mode(), 2);
    for (int frame = 0; frame < 30; ++frame) ASSERT_EQ(machine.Update(20, &done), 1) << frame;
    EXPECT_EQ(machine.Update(20, &done), 0);
}

// The twinkle machine allows 61 equal frames, and the 62nd returns 0 and resets.
TEST(TransitionCount, TwinkleRunResetsOnItsSixtySecondFrame) {
    zev::ManualClock clock;
    TwinkleDetectorThreeState machine;
    machine.SetTimeInterVal(kBudget);
    bool done = false;
    for (int frame = 1; frame <= 61; ++frame) {
        ASSERT_EQ(machine.Update(1, &done), 1) << "frame " << frame;
        clock.advance(10);
    }
    EXPECT_EQ(machine.Update(1, &done), 0) << "62nd equal frame";
    EXPECT_TRUE(is_idle(machine));
}

// ---- the other three machines ----

TEST(FiveStateMachine, WindowBoundsAndTwoChanges) {
    zev::ManualClock clock;
    const struct {
        float yaw;
        int mode;
    } modes[] = {{12, 1},  {12.01f, 2}, {-12, 1}, {-12.01f, 0}, {0, 1},
                 {std::numeric_limits<float>::quiet_NaN(), 2}, {-100, 0}, {100, 2}};
    for (const auto& m : modes) {
        FaceShakeDetectorFiveState machine;
        machine.SetAngelParam(-12, 12);
        bool done = false;
        EXPECT_EQ(machine.Update(m.yaw, &done), 1);
        EXPECT_EQ(machine.counter().current_mode(), m.mode) << "yaw " << m.yaw;
    }

    FaceShakeDetectorFiveState machine;
    machine.SetAngelParam(-12, 12);
    machine.SetTimeInterVal(kBudget);
    run_sequence(machine, clock, {{0, 0, 1, false, 1, 0}, {20, 100, 1, false, 2, 1}, {0, 100, 1, true, -1, 0}});
    run_sequence(machine, clock, {{-20, 0, 1, false, 0, 0}, {20, 100, 1, false, 2, 1}, {0, 100, 1, true, -1, 0}});
}

// The threshold is (12 + 11.3) / 2 = 11.65, measured from zero: 20 gives mode 0, -12 gives 2, plus
// or minus 11.6 give 1, and 11.7 gives 0.
TEST(NodMachine, ExtremesStartAtZero) {
    zev::ManualClock clock;
    const struct {
        float first_pitch;
        int mode;
    } cases[] = {{20, 0}, {-12, 2}, {11.6f, 1}, {-11.6f, 1}, {11.7f, 0}};
    for (const auto& c : cases) {
        FaceNodDetectorThreeState machine;
        machine.SetAngelParam(-12, 11.3f);  // threshold 11.65
        bool done = false;
        EXPECT_EQ(machine.Update(c.first_pitch, &done), 1);
        EXPECT_EQ(machine.counter().current_mode(), c.mode) << "first pitch " << c.first_pitch;
    }
}

// "too slow" takes 10000 ms, past the 8000 budget, so it is not done and ends idle. In "too small"
// a pitch of 11 never passes 11.65.
TEST(NodMachine, NodDownAndBackOrUpAndBack) {
    zev::ManualClock clock;
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"down and back", {{0, 0, 1, false, 1, 0}, {15, 200, 1, false, 0, 1}, {0, 200, 1, true, -1, 0}}},
        {"up and back", {{0, 0, 1, false, 1, 0}, {-15, 200, 1, false, 2, 1}, {0, 200, 1, true, -1, 0}}},
        {"too slow", {{0, 0, 1, false, 1, 0}, {15, 5000, 1, false, 0, 1}, {0, 5000, 1, false, -1, 0}}},
        {"too small", {{0, 0, 1, false, 1, 0}, {11, 200, 1, false, 1, 0}, {0, 200, 1, false, 1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaceNodDetectorThreeState machine;
        machine.SetAngelParam(-12, 11.3f);
        machine.SetTimeInterVal(kBudget);
        run_sequence(machine, clock, c.steps);
    }
}

// A fresh machine for each value, so one frame's extremes cannot affect the other.
TEST(NodMachine, ThresholdIgnoresParameterOrder) {
    for (const auto& p : {std::pair<float, float>{-12, 12}, {12, -12}}) {
        FaceNodDetectorThreeState machine;
        machine.SetAngelParam(p.first, p.second);
        bool done = false;
        machine.Update(12.5f, &done);
        EXPECT_EQ(machine.counter().current_mode(), 0);
        FaceNodDetectorThreeState other;
        other.SetAngelParam(p.first, p.second);
        other.Update(11.9f, &done);
        EXPECT_EQ(other.counter().current_mode(), 1);
    }
}

// 0 and 1 alternate in either order, and held frames add no transition. "too slow" reaches the
// budget exactly and is not done. Values 2 and -1 return 0 and reset, and the next 0 starts a new
// attempt.
TEST(TwinkleMachine, BlinkSequences) {
    zev::ManualClock clock;
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"0 1 0", {{0, 0, 1, false, 0, 0}, {1, 50, 1, false, 1, 1}, {0, 50, 1, true, -1, 0}}},
        {"1 0 1", {{1, 0, 1, false, 1, 0}, {0, 50, 1, false, 0, 1}, {1, 50, 1, true, -1, 0}}},
        {"held states", {{0, 0, 1, false, 0, 0}, {0, 50, 1, false, 0, 0}, {1, 50, 1, false, 1, 1},
                         {1, 50, 1, false, 1, 1}, {0, 50, 1, true, -1, 0}}},
        {"too slow", {{0, 0, 1, false, 0, 0}, {1, 4000, 1, false, 1, 1}, {0, 4000, 1, false, -1, 0}}},
        {"value 2 starts over", {{0, 0, 1, false, 0, 0}, {1, 50, 1, false, 1, 1}, {2, 50, 0, false, -1, 0},
                                 {0, 50, 1, false, 0, 0}}},
        {"value -1 starts over", {{1, 0, 1, false, 1, 0}, {-1, 50, 0, false, -1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwinkleDetectorThreeState machine;
        machine.SetTimeInterVal(kBudget);
        run_sequence(machine, clock, c.steps);
    }
}

// After Reset, last_mode reads 2 and repeat_count 0.
TEST(TwinkleMachine, ResetRestoresIdleValues) {
    zev::ManualClock clock;
    TwinkleDetectorThreeState machine;
    bool done = false;
    machine.Update(0, &done);
    machine.Update(1, &done);
    machine.Reset();
    EXPECT_TRUE(is_idle(machine));
    EXPECT_EQ(machine.counter().last_mode(), 2);
    EXPECT_EQ(machine.counter().repeat_count(), 0);
}

}  // namespace
