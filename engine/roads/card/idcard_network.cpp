/*
 * Runs the identity-card network on a region and copies its 19 outputs out, loading the shared
 * slot on first use.
 */
#include "roads/card/idcard_network.h"

#include <cmath>
#include <string>
#include <vector>

namespace zev {

const char* const kIdcardModelName = "identity_point8";
const char* const kIdcardOutputBlob = "34";

NetSlot& idcard_network() {
    static NetSlot slot;
    return slot;
}

bool run_idcard_network(const cv::Mat& region_bgr, float out[kIdcardOutputs]) noexcept {
    try {
        NetSlot& slot = idcard_network();
        // A failed load leaves the slot unloaded, so the next call tries again.
        if (!slot.loaded() && !slot.load_embedded(kIdcardModelName)) return false;
        static const float kMean[3] = {0.0f, 0.0f, 0.0f};
        // Zero mean and a 1/255 scale map pixel values 0..255 to 0..1, e.g. 204 becomes 0.8.
        static const float kNorm[3] = {1.0f / 255.0f, 1.0f / 255.0f, 1.0f / 255.0f};
        const cv::Mat input = make_input_blob(region_bgr, kIdcardInputSize, kIdcardInputSize, false, kMean, kNorm);
        std::vector<cv::Mat> outputs;
        if (!slot.run(input, {kIdcardOutputBlob}, outputs)) return false;
        cv::Mat values = outputs[0];
        if (values.depth() != CV_32F || values.total() < static_cast<size_t>(kIdcardOutputs)) return false;
        if (!values.isContinuous()) values = values.clone();
        const float* v = values.ptr<float>();
        // On false, out may already hold the values before the bad one.
        for (int i = 0; i < kIdcardOutputs; ++i) {
            // A NaN or infinite value would make the side decisions and the rectangle meaningless.
            if (!std::isfinite(v[i])) return false;
            out[i] = v[i];
        }
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace zev
