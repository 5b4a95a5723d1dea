#include "checked_network.h"

#include <stdexcept>

namespace zev {

CheckedNetwork::CheckedNetwork(std::vector<int> shape, std::string output_name, float low, float high)
    : shape_(std::move(shape)), output_name_(std::move(output_name)), low_(low), high_(high) {}

std::vector<cv::Mat> CheckedNetwork::forward(const cv::Mat& input, const std::vector<std::string>& names) {
    ++calls;
    const std::vector<int> got(input.size.p, input.size.p + input.dims);
    double lo = 0;
    double hi = 0;
    // An empty input keeps lo and hi at 0, but its empty size list still fails the shape
    // comparison.
    if (!input.empty()) cv::minMaxIdx(input, &lo, &hi);
    if (got != shape_ || input.depth() != CV_32F || names != std::vector<std::string>{output_name_} || lo < low_ ||
        hi > high_) {
        ++refused;
        throw std::runtime_error("input does not match the network");
    }
    inputs.push_back(input.clone());
    cv::Mat out = fallback;
    if (!answers.empty()) {
        out = answers.front();
        answers.pop_front();
    }
    // Returning a clone keeps the caller from writing into fallback or a queued answer, which out
    // shares data with.
    return {out.clone()};
}

CheckedNetwork* install_rgb64(NetSlot& slot, const std::string& output) {
    // (v - mean) * norm over 0..255 spans about -2.12 .. 2.64.
    auto net = std::make_unique<CheckedNetwork>(std::vector<int>{1, 3, 64, 64}, output, -2.2f, 2.7f);
    CheckedNetwork* probe = net.get();
    slot.install(std::move(net));
    return probe;
}

CheckedNetwork* install_gray24(NetSlot& slot, const std::string& output) {
    auto net = std::make_unique<CheckedNetwork>(std::vector<int>{1, 1, 24, 24}, output, 0.0f, 255.0f / 256.0f);
    CheckedNetwork* probe = net.get();
    slot.install(std::move(net));
    return probe;
}

cv::Mat values(const std::vector<float>& v) {
    return cv::Mat(1, static_cast<int>(v.size()), CV_32F, const_cast<float*>(v.data())).clone();
}

// Example: p0 0.8 gives log 0.8 and log 0.2, whose softmax is 0.8 / (0.8 + 0.2) = 0.8; p0 of 0 or
// 1 yields a minus-infinity score.
cv::Mat scores_for(float p0) { return values({std::log(p0), std::log(1.0f - p0)}); }

cv::Mat probabilities(float p0, float p1) { return values({p0, p1}); }

}  // namespace zev
