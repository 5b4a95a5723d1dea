/*
 * Stores a handle's tuning values; detection_image records the last frame's shrink factor, which
 * both to_frame overloads multiply back, so they belong after that call for the same frame.
 */
#include "core/handle_settings.h"

namespace zev {

void HandleSettings::reset(int mode, int max_side) {
    m_maxSide = max_side;
    m_param = FaceDetectParam{};
    m_param.mode = mode;
    m_param.scale_step = 1.3f;
    m_param.flags = 0;
    m_scale = 1.0;
    m_checkMask = 0;
    m_minPercent = 0.2f;
    m_maxPercent = 0.9f;
    for (float& v : m_faceFrame) v = 0;
    m_lostTime = 10000;
}

cv::Mat HandleSettings::detection_image(const FrameView& frame) {
    // At -1 the scale is left as it was, which is 1.0 after reset.
    if (m_maxSide == -1) return frame.copy();
    return shrink_to_side(frame, static_cast<int>(m_maxSide), &m_scale);
}

cv::Rect HandleSettings::to_frame(const cv::Rect& box) const {
    // With scale 2.5, x 3 becomes 7 (7.5 truncated) and width 7 becomes 17.
    return cv::Rect(static_cast<int>(box.x * m_scale), static_cast<int>(box.y * m_scale),
                    static_cast<int>(box.width * m_scale), static_cast<int>(box.height * m_scale));
}

void HandleSettings::to_frame(std::vector<cv::Point2f>& points) const {
    for (cv::Point2f& p : points) {
        p.x = static_cast<float>(p.x * m_scale);
        p.y = static_cast<float>(p.y * m_scale);
    }
}

void HandleSettings::set_face_frame(float x, float y, float width, float height) {
    m_faceFrame[0] = x;
    m_faceFrame[1] = y;
    m_faceFrame[2] = width;
    m_faceFrame[3] = height;
}

}  // namespace zev
