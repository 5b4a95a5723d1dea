// One network of the engine: an ONNX model run by OpenCV's dnn module, or a network that tests
// install in its place. A slot may be empty; the road that needs it then reports its failure code.
#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace zev {

class Network {
public:
    virtual ~Network() = default;
    // Runs one NCHW float input and returns the outputs named in `names`, in that order.
    virtual std::vector<cv::Mat> forward(const cv::Mat& input, const std::vector<std::string>& names) = 0;
};

// Sees every successful inference of an embedded model: the model's name and its first output.
// Diagnostic tools use it to show what the networks answered; the library itself never sets one.
using NetworkObserver = void (*)(const std::string& model, const cv::Mat& output);

class NetSlot {
public:
    NetSlot();
    ~NetSlot();
    NetSlot(const NetSlot&) = delete;
    NetSlot& operator=(const NetSlot&) = delete;

    // Loads the embedded model `name`; false leaves the slot empty (no such model, or it does not parse).
    bool load_embedded(const std::string& name);
    // Loads a model from memory; false leaves the slot empty.
    bool load_onnx(const unsigned char* data, std::size_t size);
    void install(std::unique_ptr<Network> net);
    void clear();
    bool loaded() const { return net_ != nullptr; }

    // One inference. False when the slot is empty or the network failed; `outputs` is then empty.
    // The output matrices are the caller's own copies.
    bool run(const cv::Mat& input, const std::vector<std::string>& names, std::vector<cv::Mat>& outputs) noexcept;

    // Time spent inside networks by every slot of the process since the last reset, in
    // milliseconds; benchmarks set it against the time of a whole road.
    static double network_time_ms();
    static void reset_network_time();

    // Process-wide; null (the default) for none. Set it before any inference runs.
    static void set_observer(NetworkObserver observer);

private:
    std::unique_ptr<Network> net_;
    std::string model_;  // embedded model's name, empty for other networks
};

// Builds a network input the way the face networks expect it: bilinear resize to width x height,
// red and blue swapped when `swap_rb`, then (v - mean[c]) * norm[c] per channel, as a
// 1 x C x height x width float blob (C = 3 for a BGR picture, 1 for a gray one; a gray picture uses
// mean[0] and norm[0]). Throws cv::Exception for other channel counts or an empty picture.
cv::Mat make_input_blob(const cv::Mat& image, int width, int height, bool swap_rb, const float mean[3],
                        const float norm[3]);

}  // namespace zev
