/*
 * Builds the face picture the action road keeps. kept_crop_rect widens the face box into a crop
 * clamped to the frame. make_kept_crop cuts and shrinks that region and carries the face box and
 * landmarks into its pixels. offer_kept lets the result take the place of a one-picture queue's
 * entry only when it is rated at least as sharp.
 */
#include "roads/action/kept_crop.h"

#include <algorithm>
#include <cmath>

#include "core/engine_log.h"

namespace zev {

cv::Rect kept_crop_rect(const cv::Size& frame_size, const cv::Rect& face) {
    // Example: face (100, 50, 200, 100) in a 640x480 frame gives e = 40 and the crop (60, 10, 280,
    // 180).
    const double e = 0.4 * std::min(face.width, face.height);
    // nearbyint rounds halves to even under the default rounding mode.
    const double left = std::nearbyint(std::max(face.x - e, 0.0));
    const double top = std::nearbyint(std::max(face.y - e, 0.0));
    const double right = std::nearbyint(std::min(face.x + face.width + e, frame_size.width - 1.0));
    const double bottom = std::nearbyint(std::min(face.y + face.height + e, frame_size.height - 1.0));
    // min and fabs keep the corner at the smaller edge and the size non-negative, even when a
    // clamped far edge falls before the near one.
    return cv::Rect(static_cast<int>(std::min(left, right)), static_cast<int>(std::min(top, bottom)),
                    static_cast<int>(std::fabs(right - left)), static_cast<int>(std::fabs(bottom - top)));
}

ImageElem make_kept_crop(const FrameView& frame, const cv::Rect& crop_rect, const cv::Rect& face, const Info& info) {
    ImageElem elem;
    double s = 1.0;
    // Shrunk straight from the frame: a large crop is never converted whole.
    elem.image = shrink_to_side(frame.region(crop_rect), kKeptLongSide, &s);
    // Points are shifted to the crop's corner and multiplied by 1/s, the factor shrink_to_side
    // reported, so they land in the shrunk picture's pixels.
    const double k = 1.0 / s;
    const double x0 = crop_rect.x;
    const double y0 = crop_rect.y;
    elem.face_rect[0] = static_cast<float>((face.x - x0) * k);
    elem.face_rect[1] = static_cast<float>((face.y - y0) * k);
    elem.face_rect[2] = static_cast<float>(face.width * k);
    elem.face_rect[3] = static_cast<float>(face.height * k);
    for (int i = 0; i < ZEVORAN_LANDMARK_COUNT; ++i) {
        elem.key_points[i][0] = static_cast<float>((info.land_mark[2 * i] - x0) * k);
        elem.key_points[i][1] = static_cast<float>((info.land_mark[2 * i + 1] - y0) * k);
    }
    // eye_center and mouth_top are copies of mapped points 33 and 52. frame_size records the full
    // frame, not the crop.
    elem.eye_center[0] = elem.key_points[33][0];
    elem.eye_center[1] = elem.key_points[33][1];
    elem.mouth_top[0] = elem.key_points[52][0];
    elem.mouth_top[1] = elem.key_points[52][1];
    elem.frame_size[0] = frame.cols();
    elem.frame_size[1] = frame.rows();
    elem.type = 1;
    return elem;
}

bool offer_kept(ImageQueue& queue, ImageElem elem, int score, const zev::LogIdentity& signature, const char* last_score_line) {
    if (queue.empty()) {
        if (score < 0) return false;  // an unrated crop never enters a queue
        elem.score = static_cast<float>(score);
        queue.push(std::move(elem));
        return true;
    }
    // The kept score is truncated to int before the compare: a kept 2 refuses a new 1.
    const int last = static_cast<int>(queue.top().score);
    ZLOG_AS(signature, last_score_line, last);
    if (score < last) return false;
    // A tie replaces the kept picture: the newer of two equally sharp crops is kept.
    elem.score = static_cast<float>(score);
    keep_only(queue, std::move(elem));
    return true;
}

}  // namespace zev
