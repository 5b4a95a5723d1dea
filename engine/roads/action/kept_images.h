// The action road's kept images: the two keepers that offer each frame's face crop to the collected
// and processed queues (each keeps its sharpest picture), and the retrievals that hand the kept crops
// out as JPEG records. Its lines carry the backend operations' log identities (log_identity.h).
#pragma once

#include <opencv2/core.hpp>

#include "core/frame_view.h"
#include "core/image_elem.h"
#include "core/log_identity.h"
#include "networks/iqa_sharpness.h"
#include "zevoran_facedet_interface.h"

namespace zev {
namespace testing {
struct BackendProbe;
}

class KeptImages {
public:
    explicit KeptImages(SharpnessRater& rater) : m_rater(rater) {}

    // The keepers offer the frame's face crop (frame: turned, mirrored, full size; face and
    // info.land_mark in its pixels; frame_count: the road's frames so far) to their queue and write
    // its picture count into info.
    int facedet_alive_collect(Image* image, const FrameView& frame, int aliveResult, cv::Rect& face, int frame_count,
                              Info* info);
    int facedet_processed_img(Image* image, const FrameView& frame, int code, cv::Rect& face, int frame_count,
                              Info* info);
    // Hand the kept crops out as JPEG records (at most maxCount, width: the records' width) and empty
    // the queue; the number written. The collected queue's lines carry `signature`.
    int drain_collected(int width, int maxCount, Image* images, const LogIdentity& signature);
    int get_processed_images(int width, int maxCount, Image* images);

    void clear_processed() { clear_queue(processed_image_queue_); }
    // Empties the collected queue and gives its storage back.
    void drop_collected() { ImageQueue().swap(collected_image_queue_); }

private:
    SharpnessRater& m_rater;
    ImageQueue collected_image_queue_;
    ImageQueue processed_image_queue_;
    friend struct testing::BackendProbe;
};

}  // namespace zev
