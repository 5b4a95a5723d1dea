// The two action detectors that look at the image: the blink detector rates both eyes, the mouth
// detector the mouth, with small embedded networks, and feed the 0/1 state to a twinkle machine.

#include <algorithm>
#include <cstdlib>
#include <opencv2/imgproc.hpp>

#include "core/engine_log.h"
#include "core/net_output.h"
#include "roads/action/LivDetProcess.h"

namespace {

// Points the eye boxes read (the highest is the right eye's lower edge, point 42).
constexpr int kBlinkPointsNeeded = 43;
// Points the mouth box reads (43 to 59); fewer count as a frame without a face.
constexpr int kMouthPointsNeeded = 61;

constexpr const char* kPoseFormat = "pitch,yaw,roll,bRatio,fFaceW,fFaceH: %.2f, %0.2f, %0.2f ,%d, %f, %f";

int px(const short* points, int k) { return points[2 * k]; }
int py(const short* points, int k) { return points[2 * k + 1]; }

// Midpoint of two coordinates, rounded half up by adding 0.5 and truncating.
int mid(int a, int b) { return static_cast<int>((a + b) / 2.0 + 0.5); }

// The box clipped to the picture: its near edges to at least 1, its far edges inside.
cv::Rect clip_eye_box(const cv::Rect& r, const cv::Size& size) {
    const int x1 = std::max(r.x, 1);
    const int y1 = std::max(r.y, 1);
    const int x2 = r.x + r.width < size.width ? r.x + r.width : size.width - 1;
    const int y2 = r.y + r.height < size.height ? r.y + r.height : size.height - 1;
    return cv::Rect(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1));
}

bool usable(const cv::Rect& r, const cv::Size& size, int min_side) {
    return r.x >= 1 && r.y >= 1 && r.width >= min_side && r.height >= min_side && r.x + r.width < size.width &&
           r.y + r.height < size.height;
}

// The box of the frame in gray; only the box is converted.
cv::Mat gray_crop(const zev::FrameView& frame, const cv::Rect& box) {
    cv::Mat crop = frame.crop(box);
    if (crop.channels() == 3) cv::cvtColor(crop, crop, cv::COLOR_BGR2GRAY);
    return crop;
}

// A "sure" answer of the eye networks: the larger of two probabilities, above 0.8.
bool sure(float mine, float other) { return mine >= other && static_cast<double>(mine) > 0.8; }

// The mouth's box edges from its points (43 to 59), widened and clamped to the picture.
struct MouthEdges {
    int left, top, right, bottom;
};

MouthEdges mouth_edges(const short* points, cv::Size picture) {
    int min_x = px(points, 43);
    int max_x = min_x;
    int min_y = py(points, 43);
    int max_y = min_y;
    for (int k = 44; k <= 59; ++k) {
        min_x = std::min(min_x, px(points, k));
        max_x = std::max(max_x, px(points, k));
        min_y = std::min(min_y, py(points, k));
        max_y = std::max(max_y, py(points, k));
    }
    // The factors scale the coordinates themselves, so the margin grows away from the top-left corner.
    MouthEdges e;
    e.left = std::max(0, static_cast<int>(min_x * 0.9090909090909091));
    e.top = std::max(0, static_cast<int>(min_y * 0.9523809523809523));
    e.right = static_cast<int>(max_x * 1.1);
    if (e.right >= picture.width) e.right = picture.width - 1;
    e.bottom = static_cast<int>(max_y * 1.05);
    if (e.bottom >= picture.height) e.bottom = picture.height - 1;
    return e;
}

}  // namespace

// ---- CLivEyeMouthAction ----

CLivEyeMouthAction::CLivEyeMouthAction() {
    angle_params[0] = -12;
    angle_params[1] = 12;
    shake_.Reset();
    twinkle_.Reset();
}

void CLivEyeMouthAction::ReSetAction() {
    shake_.Reset();
    twinkle_.Reset();
}

bool CLivEyeMouthAction::opening_step(const zev::LogIdentity& sig, const EyeMouthTexts& texts, int points_needed,
                                      const short* points, int count, int* error, int* result) {
    *result = 0;
    shake_.SetAngelParam(angle_params[0], angle_params[1]);
    shake_.SetTimeInterVal(processing_time);
    if (!run_clock(sig, texts.timeout)) return false;
    twinkle_.SetTimeInterVal(processing_time);

    if (count > 100) return false;
    // A list too short for the boxes the detector reads counts as a frame without a face.
    if (count < points_needed) {
        *result = missing_face(sig, texts.first_loss, texts.first_loss, texts.normal);
        if (*result == -1) twinkle_.Reset();
        return false;
    }

    float pitch = 0;
    float yaw = 0;
    float roll = 0;
    if (face_pose(points, count, &pitch, &yaw, &roll)) {
        ZLOG_AS(sig, kPoseFormat, pitch, yaw, roll, bRatio ? 1 : 0, fFaceW, fFaceH);
        bool done = false;
        if (shake_.Update(yaw, &done) != 0 && done) {
            twinkle_.Reset();
            shake_.Reset();
            *error = 1;
            ZLOG_AS(sig, "ActionProcess ErrorAction");
            if (texts.wrong_action != nullptr) ZLOG_AS(sig, "%s", texts.wrong_action);
        }
    }
    return true;
}

// ---- CLivDetectBlink ----

CLivDetectBlink::CLivDetectBlink() {
    // An absent model leaves its slot empty: every eye then stays undecided.
    have_eye_net.load_embedded(kHaveEyeModel);
    blink_net.load_embedded(kBlinkModel);
}

void CLivDetectBlink::ReSetAll() {
    CLivDetective::ReSetAll();
    have_eye_net.clear();
    blink_net.clear();
}

int CLivDetectBlink::eye_state(const cv::Mat& gray_crop, const zev::LogIdentity& sig, const char* prob_format) {
    const float none[3] = {0, 0, 0};
    const float scale[3] = {0.00390625f, 0.00390625f, 0.00390625f};
    const cv::Mat input = zev::make_input_blob(gray_crop, 24, 24, false, none, scale);

    std::vector<cv::Mat> out;
    float h0 = 0;
    float h1 = 0;
    if (!have_eye_net.run(input, {"8"}, out) || !zev::two_values(out[0], &h0, &h1) || !sure(h0, h1)) return -1;

    if (!blink_net.run(input, {"8"}, out) || out[0].total() < 2 || out[0].depth() != CV_32F) return -1;
    const cv::Mat answer = out[0].isContinuous() ? out[0] : out[0].clone();
    const float q0 = answer.ptr<float>()[0];
    const float q1 = answer.ptr<float>()[1];
    ZLOG_AS(sig, prob_format, q0, q1);
    // Only a plain vector of exactly two values is read as the eye's two states.
    const zev::BlobShape shape = zev::blob_shape(answer);
    if (shape.dims > 2 || shape.total() != 2) return -1;
    if (sure(q0, q1)) return 0;
    if (sure(q1, q0)) return 1;
    return 2;
}

int CLivDetectBlink::Processing(const short* points, int count, const zev::FrameView& frame, int* error) {
    const zev::LogIdentity& sig = zev::log_identity::kBlinkProcessing;
    static const EyeMouthTexts texts = {"ActionProcess Blink :TIMEOUT", "ActionProcess Blink : start lost face",
                                        "ActionProcess Blink :NORMAL", "ActionProcess Blink :Shake"};
    int result = 0;
    if (!opening_step(sig, texts, kBlinkPointsNeeded, points, count, error, &result)) return result;

    // Box A is the left eye (brow to nose side), box B the right eye.
    const int top_a = mid(py(points, 2), py(points, 22));
    const int bottom_a = mid(py(points, 34), py(points, 35));
    const int left_a = mid(px(points, 0), px(points, 16));
    const int right_a = mid(px(points, 20), px(points, 34));
    const int top_b = mid(py(points, 10), py(points, 30));
    const int bottom_b = mid(py(points, 41), py(points, 42));
    const int left_b = mid(px(points, 28), px(points, 42));
    const int right_b = mid(px(points, 8), px(points, 24));
    ZLOG_AS(sig, "Eye 1");
    cv::Rect rect[2] = {cv::Rect(0, 0, 0, 0), cv::Rect(0, 0, 0, 0)};
    if (bottom_a - top_a > 0 && right_a - left_a > 0 && bottom_b - top_b > 0 && right_b - left_b > 0) {
        ZLOG_AS(sig, "Eye 3");
        rect[0] = clip_eye_box(cv::Rect(left_a, top_a, right_a - left_a, bottom_a - top_a), frame.size());
        rect[1] = clip_eye_box(cv::Rect(left_b, top_b, right_b - left_b, bottom_b - top_b), frame.size());
    }
    ZLOG_AS(sig, "Eye 4");
    ZLOG_AS(sig, "rect[0]: %d %d %d %d", rect[0].x, rect[0].y, rect[0].width, rect[0].height);
    ZLOG_AS(sig, "rect[1]: %d %d %d %d", rect[1].x, rect[1].y, rect[1].width, rect[1].height);
    if (!usable(rect[0], frame.size(), 5) || !usable(rect[1], frame.size(), 5)) {
        twinkle_.Reset();
        ZLOG_AS(sig, "ActionProcess Blink :NORMAL");
        return 0;
    }

    const cv::Mat left_eye = gray_crop(frame, rect[0]);
    const cv::Mat right_eye = gray_crop(frame, rect[1]);
    ZLOG_AS(sig, "Eye 4");
    ZLOG_AS(sig, "Eye detection");
    const int left_state = eye_state(left_eye, sig, "leftEye  open Prob: %f %f");
    const int right_state = eye_state(right_eye, sig, "rightEye open Prob: %f %f");

    bool success = false;
    if ((left_state == 0 || left_state == 1) && right_state == left_state) {
        bool done = false;
        if (twinkle_.Update(left_state, &done) != 0 && done) {
            success = true;
            ZLOG_AS(sig, "ActionProcess Blink :SUCCESS");
            twinkle_.Reset();
        } else {
            ZLOG_AS(sig, "ActionProcess Blink :NORMAL");
        }
    } else {
        ZLOG_AS(sig, "ActionProcess Blink :NORMAL");
    }
    lost = false;
    if (!success) return 0;
    twinkle_.Reset();
    return 1;
}

// ---- CLivDetectMouth ----

CLivDetectMouth::CLivDetectMouth() {
    // An absent model leaves the slot empty: every mouth frame is then skipped.
    mouth_net.load_embedded(kMouthStateModel);
}

void CLivDetectMouth::ReSetAll() {
    CLivDetective::ReSetAll();
    mouth_net.clear();
}

int CLivDetectMouth::Processing(const short* points, int count, const zev::FrameView& frame, int* error) {
    const zev::LogIdentity& sig = zev::log_identity::kMouthProcessing;
    static const EyeMouthTexts texts = {"ActionProcess Mouth :TIMEOUT", "ActionProcess Mouth : start lost face",
                                        "ActionProcess Mouth :NORMAL", nullptr};
    int result = 0;
    if (!opening_step(sig, texts, kMouthPointsNeeded, points, count, error, &result)) return result;

    const MouthEdges edges = mouth_edges(points, frame.size());
    const int left = edges.left;
    const int top = edges.top;
    const int right = edges.right;
    const int bottom = edges.bottom;
    ZLOG_AS(sig, "mouth rect %d", left);
    ZLOG_AS(sig, "mouth rect %d", top);
    ZLOG_AS(sig, "mouth rect %d", right);
    ZLOG_AS(sig, "mouth rect %d", bottom);
    const cv::Rect box(std::min(left, right), std::min(top, bottom), std::abs(right - left), std::abs(bottom - top));
    if (!usable(box, frame.size(), 10)) {
        twinkle_.Reset();
        ZLOG_AS(sig, "ActionProcess Mouth :NORMAL");
        return 0;
    }

    const cv::Mat crop = frame.crop(box);
    ZLOG_AS(sig, "Mouth detection");
    const cv::Mat input = zev::make_input_blob(crop, 64, 64, true, zev::kImageNetMean, zev::kImageNetNorm);
    std::vector<cv::Mat> out;
    const cv::Mat output = mouth_net.run(input, {"63"}, out) ? out[0] : cv::Mat();
    const zev::BlobShape shape = zev::blob_shape(output);
    ZLOG_AS(sig, "Mouth result: %d, %d, %d\n", shape.c, shape.h, shape.w);
    float o0 = 0;
    float o1 = 0;
    if (!zev::two_values(output, &o0, &o1)) {
        ZLOG_AS(sig, "ActionProcess Mouth :NORMAL");
        lost = false;
        return 0;
    }

    const float p = zev::class0_probability(o0, o1);
    ZLOG_AS(sig, "Mouth score: %f\n", p);
    const double wide = p;
    bool updated = false;
    int state = -1;
    bool done = false;
    int counted = 0;
    if (wide > 0.9) {
        state = 0;
        open_count = 1;
        counted = twinkle_.Update(0, &done);
        updated = true;
    } else if (wide > 0.1) {
        // An unsure frame starts the open counter again.
        open_count = 0;
        ZLOG_AS(sig, "ActionProcess Mouth :NORMAL");
    } else {
        state = 1;
        if (open_count >= 1) ++open_count;
        counted = twinkle_.Update(1, &done);
        updated = true;
    }

    bool success = false;
    if (updated) {
        if ((counted != 0 && done) || (state == 1 && open_count >= 5)) {
            success = true;
            ZLOG_AS(sig, "ActionProcess Mouth :SUCCESS");
            twinkle_.Reset();
        } else {
            ZLOG_AS(sig, "ActionProcess Mouth :NORMAL");
        }
    }
    lost = false;
    if (!success) return 0;
    twinkle_.Reset();
    open_count = 0;
    ZLOG_AS(sig, "ActionProcess Mouth function :SUCCESS");
    return 1;
}
