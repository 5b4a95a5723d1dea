// Module-level run state shared by every handle of the process: one object for the action road's
// run and one for the card road, both owned here (the engine's callers serialise all engine calls,
// so none of this is locked).
#pragma once

#include <memory>

#include "core/image_elem.h"

class CLivDetective;

namespace zev {

// Deletes an action detector. Defined with the detectors, so that this state needs only their name;
// takes over from std::make_unique, as a std::unique_ptr of a detector would.
struct DetectorDelete {
    DetectorDelete() = default;
    template <class Detector>
    DetectorDelete(const std::default_delete<Detector>&) {}  // NOLINT: converts like the default deleter
    void operator()(CLivDetective* detector) const;
};
using DetectorPtr = std::unique_ptr<CLivDetective, DetectorDelete>;

namespace testing {
struct RunStateAccess;
}

// The action road's run: the drawn sequence, the running action and its detector, whether the
// road still waits for a fitting face, and whether a detector saw a face (logged only).
class ActionRun {
public:
    // A new handle starts its own run: no action, waiting for a fitting face, no detector of an
    // earlier handle's action, nothing seen. The drawn sequence stays.
    void restart();

    // True while no action of the sequence runs.
    bool idle() const { return nCurAlgIndex == -1; }
    // The action ids of the sequence in asking order, for the road that draws them.
    int* sequence() { return aAlg; }
    int action_at(int index) const { return aAlg[index]; }
    // Begins the sequence at its first action.
    void begin() { nCurAlgIndex = 0; }
    bool at_first_action() const { return nCurAlgIndex == 0; }
    int current_action() const { return aAlg[nCurAlgIndex]; }

    // The current action is done: on to the next one. Returns true when that was the last of the
    // `count` asked (at most three); the run is then idle and waits for a face again.
    bool finish_action(int count);
    // The current action failed: the run starts over and waits for a fitting face.
    void abandon();

    // Waiting for a fitting face before the first action.
    bool checking_env() const { return g_isCheckingEnv; }
    void stop_checking_env() { g_isCheckingEnv = false; }

    CLivDetective* detector() const { return pLivDet.get(); }
    void set_detector(DetectorPtr detector) { pLivDet = std::move(detector); }
    // Goes with any handle, whichever handle created it.
    void drop_detector() { pLivDet.reset(); }

    // 1 once a detector saw a face, 2 after a collected replacement; logged only.
    int pic_alive() const { return g_pic_alive; }
    void mark_face_seen() {
        if (g_pic_alive == 0) g_pic_alive = 1;
    }
    void mark_replaced() { g_pic_alive = 2; }

private:
    int aAlg[3] = {0, 1, 3};      // action ids of the sequence in asking order
    int nCurAlgIndex = -1;        // index into aAlg of the current action, -1 when none runs
    bool g_isCheckingEnv = true;  // waiting for a fitting face before the first action
    DetectorPtr pLivDet;          // detector of the current action
    int g_pic_alive = 0;
    friend struct testing::RunStateAccess;
};

// The card road's state: the frame region, each side's timer (when it was first seen above the
// threshold, 0 when idle) and the kept card crop.
class CardRun {
public:
    const float* region() const { return g_idcard_frame; }
    void set_region(float x, float y, float width, float height);

    double front_since() const { return g_idcard_time1; }
    double back_since() const { return g_idcard_time2; }
    // Each side's timer keeps its start while the side stays above `threshold` and is idle otherwise.
    void track(float front, float back, double threshold);
    void stop_timers() { g_idcard_time1 = g_idcard_time2 = 0; }

    bool has_crop() const { return !g_idcard_queue.empty(); }
    void drop_crop() { clear_queue(g_idcard_queue); }
    void keep_crop(ImageElem elem) { g_idcard_queue.push(std::move(elem)); }
    // The kept crop, handed out once.
    cv::Mat take_crop();

private:
    float g_idcard_frame[4] = {0, 0, 0, 0};
    double g_idcard_time1 = 0;
    double g_idcard_time2 = 0;
    ImageQueue g_idcard_queue;
    friend struct testing::RunStateAccess;
};

// The process's runs.
ActionRun& action_run();
CardRun& card_run();
}  // namespace zev
