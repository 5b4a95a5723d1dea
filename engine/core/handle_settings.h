// A handle's settings, read by its roads: the detection image's longer side and the scale of the
// last frame, the face's share of the frame, the face frame, the time a face may be lost, the
// tracker's parameters and the check mask.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "core/face_detect_param.h"
#include "core/frame_view.h"

namespace zev {
namespace testing {
struct BackendProbe;
}

class HandleSettings {
public:
    // The start values, with the tracker's mode and the detection image's longer side.
    void reset(int mode, int max_side);

    // Longer side of the detection image; -1 reads frames at full size.
    double max_side() const { return m_maxSide; }
    // Full frame size over detection image size, of the last frame a road read.
    double scale() const { return m_scale; }
    // The frame at the detection image's size (a copy at full size when the side is -1); its scale
    // becomes the one of the last frame read.
    cv::Mat detection_image(const FrameView& frame);
    // A box, or points, of the last detection image in frame pixels (box edges truncated).
    cv::Rect to_frame(const cv::Rect& box) const;
    void to_frame(std::vector<cv::Point2f>& points) const;

    float min_percent() const { return m_minPercent; }
    float max_percent() const { return m_maxPercent; }
    void set_percent(float min_percent, float max_percent) {
        m_minPercent = min_percent;
        m_maxPercent = max_percent;
    }

    // x, y, width, height in frame pixels; all 0 until set.
    const float* face_frame() const { return m_faceFrame; }
    void set_face_frame(float x, float y, float width, float height);

    // How long the action road waits for a lost face, in milliseconds.
    double lost_time() const { return m_lostTime; }
    void set_lost_time(double ms) { m_lostTime = ms; }

    const FaceDetectParam& param() const { return m_param; }

    void set_check_mask(int mask) { m_checkMask = mask; }

private:
    double m_maxSide = 300;
    double m_scale = 1.0;
    float m_minPercent = 0.2f;
    float m_maxPercent = 0.9f;
    float m_faceFrame[4] = {0, 0, 0, 0};
    double m_lostTime = 10000;
    FaceDetectParam m_param;
    int m_checkMask = 0;
    friend struct testing::BackendProbe;
};

}  // namespace zev
