/*
 * Implements the action machines. Each Update clears *done, starts the TransitionCount clock,
 * turns the frame's value into a mode and hands it to count(). settle then maps the step to the
 * return value, resetting the whole machine after a rejection or a completed pair of changes. The
 * five-state shake machine compares yaw with a fixed window, the shake and nod machines compare
 * the angle with AngleExtremes under angle_threshold, and the twinkle machine takes the 0/1 state
 * as it is. Reset restarts the count and, for the shake and nod machines, the extremes; the angle
 * parameters stay as set.
 */
#include "roads/action/FaceShakeDetector.h"

#include <cmath>

#include "core/engine_log.h"

using zev::TransitionCount;

namespace {

// Ends an Update: the machine starts over after a rejected frame and after the second change.
template <class Machine>
int settle(Machine& machine, TransitionCount::Step step, bool in_budget, bool* done) {
    switch (step) {
        case TransitionCount::Step::Counted:
            return 1;
        case TransitionCount::Step::Rejected:
            machine.Reset();
            return 0;
        // Completed also resets, so the next Update starts a fresh count; only here does *done
        // take the budget answer.
        case TransitionCount::Step::Completed:
            machine.Reset();
            *done = in_budget;
            return 1;
    }
    // Reached only for a step value outside the three named ones.
    return 1;
}

// Shake modes from the running extremes; the first angle after a reset seeds them.
ShakeMode shake_mode(AngleExtremes& range, bool& first_frame, float angle, float threshold) {
    // Seeding both extremes with the first angle makes that frame Steady, so it is always CENTER.
    if (first_frame) {
        range.min_ = angle;
        range.max_ = angle;
        first_frame = false;
    }
    switch (range.judge_and_widen(angle, threshold)) {
        case AngleExtremes::Side::Risen: return RIGHT_FULL;
        case AngleExtremes::Side::Fallen: return LEFT_FULL;
        case AngleExtremes::Side::Steady: break;
    }
    return CENTER;
}

const char* shake_mode_name(ShakeMode m) {
    switch (m) {
        case RIGHT_FULL: return "RIGHT_FULL";
        case LEFT_FULL: return "LEFT_FULL";
        case CENTER: break;
    }
    return "CENTER";
}

}  // namespace

// Example: (-12, 12) gives 12, and (-10, 20) gives 15; the signs are dropped.
float angle_threshold(float a, float b) { return (std::fabs(a) + std::fabs(b)) / 2.0f; }

AngleExtremes::Side AngleExtremes::judge_and_widen(float angle, float threshold) {
    Side side = Side::Steady;
    // Risen is tested first, so when the extremes lie more than twice the threshold apart both
    // tests can hold and Risen wins. Example, threshold 12 and extremes 0, 0: angle 15 is Risen
    // and max becomes 15; then angle 2 is Fallen, since 15 - 2 = 13.
    if (angle - min_ > threshold) {
        side = Side::Risen;
    } else if (max_ - angle > threshold) {
        side = Side::Fallen;
    }
    if (angle > max_) max_ = angle;
    if (angle < min_) min_ = angle;
    return side;
}

// ---- FaceShakeDetectorFiveState ----

FaceShakeDetectorFiveState::FaceShakeDetectorFiveState() : count_(3, 30, 4) {}

void FaceShakeDetectorFiveState::Reset() { count_.Reset(); }

void FaceShakeDetectorFiveState::SetAngelParam(float a, float b) {
    lower_ = a;
    upper_ = b;
}

int FaceShakeDetectorFiveState::mode_of(float angle) const {
    if (angle < lower_) return 0;
    // Both edges count as inside. Example, window [-12, 12]: -13 gives 0, 12 gives 1, 12.5 gives
    // 2.
    if (angle >= lower_ && angle <= upper_) return 1;
    return 2;  // above the window, or not comparable (NaN)
}

int FaceShakeDetectorFiveState::Update(float angle, bool* done) {
    *done = false;
    count_.start_clock();
    bool in_budget = false;
    const TransitionCount::Step step = count_.count(mode_of(angle), &in_budget);
    return settle(*this, step, in_budget, done);
}

// ---- FaceShakeState ----

FaceShakeState::FaceShakeState(const char* side, const zev::LogIdentity& signature)
    : side_(side), signature_(signature), count_(3, 30, 4) {}

void FaceShakeState::Reset() {
    count_.Reset();
    // Clearing the extremes and raising first_frame_ makes the next angle seed them again.
    range_ = AngleExtremes{};
    first_frame_ = true;
}

void FaceShakeState::SetAngelParam(float a, float b) {
    a_ = a;
    b_ = b;
}

// Not read-only: it widens the extremes, so a call outside Update also shifts how later frames are
// judged.
ShakeMode FaceShakeState::CalcMode(float angle) {
    const float fThreshold = angle_threshold(a_, b_);
    const ShakeMode mode = shake_mode(range_, first_frame_, angle, fThreshold);
    // Logged after widening, so the extremes shown include this angle.
    ZLOG_AS(signature_, "ActionProcess %s Shake min_: %f", side_, range_.min_);
    ZLOG_AS(signature_, "ActionProcess %s Shake max_: %f", side_, range_.max_);
    ZLOG_AS(signature_, "ActionProcess %s Shake fThreshold: %f", side_, fThreshold);
    ZLOG_AS(signature_, "ActionProcess %s Shake : %s", side_, shake_mode_name(mode));
    return mode;
}

int FaceShakeState::Update(float angle, bool* done) {
    *done = false;
    count_.start_clock();
    bool in_budget = false;
    const TransitionCount::Step step = count_.count(CalcMode(angle), &in_budget);
    return settle(*this, step, in_budget, done);
}

// Each named machine's lines carry the signature its own CalcMode had.
FaceLeftShakeState::FaceLeftShakeState() : FaceShakeState("Left", zev::log_identity::kLeftShakeCalcMode) {}

FaceRightShakeState::FaceRightShakeState()
    : FaceShakeState("Right", zev::log_identity::kRightShakeCalcMode) {}

// ---- FaceNodDetectorThreeState ----

FaceNodDetectorThreeState::FaceNodDetectorThreeState() : count_(3, 30, 4) {}

void FaceNodDetectorThreeState::Reset() {
    count_.Reset();
    range_ = AngleExtremes{};
}

void FaceNodDetectorThreeState::SetAngelParam(float a, float b) {
    first_param_ = b;
    second_param_ = a;
}

int FaceNodDetectorThreeState::Update(float angle, bool* done) {
    *done = false;
    count_.start_clock();
    int mode = 1;
    // The threshold is recomputed on each frame, so a SetAngelParam call takes effect at the next
    // Update without a reset.
    switch (range_.judge_and_widen(angle, angle_threshold(second_param_, first_param_))) {
        case AngleExtremes::Side::Risen: mode = 0; break;
        case AngleExtremes::Side::Fallen: mode = 2; break;
        case AngleExtremes::Side::Steady: break;
    }
    bool in_budget = false;
    const TransitionCount::Step step = count_.count(mode, &in_budget);
    return settle(*this, step, in_budget, done);
}

// ---- TwinkleDetectorThreeState ----

TwinkleDetectorThreeState::TwinkleDetectorThreeState() : count_(2, 60, 2) {}

void TwinkleDetectorThreeState::Reset() { count_.Reset(); }

int TwinkleDetectorThreeState::Update(int state, bool* done) {
    *done = false;
    count_.start_clock();
    const int mode = (state == 0 || state == 1) ? state : 2;
    bool in_budget = false;
    const TransitionCount::Step step = count_.count(mode, &in_budget);
    return settle(*this, step, in_budget, done);
}
