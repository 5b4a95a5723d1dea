/*
 * Loads ONNX networks into slots and runs them, adding each inference's time to one process-wide
 * nanosecond counter and handing the first output to an optional process-wide observer.
 * load_embedded finds the model's bytes in the embedded table and passes them to load_onnx, which
 * clears the slot first, so a failed load leaves the slot empty. install puts a test network in
 * and drops the model name, so the observer only sees embedded models. make_input_blob builds the
 * float input the networks take.
 */
#include "core/net_slot.h"

#include <atomic>
#include <chrono>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "core/model_registry.h"

namespace zev {
namespace {

// Summed by every slot's runs; being atomic, concurrent runs add without losing an update.
std::atomic<long long> g_network_ns{0};
std::atomic<NetworkObserver> g_observer{nullptr};

class OnnxNetwork : public Network {
public:
    explicit OnnxNetwork(cv::dnn::Net net) : net_(std::move(net)) {}

    std::vector<cv::Mat> forward(const cv::Mat& input, const std::vector<std::string>& names) override {
        net_.setInput(input);
        std::vector<cv::Mat> outs;
        net_.forward(outs, names);
        // forward() hands out views of the network's own buffers; keep copies.
        for (cv::Mat& m : outs) m = m.clone();
        return outs;
    }

private:
    cv::dnn::Net net_;
};

}  // namespace

NetSlot::NetSlot() = default;
NetSlot::~NetSlot() = default;

bool NetSlot::load_embedded(const std::string& name) {
    const EmbeddedModel* model = find_embedded_model(name);
    if (model == nullptr) {
        clear();
        return false;
    }
    if (!load_onnx(model->data, model->size)) return false;
    // Set only after a successful load; load_onnx has already cleared the previous name.
    model_ = name;
    return true;
}

bool NetSlot::load_onnx(const unsigned char* data, std::size_t size) {
    clear();
    if (data == nullptr || size == 0) return false;
    try {
        cv::dnn::Net net = cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(data), size);
        if (net.empty()) return false;
        net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        net_ = std::make_unique<OnnxNetwork>(std::move(net));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void NetSlot::install(std::unique_ptr<Network> net) {
    net_ = std::move(net);
    model_.clear();
}

void NetSlot::clear() {
    net_.reset();
    model_.clear();
}

bool NetSlot::run(const cv::Mat& input, const std::vector<std::string>& names,
                  std::vector<cv::Mat>& outputs) noexcept {
    outputs.clear();
    if (!net_) return false;
    const auto start = std::chrono::steady_clock::now();
    // The guard adds the elapsed time in its destructor, so the time is counted on every exit from
    // here on, including the failure returns and a caught exception.
    struct AddTime {
        std::chrono::steady_clock::time_point start;
        ~AddTime() {
            g_network_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now() - start).count();
        }
    } add_time{start};
    try {
        outputs = net_->forward(input, names);
        // A network that answers with a different number of outputs fails the run, so callers can
        // index outputs by the position of their names.
        if (outputs.size() != names.size()) {
            outputs.clear();
            return false;
        }
        const NetworkObserver observer = g_observer.load();
        if (observer != nullptr && !model_.empty() && !outputs.empty()) observer(model_, outputs[0]);
        return true;
    } catch (...) {
        outputs.clear();
        return false;
    }
}

double NetSlot::network_time_ms() { return static_cast<double>(g_network_ns.load()) / 1e6; }

void NetSlot::reset_network_time() { g_network_ns = 0; }

void NetSlot::set_observer(NetworkObserver observer) { g_observer = observer; }

cv::Mat make_input_blob(const cv::Mat& image, int width, int height, bool swap_rb, const float mean[3],
                        const float norm[3]) {
    CV_Assert(!image.empty() && image.depth() == CV_8U && (image.channels() == 3 || image.channels() == 1));
    cv::Mat resized;
    // Equal sizes skip the resize and read the caller's pixels directly.
    if (image.cols == width && image.rows == height) {
        resized = image;
    } else {
        cv::resize(image, resized, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    }
    const int channels = image.channels();
    const int dims[4] = {1, channels, height, width};
    cv::Mat blob(4, dims, CV_32F);
    std::vector<cv::Mat> planes;
    cv::split(resized, planes);
    for (int c = 0; c < channels; ++c) {
        // Channel c of the blob comes from plane c, or from the opposite end when red and blue swap.
        const int src = (swap_rb && channels == 3) ? 2 - c : c;
        // dst wraps channel c's plane inside the blob, so convertTo writes straight into it.
        cv::Mat dst(height, width, CV_32F, blob.ptr<float>(0, c));
        // convertTo computes v * norm + (-mean * norm), that is (v - mean) * norm; with blob
        // channel 0 of kImageNetMean and kImageNetNorm, v = 255 gives (255 - 123.675) * 0.01712475
        // ≈ 2.249.
        planes[static_cast<size_t>(src)].convertTo(dst, CV_32F, norm[c], -mean[c] * norm[c]);
    }
    return blob;
}

}  // namespace zev
