// The action detectors. Each action of the action road is judged by one detector object, owned by
// the module-level pLivDet while its action runs: created on the action's first frame, fed once per
// frame through Processing, deleted when it answers 1 (done) or -1 (face lost too long).
// Each detector pairs a success machine, which recognises the asked movement, with a wrong-action
// machine, which recognises another head movement that the caller reports while the action goes on.
#pragma once

#include <opencv2/core.hpp>

#include "core/frame_view.h"
#include "core/log_identity.h"
#include "core/net_slot.h"
#include "roads/action/FaceShakeDetector.h"

class CLivDetective {
public:
    CLivDetective();
    CLivDetective(const CLivDetective&) = delete;
    CLivDetective& operator=(const CLivDetective&) = delete;
    virtual ~CLivDetective();

    // "1.0.0", written into the object's own text.
    virtual const char* GetVersion();
    // Restarts the budget calibration and the action clock and switches the pose to separate x and y
    // scales; the face scale and the machines stay as they are.
    virtual void ReSetAll();
    // Starts the detector's machines over (the caller does this when the face was occluded).
    virtual void ReSetAction() = 0;
    // One frame. `points`: `count` (x, y) pairs in the 82-point landmark order, in pixels of `frame`
    // (0 points: no face on this frame). `frame` is the road's view of the caller's pixels, so that
    // only the boxes a detector looks at are converted. `error` receives 1 on a frame with a wrong
    // action and is not written otherwise. Returns 1 when the action is done, -1 when the face has
    // been missing for at least the miss time, 0 to go on.
    virtual int Processing(const short* points, int count, const zev::FrameView& frame, int* error) = 0;
    // Time budget of the action and of each attempt of its machines.
    virtual void SetProcessingTime(double ms);
    // Budget calibration when none was given: measures two frame intervals and sets the budget to 60,
    // 70 or 80 mean intervals (slower frames get more of them). 1 when the budget was just set.
    virtual int testtime();
    // How long the face may be missing before Processing gives up.
    void SetMissFrame(double ms);

protected:
    // Shared step: the action's clock. False when the frame is not to be looked at (the budget is
    // still being calibrated). Logs `timeout_text` on every frame past the budget; nothing else
    // follows from that, the machines' own budgets limit each attempt.
    bool run_clock(const zev::LogIdentity& signature, const char* timeout_text);
    // Shared step for a frame without a face: 0 while waiting, -1 once the face has been missing for
    // the miss time (never while the road still checks the environment). On -1 the caller resets its
    // machines.
    int missing_face(const zev::LogIdentity& signature, const char* first_loss_text, const char* give_up_text,
                     const char* normal_text);
    // Shared step for a frame with a face: marks that a detector saw a face and estimates the pose with
    // the detector's face scale. False when no pose can be given for these points.
    bool face_pose(const short* points, int count, float* pitch, float* yaw, float* roll);

    bool time_set = false;
    double processing_time = 0;  // during the calibration: its start time
    int calib_count = 0;
    bool started = false;
    char version_text[16] = {};
    double miss_time = 5000000;
    bool lost = false;
    double lost_start = 0;
    float angle_params[4] = {0, 0, 0, 0};
    bool use_xy_scale = false;
    bool bRatio = false;
    float fFaceW = 0;
    float fFaceH = 0;
    double start_time = 0;
};

// Log texts of a head-movement detector, in the order of the occasions that write them.
struct HeadMoveTexts {
    const char* timeout;
    const char* face_error;   // more than 100 points
    const char* first_loss;
    const char* give_up;
    const char* normal;
    const char* wrong_action;  // after "ActionProcess ErrorAction"
    const char* success;
};

// A head shake to either side and back, with a nod as the wrong action. The side asked for plays no
// part: both shake detectors accept a turn to either side.
template <class ShakeMachine>
class CLivShakeAction : public CLivDetective {
public:
    void ReSetAction() override;
    void ReSetAll() override;
    virtual void SetParam(float p0, float p1, float p2, float p3);

protected:
    explicit CLivShakeAction(const HeadMoveTexts& texts);
    int shake_processing(const zev::LogIdentity& signature, const short* points, int count, int* error);

    ShakeMachine shake_;
    FaceNodDetectorThreeState nod_;

private:
    const HeadMoveTexts& texts_;
};

class CLivLeftShake : public CLivShakeAction<FaceLeftShakeState> {
public:
    CLivLeftShake();
    int Processing(const short* points, int count, const zev::FrameView& frame, int* error) override;
};

class CLivRightShake : public CLivShakeAction<FaceRightShakeState> {
public:
    CLivRightShake();
    int Processing(const short* points, int count, const zev::FrameView& frame, int* error) override;
};

// A nod (pitch up and back, or down and back), with a sideways turn as the wrong action.
class CLivDetectNode : public CLivDetective {
public:
    CLivDetectNode();
    void ReSetAction() override;
    void ReSetAll() override;
    int Processing(const short* points, int count, const zev::FrameView& frame, int* error) override;
    virtual void SetParam(float p0, float p1, float p2, float p3);

protected:
    FaceNodDetectorThreeState nod_;
    FaceShakeDetectorFiveState five_state_;
};

// Embedded model names of the image-reading detectors' networks.
constexpr const char* kHaveEyeModel = "ncnn_havEye_proto";  // 24 x 24 gray, pixel / 256; output "8": P(eye), P(no eye)
constexpr const char* kBlinkModel = "ncnn_blink_proto";     // same input; output "8": P(open), P(closed)
constexpr const char* kMouthStateModel = "mouth_pelto";  // 64 x 64 RGB, ImageNet-normalised; output "63": 2 scores

// Log texts of an image-reading detector's opening step.
struct EyeMouthTexts {
    const char* timeout;
    const char* first_loss;  // also the give-up text
    const char* normal;
    const char* wrong_action;  // after "ActionProcess ErrorAction"; null for none
};

// What the blink and mouth detectors share: a twinkle machine for the image's 0/1 state and a shake
// machine for the wrong action, and the opening step of each frame.
class CLivEyeMouthAction : public CLivDetective {
public:
    void ReSetAction() override;

protected:
    CLivEyeMouthAction();
    // The frame's opening: the clocks and budgets, the point count and the head-shake test. False when
    // the frame ends here, with Processing's answer in *result; true when the image is to be read.
    // `points_needed`: fewer points count as a frame without a face.
    bool opening_step(const zev::LogIdentity& signature, const EyeMouthTexts& texts, int points_needed,
                      const short* points, int count, int* error, int* result);

    TwinkleDetectorThreeState twinkle_;
    FaceLeftShakeState shake_;
};

// A blink: the eyes' state (from the have-eye and blink networks) changes twice, 0 1 0 or 1 0 1, within
// the budget. A head shake is the wrong action. With an empty network slot no eye is ever rated, so
// the detector cannot succeed.
class CLivDetectBlink : public CLivEyeMouthAction {
public:
    CLivDetectBlink();
    // Also unloads both networks; they are not loaded again.
    void ReSetAll() override;
    int Processing(const short* points, int count, const zev::FrameView& frame, int* error) override;

    zev::NetSlot have_eye_net;
    zev::NetSlot blink_net;

protected:
    // State of one eye crop: 0 or 1, 2 when the blink network is unsure, -1 undecided (no eye seen, or
    // no usable answer).
    int eye_state(const cv::Mat& gray_crop, const zev::LogIdentity& signature, const char* prob_format);
};

// A mouth opening: the mouth's state (from the mouth network) changes twice within the budget, or it
// stays in state 1 for four frames after a state-0 frame. A head shake is the wrong action. With an
// empty network slot every mouth frame is skipped.
class CLivDetectMouth : public CLivEyeMouthAction {
public:
    CLivDetectMouth();
    // Also unloads the network; it is not loaded again.
    void ReSetAll() override;
    int Processing(const short* points, int count, const zev::FrameView& frame, int* error) override;

    zev::NetSlot mouth_net;
    // Frames counted from a state-0 frame through the state-1 frames that follow it.
    int open_count = 0;
};
