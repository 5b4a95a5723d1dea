// A network that tests install in an engine slot in place of a model that has not landed: it checks
// each input's shape, the output names asked for and the value range the input's normalisation
// allows, keeps the inputs, and answers with scripted outputs in order.
#pragma once

#include <cmath>
#include <deque>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "core/net_slot.h"

namespace zev {

class CheckedNetwork : public Network {
public:
    // `shape`: the expected input, e.g. {1, 3, 64, 64}; inputs must lie within [low, high].
    CheckedNetwork(std::vector<int> shape, std::string output_name, float low, float high);

    std::vector<cv::Mat> forward(const cv::Mat& input, const std::vector<std::string>& names) override;

    // Outputs of the coming calls, oldest first; once used up, every call answers `fallback`.
    std::deque<cv::Mat> answers;
    cv::Mat fallback;

    std::vector<cv::Mat> inputs;  // every input seen, copied
    int calls = 0;
    int refused = 0;              // calls whose input or names broke the expectation (they threw)

private:
    std::vector<int> shape_;
    std::string output_name_;
    float low_;
    float high_;
};

// The 64 x 64 RGB networks of the face parts, ImageNet-normalised (output "63" unless told).
CheckedNetwork* install_rgb64(NetSlot& slot, const std::string& output = "63");
// The 24 x 24 gray eye networks, pixel / 256 (output "8").
CheckedNetwork* install_gray24(NetSlot& slot, const std::string& output = "8");

// A 1 x n float output.
cv::Mat values(const std::vector<float>& v);
// Two raw class scores whose two-way softmax gives class 0 the probability p.
cv::Mat scores_for(float p0);
// Two class probabilities (a network with its softmax inside).
cv::Mat probabilities(float p0, float p1);

}  // namespace zev
