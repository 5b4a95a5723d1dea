// The action road's whole-face gate: a frame's face passes when both eyes and the mouth are seen,
// neither covered nor cut off. Covered parts on a few frames in a row flag an occlusion and refuse
// the next clear frames. Its lines carry the backend operations' log identities (log_identity.h).
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "core/net_slot.h"
#include "zevoran_facedet_interface.h"

namespace zev {
namespace testing {
struct BackendProbe;
}

class WholeFaceGate {
public:
    // The counters' start values (the networks stay loaded).
    void reset();
    void load_networks();
    void clear_networks();

    // True when the face is whole; sets FACE_STATUS_OCCLUDED in info when the covered frames flag it.
    bool isWholeFace(std::vector<cv::Point2f>& points, cv::Mat& image, Info* info);
    // Eye and mouth presence on the detection image, from the 82 landmark points in its pixels:
    // 1 present, 2 missing, 0 undecided (too few points, an unusable box, or no two-value answer,
    // as with an empty network slot). Each writes its class-0 probabilities into info->debug.
    int isMouthExist(std::vector<cv::Point2f>& points, cv::Mat& image, Info* info);
    int isEyeExist(std::vector<cv::Point2f>& points, cv::Mat& image, Info* info);

private:
    int m_eyeMissCount = 0;
    int m_mouthMissCount = 0;
    int m_refuseCount = 0;
    NetSlot m_mouthNet;
    NetSlot m_eyeNet;
    friend struct testing::BackendProbe;
};

}  // namespace zev
