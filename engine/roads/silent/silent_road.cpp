// The silent road: one camera frame per call, judged without asking anything of the user; the
// latest accepted frame is kept and handed out as a JPEG 400 pixels wide.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "core/engine_clock.h"
#include "core/engine_log.h"
#include "core/image_release.h"
#include "core/jpeg_codec.h"
#include "core/tool.h"
#include "roads/silent/silent_road.h"

namespace {

// Width of the picture that is handed out; the kept frame's height and every kept coordinate are
// scaled by this over the frame's width.
constexpr float kKeptFrameWidth = 400.0f;
// Brightness floor for an empty or too-small crop; it keeps the score finite, at about 1/156.
constexpr float kNoBrightness = 0.000001f;

// The closing lines of a refused frame, under the silent road's signature.
void end_refused(const zev::LogIdentity& signature, const char* reason) {
    ZLOG_AS(signature, "%s", reason);
    ZLOG_AS(signature, "#1.............end-ZEVORAN_FACE_SilentDetect..............");
    ZLOG_AS(signature, "#1 return FACE_ERROR_NULL");
}

}  // namespace

// Splits the gray crop into a 3 x 3 grid and keeps the brightest cell's mean, so one well-lit
// region decides the figure.
float silent_brightness(const cv::Mat& crop) {
    float best = kNoBrightness;
    if (crop.empty()) return best;
    cv::Mat gray;
    // The pixels are BGR; the RGB conversion is kept on purpose so the figure matches the tracker's.
    cv::cvtColor(crop, gray, cv::COLOR_RGB2GRAY);
    // Integer division drops the remainder: a 100 x 100 crop gives 33-pixel cells covering rows
    // and columns 0 to 98, so the last row and column are not measured.
    const int rh = gray.rows / 3;
    const int cw = gray.cols / 3;
    // A crop under 3 pixels high or wide has no full cell and gets the floor.
    if (rh == 0 || cw == 0) return best;
    for (int band = 0; band < 3; ++band) {
        for (int cell = 0; cell < 3; ++cell) {
            const cv::Rect r(cell * cw, band * rh, cw, rh);
            // The cell's gray sum over its pixel count, taken in double before narrowing to float.
            const float mean = static_cast<float>(cv::sum(gray(r))[0] / (static_cast<double>(rh) * cw));
            best = std::max(best, mean);
        }
    }
    return best;
}

// Symmetric around 155: below it the score is 1/(156 - b), from 155 up it is 1/(b - 154). So 155
// gives 1, 154 and 156 give 1/2, and 100 and 210 give 1/56.
float silent_bright_score(float brightness) {
    return brightness < 155.0f ? 1.0f / ((310.0f - brightness) - 154.0f) : 1.0f / (brightness - 154.0f);
}

namespace {

// The face's box, share of the frame and brightness into `quality`; returns the face's pixels (only
// the face is converted from the caller's pixels, not the whole frame).
cv::Mat measure_face(const zev::FrameView& frame, const cv::Rect& full, Quality* quality) {
    quality->face_x = full.x;
    quality->face_y = full.y;
    quality->face_w = full.width;
    quality->face_h = full.height;
    // The share uses the unclipped box, so a box reaching past the border counts area outside the
    // frame.
    quality->face_percent =
        static_cast<float>(full.width * full.height) / static_cast<float>(frame.cols() * frame.rows());
    const cv::Rect inside = get_intersect_rect(full, cv::Rect(0, 0, frame.cols(), frame.rows()));
    // Only a non-empty result of get_intersect_rect against the frame bounds is cropped; otherwise
    // the crop is empty and the brightness falls to the floor.
    cv::Mat crop = inside.area() > 0 ? frame.crop(inside) : cv::Mat();
    quality->brightness = silent_brightness(crop);
    quality->bright_score = silent_bright_score(quality->brightness);
    return crop;
}

}  // namespace

namespace zev {

// Every failure after the null check becomes an interface code, because the frame read and the
// detection both sit in catch-all blocks.
int SilentRoad::facedet_silent_process(Image* image, int rotation, Info* info, Quality* quality) {
    const zev::LogIdentity& sig = zev::log_identity::kFacedetSilentProcess;
    ZLOG_AS(sig, "#1.............beg-ZEVORAN_FACE_SilentDetect..............");
    // Null arguments return before any end line is logged.
    if (image == nullptr || info == nullptr || quality == nullptr) return FACE_ERROR_NULL;
    ZLOG_AS(sig, "INPUTIMAGE:  %d(H) %d(W) %d(C) %d(R)", image->height, image->width, image->channels, rotation);
    // Info starts zeroed, so fields the tracker does not set read as 0.
    std::memset(info, 0, sizeof(Info));
    double clock = now_ms();

    zev::FrameView frame;
    cv::Mat small;
    const zev::FrameCheck check = zev::view_frame(image, rotation, false, true, frame);
    // An empty image and any other refused frame both return FACE_ERROR_NULL; only the logged
    // reason differs.
    if (check == zev::FrameCheck::Empty) {
        end_refused(sig, "#2 Image Read Empty!");
        return FACE_ERROR_NULL;
    }
    try {
        // Other refusals are thrown so they share the exception path's reset and log lines.
        if (check != zev::FrameCheck::Ok) throw std::runtime_error("frame refused");
        small = m_settings.detection_image(frame);
    } catch (...) {
        frame = zev::FrameView();
        small.release();
        end_refused(sig, "#2 Image Read Exception!");
        return FACE_ERROR_NULL;
    }
    ZLOG_AS(sig, "transfrom time: %f", now_ms() - clock);
    clock = now_ms();
    ZLOG_AS(sig, "image_color: %d(H) %d(W) %d(C)", frame.rows(), frame.cols(), frame.channels());
    ZLOG_AS(sig, "image_color_small: %d(H) %d(W) %d(C)", small.rows, small.cols, small.channels());

    // Nothing below may leave the interface as an exception.
    try {
        cv::Rect box(0, 0, 0, 0);
        std::vector<cv::Point2f> points;
        // The tracker works on the smaller detection image with the settings' face-share limits,
        // and writes the box, the landmarks and the info status.
        const int tracked =
            m_tracker.update(small, &box, &points, info, m_settings.min_percent(), m_settings.max_percent());

        // The settings map the box into the frame's pixels, which the measuring and the kept
        // geometry use.
        const cv::Rect full = m_settings.to_frame(box);
        ZLOG_AS(sig, "big_rect: %d(X) %d(Y) %d(W) %d(H)", full.x, full.y, full.width, full.height);
        ZLOG_AS(sig, "detection time: %f", now_ms() - clock);

        // Quality is measured before the verdict, so refused frames still report box, share,
        // brightness and blur.
        const cv::Mat crop = measure_face(frame, full, quality);
        quality->blur = m_rater.rate(crop, zev::log_identity::kIsblur);

        const char* refusal = nullptr;
        int code = FACE_SUCCESS;
        // The order sets precedence: a light status wins over the tracker's result, so a too-dark
        // frame with two faces returns FACE_ERROR_LIGHT.
        if (info->face_status & (FACE_STATUS_TOO_DARK | FACE_STATUS_TOO_BRIGHT)) {
            refusal = "#1 NO GOOD!";
            code = FACE_ERROR_LIGHT;
        } else if (tracked == -3) {
            refusal = "#1 NO ONE!";
            code = FACE_ERROR_MULTI_FACE;
        } else if (tracked == -2) {
            refusal = "#1 NO FACE!";
            code = FACE_ERROR_NO_FACE;
        } else if (points.empty()) {
            refusal = "#1 NO POINT";
            code = FACE_ERROR_NO_LANDMARKS;
        }
        if (refusal != nullptr) {
            // A refused frame reports no box, while the other info fields keep what the tracker
            // wrote.
            for (float& v : info->face_rect) v = 0;
            end_refused(sig, refusal);
            return code;
        }
        accept_silent_frame(image, info, frame, full, points);
        ZLOG_AS(sig, "#1 YES: FACE");
        ZLOG_AS(sig, "#1.............end-ZEVORAN_FACE_SilentDetect..............");
        ZLOG_AS(sig, "#1 return FACE_SUCCESS");
        return FACE_SUCCESS;
    } catch (...) {
        // An exception after measuring can leave quality partly filled; only the box in info is
        // cleared.
        for (float& v : info->face_rect) v = 0;
        end_refused(sig, "#2 Silent Detect Exception!");
        return FACE_ERROR_NULL;
    }
}

// Writes the accepted face into info and into the caller's image. It then keeps a copy of the
// frame 400 pixels wide, with its scaled geometry, for get_silent_image.
void SilentRoad::accept_silent_frame(Image* image, Info* info, const zev::FrameView& frame, const cv::Rect& full,
                                     std::vector<cv::Point2f>& points) {
    // Maps the landmarks into frame pixels in place, so every use below is in frame coordinates.
    m_settings.to_frame(points);
    const float rect[4] = {static_cast<float>(full.x), static_cast<float>(full.y), static_cast<float>(full.width),
                           static_cast<float>(full.height)};
    std::memcpy(info->face_rect, rect, sizeof rect);
    // Eyes come from landmarks 80 and 81 only when at least 82 points exist; otherwise they stay
    // zero from the earlier reset.
    if (points.size() > 81) {
        info->left_eye[0] = points[80].x;
        info->left_eye[1] = points[80].y;
        info->right_eye[0] = points[81].x;
        info->right_eye[1] = points[81].y;
    }
    // Stored pairs are capped at half of land_mark's element count, while the count records every
    // point found.
    const size_t pairs = std::min(points.size(), sizeof(info->land_mark) / sizeof(info->land_mark[0]) / 2);
    info->land_mark_count = static_cast<short>(points.size());
    for (size_t i = 0; i < pairs; ++i) {
        info->land_mark[2 * i] = static_cast<short>(points[i].x);
        info->land_mark[2 * i + 1] = static_cast<short>(points[i].y);
    }

    // The face box grown by half its smaller side on each side and clamped to the frame, for
    // logging only. An 80 x 120 box at (100, 50) in a 640 x 480 frame gives a half of 40 and logs
    // 60, 10, 160, 200.
    const int half = std::min(full.width, full.height) / 2;
    const double x1 = std::nearbyint(std::max<double>(full.x - half, 0));
    const double y1 = std::nearbyint(std::max<double>(full.y - half, 0));
    const double x2 = std::nearbyint(std::min<double>(full.x + full.width + half, frame.cols() - 1));
    const double y2 = std::nearbyint(std::min<double>(full.y + full.height + half, frame.rows() - 1));
    ZLOG_AS(zev::log_identity::kAcceptSilentFrame, "extend_rect: %d(X) %d(Y) %d(W) %d(H)",
            static_cast<int>(std::min(x1, x2)), static_cast<int>(std::min(y1, y2)),
            static_cast<int>(std::fabs(x2 - x1)), static_cast<int>(std::fabs(y2 - y1)));

    // Only a picture 400 pixels wide is ever handed out: the element keeps its geometry and
    // m_silentFrame what of the caller's pixels that picture is made of (they are not ours once the
    // call returns), never the whole frame.
    ImageElem kept;
    // A 1280 x 720 frame gives a scale of 0.3125 and a kept height of 225.
    const float scale = kKeptFrameWidth / static_cast<float>(frame.cols());
    const int height = static_cast<int>(scale * static_cast<float>(frame.rows()));
    for (int i = 0; i < 4; ++i) kept.face_rect[i] = rect[i] * scale;
    // Points are kept only when they fit ZEVORAN_LANDMARK_COUNT; otherwise neither the kept
    // element nor the caller's image gets key points.
    const bool keep_points = !points.empty() && points.size() <= ZEVORAN_LANDMARK_COUNT;
    for (size_t i = 0; keep_points && i < points.size(); ++i) {
        kept.key_points[i][0] = points[i].x * scale;
        kept.key_points[i][1] = points[i].y * scale;
    }
    // The last step that can fail: until it succeeds, the record and the kept frame stay as they were.
    m_silentFrame.keep(frame, cv::Size(static_cast<int>(kKeptFrameWidth), height));
    // The caller's image gets geometry in frame pixels, while the kept element holds geometry for
    // the picture 400 pixels wide.
    std::memcpy(image->face_rect, rect, sizeof rect);
    for (size_t i = 0; keep_points && i < points.size(); ++i) {
        image->key_points[i][0] = points[i].x;
        image->key_points[i][1] = points[i].y;
    }
    // The record goes into the queue through keep_only only after the pixels were kept.
    zev::keep_only(silent_image_queue_, std::move(kept));
}

// Hands out the kept frame once. The record and the pixels are consumed before encoding, so a
// failed encoding or copy leaves nothing for a later call.
int SilentRoad::get_silent_image(Image* image) {
    const zev::LogIdentity& sig = zev::log_identity::kGetSilentImage;
    // With nothing accepted since the last hand-out, the call returns FACE_ERROR_NULL without a
    // log line.
    if (silent_image_queue_.empty()) return FACE_ERROR_NULL;
    try {
        // The geometry is already in the pixels of the picture 400 pixels wide.
        const ImageElem kept = silent_image_queue_.top();
        silent_image_queue_.pop();
        const cv::Mat picture = m_silentFrame.picture();
        m_silentFrame.clear();
        // The geometry is written into the image even when the encoding below then fails.
        std::memcpy(image->face_rect, kept.face_rect, sizeof image->face_rect);
        std::memcpy(image->key_points, kept.key_points, sizeof image->key_points);
        ZLOG_AS(sig, "get_silent_image is OK! ");

        std::vector<unsigned char> jpeg;
        // A failed encoding returns without the exception's log line.
        if (!zev::encode_jpeg(picture, jpeg)) return FACE_ERROR_NULL;
        unsigned char* data = zev::copy_to_engine_buffer(jpeg);
        // A failed copy is thrown so it is reported through the catch below.
        if (data == nullptr) throw std::bad_alloc();
        image->data = data;
        image->size = static_cast<int>(jpeg.size());
        return FACE_SUCCESS;
    } catch (...) {
        ZLOG_AS(sig, "encode idcard Exception");
        return FACE_ERROR_NULL;
    }
}

}  // namespace zev
