#include "core/run_state.h"

#include "core/engine_clock.h"

namespace zev {
namespace {

// Objects of the module, like the globals they replace: alive from load to unload.
ActionRun g_action_run;
CardRun g_card_run;

}  // namespace

void ActionRun::restart() {
    nCurAlgIndex = -1;
    // The detector of an earlier handle's action must not judge this one's.
    pLivDet.reset();
    g_isCheckingEnv = true;
    g_pic_alive = 0;
}

bool ActionRun::finish_action(int count) {
    pLivDet.reset();
    ++nCurAlgIndex;
    // The index is shared by every handle: never let it run past the sequence.
    if (nCurAlgIndex < count && nCurAlgIndex < 3) return false;
    nCurAlgIndex = -1;
    g_isCheckingEnv = true;
    return true;
}

void ActionRun::abandon() {
    pLivDet.reset();
    nCurAlgIndex = -1;
    g_isCheckingEnv = true;
}

void CardRun::set_region(float x, float y, float width, float height) {
    g_idcard_frame[0] = x;
    g_idcard_frame[1] = y;
    g_idcard_frame[2] = width;
    g_idcard_frame[3] = height;
}

namespace {

void update_timer(double& timer, float probability, double threshold) {
    if (static_cast<double>(probability) > threshold) {
        if (timer == 0) timer = now_ms();
    } else {
        timer = 0;
    }
}

}  // namespace

void CardRun::track(float front, float back, double threshold) {
    update_timer(g_idcard_time1, front, threshold);
    update_timer(g_idcard_time2, back, threshold);
}

cv::Mat CardRun::take_crop() {
    cv::Mat crop = g_idcard_queue.top().image;
    g_idcard_queue.pop();
    return crop;
}

ActionRun& action_run() { return g_action_run; }

CardRun& card_run() { return g_card_run; }

}  // namespace zev
