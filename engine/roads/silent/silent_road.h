// The silent road, and its measures that are worth checking on their own.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "core/frame_view.h"
#include "core/handle_settings.h"
#include "core/image_elem.h"
#include "core/net_slot.h"
#include "networks/iqa_sharpness.h"
#include "tracker/facealign.h"
#include "zevoran_facedet_interface.h"

// Largest mean gray level over a 3 x 3 grid of the face crop; 0.000001 when no cell has pixels.
float silent_brightness(const cv::Mat& crop);

// Closeness of a brightness to the preferred 155: 1 there, 1/56 at 100.
float silent_bright_score(float brightness);

namespace zev {
namespace testing {
struct BackendProbe;
}

// The silent road's part of a handle: its liveness network (run by the single-image check) and the
// latest accepted frame, kept until it is handed out. Its lines carry the backend operations'
// log identities (log_identity.h).
class SilentRoad {
public:
    SilentRoad(HandleSettings& settings, ZEVORAN_alive_detection& tracker, SharpnessRater& rater)
        : m_settings(settings), m_tracker(tracker), m_rater(rater) {}

    void load_network() { m_silentNet.load_embedded("zevoranfas_sim_opt"); }
    void clear_network() { m_silentNet.clear(); }
    NetSlot& network() { return m_silentNet; }
    // Forgets the kept frame's record (its pixels stay until replaced or handed out).
    void clear_kept() { clear_queue(silent_image_queue_); }

    // One frame, and the kept frame as a JPEG 400 pixels wide (the backend operations of the same names).
    int facedet_silent_process(Image* image, int rotation, Info* info, Quality* quality);
    int get_silent_image(Image* image);

private:
    void accept_silent_frame(Image* image, Info* info, const FrameView& frame, const cv::Rect& full,
                             std::vector<cv::Point2f>& points);

    HandleSettings& m_settings;
    ZEVORAN_alive_detection& m_tracker;
    SharpnessRater& m_rater;

    NetSlot m_silentNet;
    ImageQueue silent_image_queue_;
    KeptFrame m_silentFrame;  // the pixels of the kept frame (its element in the queue holds the geometry)
    friend struct testing::BackendProbe;
};

}  // namespace zev
