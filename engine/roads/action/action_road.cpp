// The action road: one camera frame per call. The frame is turned, mirrored and shrunk, the face is
// found and passed through four gates (region of interest, whole face, fit, face frame), the current
// action detector judges it, the keepers are offered its face, and one return code answers.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "roads/action/action_road.h"

#include "core/engine_clock.h"
#include "core/engine_log.h"
#include "core/run_state.h"
#include "core/tool.h"
#include "roads/action/LivDetProcess.h"
#include "roads/action/action_sequence.h"

namespace {

// Size and light bits of face_status: they fail the fit gate while the run checks the environment,
// and facedet_process clears them once it no longer does.
constexpr short kSizeAndLightBits =
    FACE_STATUS_TOO_LARGE | FACE_STATUS_TOO_SMALL | FACE_STATUS_TOO_DARK | FACE_STATUS_TOO_BRIGHT;
constexpr int kNoFace = FACE_ERROR_NO_FACE;
// Returned by facedet_face_process when less than 80% of the face lies in the caller's region;
// facedet_process treats it like no face.
constexpr int kOutsideRoi = -18;
// Given to every new detector through SetProcessingTime, so its own budget calibration never runs.
constexpr double kActionBudgetMs = 8000;

// Any code not listed, other error codes included, is logged as FACE_ERROR_NULL.
const char* code_name(int code) {
    switch (code) {
        case FACE_SUCCESS: return "FACE_SUCCESS";
        case FACE_PROCESS: return "FACE_PROCESS";
        case FACE_ONE_SUCCESS: return "FACE_ONE_SUCCESS";
        case FACE_NO_READY: return "FACE_NO_READY";
        default: return "FACE_ERROR_NULL";
    }
}

// A float that truncates to an int without overflow.
bool fits_int(float v) {
    // float(INT_MAX) rounds up to 2^31, hence the strict bounds: 2147483648.0f is refused, as are
    // NaN and infinities.
    return std::isfinite(v) && v > static_cast<float>(std::numeric_limits<int>::min()) &&
           v < static_cast<float>(std::numeric_limits<int>::max());
}

// Action 1 is the left shake, 2 the right shake, 3 the nod, 4 the mouth; any other number, 0
// included, gets a blink detector.
zev::DetectorPtr make_detector(int action) {
    switch (action) {
        case 1: return std::make_unique<CLivLeftShake>();
        case 2: return std::make_unique<CLivRightShake>();
        case 3: return std::make_unique<CLivDetectNode>();
        case 4: return std::make_unique<CLivDetectMouth>();
        default: return std::make_unique<CLivDetectBlink>();
    }
}

// The share of the face's area inside the caller's region (x, y, width, height, each truncated to
// an int), in 64 bits so that no sum wraps around. A face of no area shares nothing.
float roi_share(const float* r, const cv::Rect& face) {
    // Only called after check_roi accepted the region, so each cast fits an int.
    const long long rx = static_cast<int>(r[0]);
    const long long ry = static_cast<int>(r[1]);
    const long long rw = static_cast<int>(r[2]);
    const long long rh = static_cast<int>(r[3]);
    const long long left = std::max<long long>(face.x, rx);
    const long long top = std::max<long long>(face.y, ry);
    const long long right = std::min<long long>(static_cast<long long>(face.x) + face.width, rx + rw);
    const long long bottom = std::min<long long>(static_cast<long long>(face.y) + face.height, ry + rh);
    const double area = (right - left >= 1 && bottom - top >= 1) ? static_cast<double>(right - left) *
                                                                       static_cast<double>(bottom - top)
                                                                 : 0.0;
    const double face_area = static_cast<double>(face.width) * face.height;
    // Example: region (0, 0, 100, 100) and face (50, 50, 100, 100) overlap from 50 to 100 on each
    // axis, 2500 of 10000 pixels, a share of 0.25, below the caller's 0.8.
    return face_area > 0 ? static_cast<float>(area) / static_cast<float>(face_area) : 0.0f;
}

// The accepted face into the frame's result: its box, its eye points (80 and 81) and its landmarks.
void fill_face_info(const cv::Rect& face, const std::vector<cv::Point2f>& points, Info* info) {
    info->face_rect[0] = static_cast<float>(face.x);
    info->face_rect[1] = static_cast<float>(face.y);
    info->face_rect[2] = static_cast<float>(face.width);
    info->face_rect[3] = static_cast<float>(face.height);
    // Points 80 and 81 are read unchecked: the caller only gets here with at least
    // ZEVORAN_LANDMARK_COUNT points.
    info->left_eye[0] = points[80].x;
    info->left_eye[1] = points[80].y;
    info->right_eye[0] = points[81].x;
    info->right_eye[1] = points[81].y;
    // land_mark holds 128 points at most.
    const size_t count = std::min<size_t>(points.size(), sizeof info->land_mark / sizeof info->land_mark[0] / 2);
    for (size_t i = 0; i < count; ++i) {
        info->land_mark[2 * i] = static_cast<short>(static_cast<int>(points[i].x));
        info->land_mark[2 * i + 1] = static_cast<short>(static_cast<int>(points[i].y));
    }
    info->land_mark_count = static_cast<short>(count);
}

}  // namespace

namespace zev {

// -100 means no usable region: the caller then applies no region gate, so a bad region never
// rejects a face.
int ActionRoad::check_roi(Image* image) {
    const zev::LogIdentity& sig = zev::log_identity::kCheckRoi;
    if (image->height < 1 || image->width < 1) {
        ZLOG_AS(sig, "image_input size[wh]: (%d, %d)", image->width, image->height);
        return -100;
    }
    const float* r = image->face_rect;
    // A region that cannot be read as whole numbers is no region at all.
    if (!fits_int(r[0]) || !fits_int(r[1]) || !fits_int(r[2]) || !fits_int(r[3])) {
        ZLOG_AS(sig, "ROI face-rect[xywh]: not a number");
        return -100;
    }
    // A region must start at non-negative coordinates and have positive size; a width of 0, for
    // example, gives -100.
    if (r[0] < 0 || r[1] < 0 || r[2] <= 0 || r[3] <= 0) {
        ZLOG_AS(sig, "ROI face-rect[xywh]: (%d, %d, %d, %d)", static_cast<int>(r[0]), static_cast<int>(r[1]),
                static_cast<int>(r[2]), static_cast<int>(r[3]));
        return -100;
    }
    return 0;
}

// Not an intersection over union: the share of the face's area inside the face frame, taken from
// the settings when all four values are valid whole numbers with positive size, otherwise the
// whole image.
float ActionRoad::GetIOU(Image* image, cv::Rect& face) {
    const zev::LogIdentity& sig = zev::log_identity::kGetIou;
    cv::Rect frame(0, 0, image->width, image->height);
    const float* f = m_settings.face_frame();
    if (fits_int(f[0]) && fits_int(f[1]) && fits_int(f[2]) && fits_int(f[3]) && f[0] >= 0 && f[1] >= 0 && f[2] > 0 &&
        f[3] > 0) {
        frame = cv::Rect(static_cast<int>(f[0]), static_cast<int>(f[1]), static_cast<int>(f[2]),
                         static_cast<int>(f[3]));
    }
    float share = 0;
    // An empty face shares 0, which the caller's 0.1 threshold rejects.
    if (face.width >= 1 && face.height >= 1) {
        const cv::Rect inter = get_intersect_rect(frame, face);
        ZLOG_AS(sig, "iou_rect: %d(X) %d(Y) %d(W) %d(H)", inter.x, inter.y, inter.width, inter.height);
        share = static_cast<float>(static_cast<double>(inter.width) * inter.height) /
                static_cast<float>(static_cast<double>(face.width) * face.height);
    }
    ZLOG_AS(sig, "frame_rect: %d(X) %d(Y) %d(W) %d(H)", frame.x, frame.y, frame.width, frame.height);
    ZLOG_AS(sig, "iou: %.2f ", share);
    return share;
}

int ActionRoad::facedet_face_process(Image* image, zev::FrameView& frame, cv::Rect& face, int rotation, Info* info) {
    const zev::LogIdentity& sig = zev::log_identity::kFacedetFaceProcess;
    ZLOG_AS(sig, "image_input:  %d(H) %d(W) %d(C)", image->height, image->width, image->channels);
    const double start = now_ms();

    cv::Mat small;
    // An empty image ends here; any other refusal is thrown into the catch below together with
    // detection_image failures.
    const zev::FrameCheck check = zev::view_frame(image, rotation, true, true, frame);
    if (check == zev::FrameCheck::Empty) {
        ZLOG_AS(sig, "#2 Image Read Empty!");
        return kNoFace;
    }
    try {
        if (check != zev::FrameCheck::Ok) throw std::runtime_error("frame refused");
        small = m_settings.detection_image(frame);
    } catch (...) {
        // The view is emptied so the later steps of this frame see no pixels.
        frame = zev::FrameView();
        ZLOG_AS(sig, "#2 Image Read Exception!");
        return kNoFace;
    }
    ZLOG_AS(sig, "transfrom timeX: %f", now_ms() - start);
    ZLOG_AS(sig, "image_color: %d(H) %d(W) %d(C)", frame.rows(), frame.cols(), frame.channels());
    ZLOG_AS(sig, "image_color_small: %d(H) %d(W) %d(C)", small.rows, small.cols, small.channels());

    const double tracked_at = now_ms();
    std::vector<cv::Point2f> points;
    // Tracking runs on the shrunk image; the box is mapped back to frame coordinates at once, the
    // points only after every gate passes.
    track_face(small, &face, &points, info);
    face = m_settings.to_frame(face);
    ZLOG_AS(sig, "detect and point timeX: %f", now_ms() - tracked_at);
    const double gated_at = now_ms();

    // Gate order: region, whole face, fit, face frame, point count. The first failure decides the
    // code and the later gates are not run.
    if (check_roi(image) == 0) {
        const float* r = image->face_rect;
        const float share = roi_share(r, face);
        ZLOG_AS(sig, "Face IOU check: ROI(%d,%d,%d,%d), face(%d,%d,%d,%d), ratio: %f", static_cast<int>(r[0]),
                static_cast<int>(r[1]), static_cast<int>(r[2]), static_cast<int>(r[3]), face.x, face.y, face.width,
                face.height, share);
        // Unlike the later gates, this one leaves face as tracked.
        if (share < 0.8f) return kOutsideRoi;
    }
    if (!m_gate.isWholeFace(points, small, info)) {
        ZLOG_AS(sig, "#1 NO WHOLE!");
        face = cv::Rect();
        return kNoFace;
    }
    // The fit gate applies only while the run still checks the environment, before a landmark list
    // arrives during the first action.
    if (zev::action_run().checking_env() && (info->face_status & kSizeAndLightBits) != 0) {
        ZLOG_AS(sig, "#1 NO FIT!");
        face = cv::Rect();
        return kNoFace;
    }
    if (static_cast<double>(GetIOU(image, face)) < 0.1) {
        ZLOG_AS(sig, "#1 NO FRAME!");
        face = cv::Rect();
        std::memset(info->face_rect, 0, sizeof info->face_rect);
        return kNoFace;
    }
    // The eye points 80 and 81 are read below: a shorter landmark list is no usable face.
    if (points.size() < ZEVORAN_LANDMARK_COUNT) {
        ZLOG_AS(sig, "#1 NO POINT");
        face = cv::Rect();
        return kNoFace;
    }

    ZLOG_AS(sig, "#1 NO ERROR");
    m_settings.to_frame(points);
    // Only a face that passed every gate fills the result's box, eye points and landmarks.
    fill_face_info(face, points, info);
    ZLOG_AS(sig, "detection time: %f", now_ms() - gated_at);
    return 0;
}

int ActionRoad::facedet_alive_process(short* points, int count, const zev::FrameView& frame, int* allDone,
                                      int* aliveAction, int* errorAction, Info* info) {
    const zev::LogIdentity& sig = zev::log_identity::kFacedetAliveProcess;
    zev::ActionRun& run = zev::action_run();
    // The sequence is drawn only while m_actionsSet is 0; reset() clears it, and later runs on
    // this handle begin without a new draw.
    if (run.idle()) {
        if (m_actionsSet == 0) {
            draw_action_sequence(m_aliveNum, m_aliveType, run.sequence());
            if (m_aliveNum == 1) {
                ZLOG_AS(sig, "set alive type -  m_aliveNum: %d, action type: %d", m_aliveNum, run.action_at(0));
            } else {
                ZLOG_AS(sig, "set alive type -  m_aliveNum: %d, action type: %d, %d", m_aliveNum, run.action_at(0),
                        run.action_at(1));
            }
            m_actionsSet = 1;
        }
        run.begin();
    }
    // The first landmark list seen during the first action ends the environment check, which turns
    // off the fit gate and FACE_NO_READY and lets a detector give up.
    if (run.at_first_action() && count >= 1) run.stop_checking_env();  // the run has begun
    // A detector is made lazily for the current action, with the fixed 8000 ms budget and the
    // settings' lost time as its miss time.
    if (run.detector() == nullptr) {
        zev::DetectorPtr detector = make_detector(run.current_action());
        detector->SetProcessingTime(kActionBudgetMs);
        detector->SetMissFrame(m_settings.lost_time());
        run.set_detector(std::move(detector));
        if (m_hooks != nullptr) m_hooks->detector_made(*run.detector());
    }
    *aliveAction = run.current_action();
    // An occluded face restarts the detector's machines before this frame is judged.
    if (info->face_status & FACE_STATUS_OCCLUDED) run.detector()->ReSetAction();

    const double start = now_ms();
    // The detector runs on every frame, also when the face step refused the face, so its
    // missing-face timer can advance.
    const int result = run.detector()->Processing(points, count, frame, errorAction);
    ZLOG_AS(sig, "alive time: %.2f ms", now_ms() - start);
    // 1 completes this action; allDone is set only when finish_action reports that all m_aliveNum
    // actions are done. -1 abandons the whole run.
    if (result == 1) {
        if (run.finish_action(m_aliveNum)) *allDone = 1;
    } else if (result == -1) {
        run.abandon();
        ZLOG_AS(sig, "PROCESS Start handle node**** LIV_INVALID");
    }
    return result;
}

int ActionRoad::facedet_process(Image* image, int rotation, Info* info, int /*reserved*/) {
    const zev::LogIdentity& sig = zev::log_identity::kFacedetProcess;
    // Counted before the argument checks, so refused calls also advance the log sampling.
    ++m_frameCount;
    ZLOG_AS(sig, "#1.............beg-ZEVORAN_Face_AliveDetect..............");
    if (info == nullptr) {
        ZLOG_AS(sig, " Input Info:   Null  ");
        return FACE_ERROR_NULL;
    }
    if (image == nullptr) {
        ZLOG_AS(sig, " Input Image:  Null  ");
        return FACE_ERROR_NULL;
    }
    // Info is zeroed first, so fields that no step writes read as 0.
    std::memset(info, 0, sizeof(Info));
    zev::FrameView frame;
    cv::Rect face(0, 0, 0, 0);
    int all_done = -1;

    ZLOG_AS(sig, "....facedet_face_process....");
    const int face_result = facedet_face_process(image, frame, face, rotation, info);
    ZLOG_AS(sig, "....facedet_alive_process....");
    // The alive step runs whatever the face step returned, with the landmarks the face step left
    // in info.
    const int alive_result = facedet_alive_process(info->land_mark, info->land_mark_count, frame, &all_done,
                                                   &info->alive_action, &info->error_action, info);
    ZLOG_AS(sig, "....facedet_alive_collect....");
    m_kept.facedet_alive_collect(image, frame, alive_result, face, m_frameCount, info);
    // Size and light matter only while waiting for the first action.
    if (!zev::action_run().checking_env()) info->face_status = static_cast<short>(info->face_status & ~kSizeAndLightBits);
    ZLOG_AS(sig, "info->face_status: %d ", info->face_status);

    const bool faceless = face_result == kNoFace || face_result == kOutsideRoi;
    int code = FACE_ERROR_NULL;
    // Traces: an accepted face with the detector at 1 gives FACE_SUCCESS when the last action is
    // done, else FACE_ONE_SUCCESS; no face with the detector at 0 gives FACE_NO_READY during the
    // environment check and FACE_PROCESS after it; a give-up (-1) or any unlisted pair stays
    // FACE_ERROR_NULL.
    if (face_result == 0 && all_done == 1) {
        code = FACE_SUCCESS;
        ZLOG_AS(sig, "#1 return FACE_SUCCESS %d", info->alive_action);
    } else if (face_result == 0 && alive_result == 1) {
        code = FACE_ONE_SUCCESS;
        ZLOG_AS(sig, "#1 return FACE_ONE_SUCCESS  %d", info->alive_action);
    } else if (face_result == 0 && alive_result == 0) {
        code = FACE_PROCESS;
        ZLOG_AS(sig, "#1 return FACE_PROCESS  %d", info->alive_action);
    } else if (faceless && alive_result == -1) {
        ZLOG_AS(sig, "#1 return FACE_ERROR_NULL NOFACE %d", info->alive_action);
    } else if (faceless && alive_result == 0 && zev::action_run().checking_env()) {
        code = FACE_NO_READY;
        ZLOG_AS(sig, "#1 return FACE_NO_READY  %d", info->alive_action);
    } else if (faceless && alive_result == 0) {
        code = FACE_PROCESS;
        ZLOG_AS(sig, "#1 return FACE_PROCESS  %d", info->alive_action);
    } else if (face_result == 0) {
        ZLOG_AS(sig, "#1 return FACE_ERROR_NULL  %d", info->alive_action);
    }

    // The keepers see the final code here, after the offer above was made with the detector's
    // answer.
    m_kept.facedet_processed_img(image, frame, code, face, m_frameCount, info);
    // Written for frames 1 to 5 and every fifth frame after, and for any frame whose code is
    // neither FACE_NO_READY nor FACE_PROCESS.
    facedet_processed_log(GetTimeStr2() + "-return-" + code_name(code) + "\n", code);
    ZLOG_AS(sig, "#1.........end-ZEVORAN_Face_AliveDetect..........");
    return code;
}

}  // namespace zev
