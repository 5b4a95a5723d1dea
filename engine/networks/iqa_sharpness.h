// Sharpness rating of a face picture with the image-quality network, one per handle.
#pragma once

#include <opencv2/core.hpp>

#include "core/log_identity.h"
#include "core/net_slot.h"

namespace zev {
namespace testing {
struct BackendProbe;
}

class SharpnessRater {
public:
    void load() { m_iqaNet.load_embedded("iqa_pelto"); }
    void clear() { m_iqaNet.clear(); }

    // Sharpness class of a BGR picture's central 160 x 160 pixels, 0 (blurred) to 4 (sharp); -1 when
    // it cannot be rated. The lines carry `signature`, that of the operation the rating serves.
    int rate(const cv::Mat& image, const zev::LogIdentity& signature);

private:
    NetSlot m_iqaNet;
    friend struct testing::BackendProbe;
};

}  // namespace zev
