/*
 * Judges the head-movement actions of the action road from one frame's landmark list at a time.
 * CLivDetective keeps what every detector shares: the action budget (given, or calibrated by
 * testtime from frame intervals), the action clock, the missing-face timer and the face scale that
 * PoseEstimation2 caches on the first pose. The shake and nod detectors run the same sequence each
 * frame: push angles and budget into their two machines, run the clock, treat short lists as
 * faceless, estimate the pose, then test the wrong-action machine before the success machine.
 * Their log texts come from the static tables below, which texts_ holds by reference.
 */
#include "roads/action/LivDetProcess.h"

#include <cstring>
#include <vector>

#include "core/engine_clock.h"
#include "core/engine_log.h"
#include "core/run_state.h"
#include "roads/action/PoseEstimation.h"

namespace {

// A list too short to hold every point the pose reads counts as a frame without a face.
bool has_face(int count) { return count > kPoseHighestPoint; }

// Field order follows HeadMoveTexts: timeout, face_error, first_loss, give_up, normal,
// wrong_action, success; for a shake the wrong action is a nod.
const HeadMoveTexts kLeftShakeTexts = {
    "ActionProcess Left Shake :TIMEOUT",      "ActionProcess Left Shake : FACE ERROR",
    "ActionProcess Left Shake :start lose face", "ActionProcess Left Shake :lost many face",
    "ActionProcess Left Shake Normal",        "ActionProcess Left Shake :Node",
    "ActionProcess Left Shake :SUCCESS",
};

const HeadMoveTexts kRightShakeTexts = {
    "ActionProcess Right Shake :TIMEOUT",      "ActionProcess Right Shake : FACE ERROR",
    "ActionProcess Right Shake :start lose face", "ActionProcess Right Shake :lost many face",
    "ActionProcess Right Shake Normal",        "ActionProcess Right Shake :Node",
    "ActionProcess Right Shake :SUCCESS",
};

const HeadMoveTexts kNodeTexts = {
    "ActionProcess Node :TIMEOUT",         "ActionProcess Node : FACE ERROR",
    "ActionProcess Node :start lose face", "ActionProcess Node :lost many face",
    "ActionProcess Node Normal",           "ActionProcess Node :Shake",
    "ActionProcess Node :SUCCESS",
};

}  // namespace

// ---- CLivDetective ----

CLivDetective::CLivDetective() = default;

CLivDetective::~CLivDetective() = default;

void zev::DetectorDelete::operator()(CLivDetective* detector) const { delete detector; }

// The text lives in the object's own 16-char buffer, so the pointer stays valid until the detector
// is deleted.
const char* CLivDetective::GetVersion() {
    std::strcpy(version_text, "1.0.0");
    return version_text;
}

// time_set is left alone: after a given budget the next frame restarts the clock at once with that
// budget, otherwise calibration starts over.
void CLivDetective::ReSetAll() {
    calib_count = 0;
    started = false;
    use_xy_scale = true;
}

void CLivDetective::SetProcessingTime(double ms) {
    processing_time = ms;
    time_set = true;
}

void CLivDetective::SetMissFrame(double ms) { miss_time = ms; }

// Until the third call processing_time holds the first call's timestamp. Example: calls at 0, 100
// and 200 ms give two_intervals 200 and a mean of 100, so the budget becomes 200 * 30 = 6000 ms;
// with 200 ms frames it is 400 * 35 = 14000 ms.
int CLivDetective::testtime() {
    if (calib_count == 0) processing_time = now_ms();
    const int seen = calib_count++;
    if (seen < 2) return 0;

    const double two_intervals = now_ms() - processing_time;
    calib_count = 0;
    // started stops run_clock from calibrating again; time_set false makes a later ReSetAll
    // calibrate anew rather than reuse the measured budget.
    started = true;
    time_set = false;
    const double interval = two_intervals / 2;
    if (interval <= 150) {
        processing_time = two_intervals * 30;
    } else if (interval <= 230) {
        processing_time = two_intervals * 35;
    } else {
        processing_time = two_intervals * 40;
    }
    return 1;
}

bool CLivDetective::run_clock(const zev::LogIdentity& signature, const char* timeout_text) {
    if (!started) {
        if (time_set) {
            start_time = now_ms();
            started = true;
        } else {
            // During calibration the clock starts on the frame whose testtime call sets the
            // budget, the third one.
            if (testtime() == 0) return false;
            start_time = now_ms();
        }
    }
    // Only logged: the frame still reaches the machines, so a timed-out action keeps running.
    if (now_ms() - start_time >= processing_time) ZLOG_AS(signature, "%s", timeout_text);
    return true;
}

int CLivDetective::missing_face(const zev::LogIdentity& signature, const char* first_loss_text,
                                const char* give_up_text, const char* normal_text) {
    // lost marks a run of faceless frames; the callers clear it on every frame with a face, so the
    // timer measures only an unbroken run.
    if (!lost) {
        lost = true;
        lost_start = now_ms();
        ZLOG_AS(signature, "%s", first_loss_text);
        return 0;
    }
    // Before the first action the road is still waiting for a fitting face: never give up then.
    if (now_ms() - lost_start >= miss_time && !zev::action_run().checking_env()) {
        // Clearing lost makes the next faceless frame start a new timer. Example: miss_time 3000,
        // first loss at 10000 ms, a faceless frame at 13000 ms gives -1.
        lost = false;
        ZLOG_AS(signature, "%s", give_up_text);
        return -1;
    }
    ZLOG_AS(signature, "%s", normal_text);
    return 0;
}

bool CLivDetective::face_pose(const short* points, int count, float* pitch, float* yaw, float* roll) {
    // The face is marked seen before the pose is tried, so it counts even when PoseEstimation2
    // returns false.
    zev::action_run().mark_face_seen();
    std::vector<cv::Point> list(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) list[static_cast<size_t>(i)] = cv::Point(points[2 * i], points[2 * i + 1]);
    // The face scale is measured on the first successful call and kept in bRatio, fFaceW and
    // fFaceH for the detector's life; ReSetAll does not clear it.
    return PoseEstimation2(list, pitch, yaw, roll, use_xy_scale, bRatio, fFaceW, fFaceH);
}

// ---- CLivShakeAction, CLivLeftShake, CLivRightShake ----

template <class ShakeMachine>
CLivShakeAction<ShakeMachine>::CLivShakeAction(const HeadMoveTexts& texts) : texts_(texts) {
    // Indices 0 and 1 are the shake machine's angles and 3 then 2 the nod machine's, as
    // shake_processing passes them; SetParam keeps the same layout.
    angle_params[0] = -15;
    angle_params[1] = 16;
    angle_params[2] = 13;
    angle_params[3] = -13;
    shake_.Reset();
    nod_.Reset();
}

template <class ShakeMachine>
void CLivShakeAction<ShakeMachine>::ReSetAction() {
    shake_.Reset();
    nod_.Reset();
}

template <class ShakeMachine>
void CLivShakeAction<ShakeMachine>::ReSetAll() {
    CLivDetective::ReSetAll();
    lost = false;
}

template <class ShakeMachine>
void CLivShakeAction<ShakeMachine>::SetParam(float p0, float p1, float p2, float p3) {
    angle_params[0] = p0;
    angle_params[1] = p1;
    angle_params[2] = p2;
    angle_params[3] = p3;
}

template <class ShakeMachine>
int CLivShakeAction<ShakeMachine>::shake_processing(const zev::LogIdentity& sig, const short* points, int count,
                                                   int* error) {
    // Angles and budget are pushed on every frame, so SetParam or a new budget takes effect
    // without a reset.
    shake_.SetAngelParam(angle_params[0], angle_params[1]);
    nod_.SetAngelParam(angle_params[3], angle_params[2]);
    shake_.SetTimeInterVal(processing_time);
    nod_.SetTimeInterVal(processing_time);

    if (!run_clock(sig, texts_.timeout)) return 0;

    if (count > 100) {
        ZLOG_AS(sig, "%s", texts_.face_error);
        return 0;
    }
    if (!has_face(count)) {
        const int result = missing_face(sig, texts_.first_loss, texts_.give_up, texts_.normal);
        if (result == -1) ReSetAction();
        return result;
    }

    float pitch = 0;
    float yaw = 0;
    float roll = 0;
    if (!face_pose(points, count, &pitch, &yaw, &roll)) {
        ReSetAction();
        ZLOG_AS(sig, "%s", texts_.normal);
        lost = false;
        return 0;
    }
    ZLOG_AS(sig, "yaw,pitch,roll,bRatio,fFaceW,fFaceH: %.2f, %0.2f, %0.2f, %d, %f, %f", yaw, pitch, roll,
            bRatio ? 1 : 0, fFaceW, fFaceH);

    bool done = false;
    // The wrong action is tested first, so a nod completing on the same frame as a shake wins; the
    // action itself goes on with 0.
    if (nod_.Update(pitch, &done) != 0 && done) {
        ReSetAction();
        *error = 1;
        ZLOG_AS(sig, "ActionProcess ErrorAction");
        ZLOG_AS(sig, "%s", texts_.wrong_action);
        lost = false;
        return 0;
    }
    if (shake_.Update(yaw, &done) != 0 && done) {
        ZLOG_AS(sig, "%s", texts_.success);
        ZLOG_AS(sig, "%s", texts_.normal);
        lost = false;
        ReSetAction();
        return 1;
    }
    ZLOG_AS(sig, "%s", texts_.normal);
    lost = false;
    return 0;
}

template class CLivShakeAction<FaceLeftShakeState>;
template class CLivShakeAction<FaceRightShakeState>;

CLivLeftShake::CLivLeftShake() : CLivShakeAction(kLeftShakeTexts) {}

int CLivLeftShake::Processing(const short* points, int count, const zev::FrameView&, int* error) {
    return shake_processing(zev::log_identity::kLeftShakeProcessing, points, count, error);
}

CLivRightShake::CLivRightShake() : CLivShakeAction(kRightShakeTexts) {}

int CLivRightShake::Processing(const short* points, int count, const zev::FrameView&, int* error) {
    return shake_processing(zev::log_identity::kRightShakeProcessing, points, count, error);
}

// ---- CLivDetectNode ----

CLivDetectNode::CLivDetectNode() {
    // Indices 0 and 1 feed the five-state yaw machine (the wrong action), 3 then 2 the nod
    // machine.
    angle_params[0] = -12;
    angle_params[1] = 12;
    angle_params[2] = 11.3f;
    angle_params[3] = -12;
    nod_.Reset();
    five_state_.Reset();
}

void CLivDetectNode::ReSetAction() {
    nod_.Reset();
    five_state_.Reset();
}

void CLivDetectNode::SetParam(float p0, float p1, float p2, float p3) {
    angle_params[0] = p0;
    angle_params[1] = p1;
    angle_params[2] = p2;
    angle_params[3] = p3;
}

// Only the base reset: unlike the shake detectors, lost keeps its value.
void CLivDetectNode::ReSetAll() { CLivDetective::ReSetAll(); }

int CLivDetectNode::Processing(const short* points, int count, const zev::FrameView&, int* error) {
    const zev::LogIdentity& sig = zev::log_identity::kNodProcessing;
    const HeadMoveTexts& texts = kNodeTexts;
    nod_.SetAngelParam(angle_params[3], angle_params[2]);
    five_state_.SetAngelParam(angle_params[0], angle_params[1]);
    nod_.SetTimeInterVal(processing_time);
    five_state_.SetTimeInterVal(processing_time);

    if (!run_clock(sig, texts.timeout)) return 0;

    // An oversized list is reported and then read whole, like any face.
    if (count > 100) ZLOG_AS(sig, "%s", texts.face_error);
    if (!has_face(count)) {
        const int result = missing_face(sig, texts.first_loss, texts.give_up, texts.normal);
        if (result == -1) ReSetAction();
        return result;
    }

    float pitch = 0;
    float yaw = 0;
    float roll = 0;
    if (!face_pose(points, count, &pitch, &yaw, &roll)) {
        ReSetAction();
        ZLOG_AS(sig, "%s", texts.normal);
        lost = false;
        return 0;
    }
    ZLOG_AS(sig, "pitch,yaw,roll,bRatio,fFaceW,fFaceH: %.2f, %0.2f, %0.2f ,%d, %f, %f", pitch, yaw, roll,
            bRatio ? 1 : 0, fFaceW, fFaceH);

    bool done = false;
    if (five_state_.Update(yaw, &done) != 0 && done) {
        ReSetAction();
        *error = 1;
        ZLOG_AS(sig, "ActionProcess ErrorAction");
        ZLOG_AS(sig, "%s", texts.wrong_action);
        lost = false;
        return 0;
    }
    if (nod_.Update(pitch, &done) != 0 && done) {
        ZLOG_AS(sig, "%s", texts.success);
        ZLOG_AS(sig, "%s", texts.normal);
        lost = false;
        ReSetAction();
        return 1;
    }
    ZLOG_AS(sig, "%s", texts.normal);
    lost = false;
    return 0;
}
