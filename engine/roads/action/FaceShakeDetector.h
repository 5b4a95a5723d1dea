// The action state machines: each turns one value per frame (a head angle, or a 0/1 eye or mouth
// state) into a mode and counts the changes of mode; two changes within the time budget make an
// action. Update() returns 1 when the frame counted and 0 when the machine started over on it; *done
// is true only on the frame of the second change, and only when it came within the budget.
#pragma once

#include "core/log_identity.h"
#include "roads/action/transition_count.h"

enum ShakeMode { LEFT_FULL = 0, CENTER = 1, RIGHT_FULL = 2 };

// Yaw against a fixed window [a, b]: 0 below, 1 inside, 2 above (or not comparable). Two changes
// mean the head left the window and came back, or crossed it.
class FaceShakeDetectorFiveState {
public:
    FaceShakeDetectorFiveState();
    FaceShakeDetectorFiveState(const FaceShakeDetectorFiveState&) = delete;
    FaceShakeDetectorFiveState& operator=(const FaceShakeDetectorFiveState&) = delete;

    void Reset();
    void SetTimeInterVal(double ms) { count_.set_budget(ms); }
    void SetAngelParam(float a, float b);
    int Update(float angle, bool* done);

    const zev::TransitionCount& counter() const { return count_; }

private:
    int mode_of(float angle) const;

    float lower_ = 0;
    float upper_ = 0;
    zev::TransitionCount count_;
};

// Running extremes of an angle since the last reset, and which way the current angle lies from them.
struct AngleExtremes {
    float min_ = 0;
    float max_ = 0;

    enum class Side { Steady, Risen, Fallen };
    // Risen: more than `threshold` above the lowest angle; else Fallen: more than `threshold` below the
    // highest. Judged against the extremes before this angle, which then widens them.
    Side judge_and_widen(float angle, float threshold);
};

// Threshold of the shake and nod machines: the mean magnitude of the two angle parameters.
float angle_threshold(float a, float b);

// Yaw against its own running extremes, seeded by the first angle after a reset: CENTER, then
// RIGHT_FULL after a rise of more than the threshold, LEFT_FULL after a fall (or the other way round).
// A turn to either side and back makes the two changes. The two named machines below judge alike and
// differ only in the side word of their log lines.
class FaceShakeState {
public:
    FaceShakeState(const FaceShakeState&) = delete;
    FaceShakeState& operator=(const FaceShakeState&) = delete;

    void Reset();
    void SetTimeInterVal(double ms) { count_.set_budget(ms); }
    void SetAngelParam(float a, float b);
    int Update(float angle, bool* done);
    ShakeMode CalcMode(float angle);

    const zev::TransitionCount& counter() const { return count_; }
    const AngleExtremes& extremes() const { return range_; }

protected:
    // `side`: the word in the log lines; `signature`: the operation those lines name.
    FaceShakeState(const char* side, const zev::LogIdentity& signature);

private:
    const char* side_;
    zev::LogIdentity signature_;
    float a_ = 0;
    float b_ = 0;
    AngleExtremes range_;
    bool first_frame_ = true;
    zev::TransitionCount count_;
};

class FaceLeftShakeState : public FaceShakeState {
public:
    FaceLeftShakeState();
};

// FaceLeftShakeState with "Right" in its log texts; it judges the same way.
class FaceRightShakeState : public FaceShakeState {
public:
    FaceRightShakeState();
};

// Pitch against its running extremes, numbered the other way round from the shake machines (a rise
// is 0, a fall is 2). The extremes start at 0 after a reset, not at the first angle, so the first
// frame's mode depends on how far the pitch lies from 0.
class FaceNodDetectorThreeState {
public:
    FaceNodDetectorThreeState();
    FaceNodDetectorThreeState(const FaceNodDetectorThreeState&) = delete;
    FaceNodDetectorThreeState& operator=(const FaceNodDetectorThreeState&) = delete;

    void Reset();
    void SetTimeInterVal(double ms) { count_.set_budget(ms); }
    // Stores b first and a second; only the mean magnitude is read, so the order has no effect.
    void SetAngelParam(float a, float b);
    int Update(float angle, bool* done);

    const zev::TransitionCount& counter() const { return count_; }
    const AngleExtremes& extremes() const { return range_; }

private:
    float first_param_ = 0;
    float second_param_ = 0;
    AngleExtremes range_;
    zev::TransitionCount count_;
};

// A 0/1 state per frame (eye or mouth); any other value starts over at once. A blink is 0, 1, 0 or
// 1, 0, 1 on consecutive counted frames.
class TwinkleDetectorThreeState {
public:
    TwinkleDetectorThreeState();
    TwinkleDetectorThreeState(const TwinkleDetectorThreeState&) = delete;
    TwinkleDetectorThreeState& operator=(const TwinkleDetectorThreeState&) = delete;

    void Reset();
    void SetTimeInterVal(double ms) { count_.set_budget(ms); }
    int Update(int state, bool* done);

    const zev::TransitionCount& counter() const { return count_; }

private:
    zev::TransitionCount count_;
};
