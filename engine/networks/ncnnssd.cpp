#include "networks/ncnnssd.h"

#include <algorithm>
#include <exception>

#include "core/engine_log.h"
#include "networks/detection_output.h"

// The module this file's log lines name.
using zev::log_module::kDetector;

namespace {

// The detection-output step of the detector network: two classes, confidence 0.45,
// suppression at 0.15 overlap over the best 100, at most 5 faces.
zev::DetectionOutputParams detector_output_params() {
    zev::DetectionOutputParams p;
    p.num_classes = 2;
    p.confidence = 0.45f;
    p.nms_threshold = 0.15f;
    p.nms_top_k = 100;
    p.keep_top_k = 5;
    return p;
}

}  // namespace

ncnnssd::ncnnssd() : mean_vals_{127.5f, 127.5f, 127.5f}, norm_vals_{1.0f, 1.0f, 1.0f} {}

ncnnssd::~ncnnssd() = default;

bool ncnnssd::init() {
    net_ = std::make_unique<zev::NetSlot>();
    if (!net_->load_embedded("face_detect")) return false;
    ZLOG(kDetector, "load_model detect ok");
    return true;
}

bool ncnnssd::detect(unsigned char* data, int height, int width, std::vector<ssdFaceRect>& faces, int input_height,
                     int input_width, float /*threshold*/) {
    if (!net_ || !net_->loaded()) return false;
    if (data == nullptr || height <= 0 || width <= 0 || input_height <= 0 || input_width <= 0) return false;

    std::vector<cv::Mat> out;
    try {
        const cv::Mat frame(height, width, CV_8UC3, data);
        // BGR frame -> R, G, B planes, v - 127.5
        const cv::Mat blob = zev::make_input_blob(frame, input_width, input_height, true, mean_vals_, norm_vals_);
        ZLOG(kDetector, "ncnnssd detect 1");
        if (!net_->run(blob, {"109"}, out)) return false;
        ZLOG(kDetector, "ncnnssd detect 2");
    } catch (const std::exception&) {
        return false;
    }
    const std::vector<zev::DetectionRow> rows = zev::detection_output(out[0], detector_output_params());

    faces.clear();
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    for (const zev::DetectionRow& r : rows) {
        const float x1 = r.x1 * W;
        const float y1 = r.y1 * H;
        const float x2 = r.x2 * W;
        const float y2 = r.y2 * H;
        const float cx = (x1 + x2) * 0.5f;
        const float cy = (y1 + y2) * 0.5f;
        const float s = std::max(x2 - x1, y2 - y1) * 0.5f;
        const double d = s * 0.9;
        // Each edge in double, rounded to float, truncated toward zero; boxes far outside the frame
        // are clamped first so that the conversion to int stays defined.
        auto edge = [](double v, float hi) {
            const float f = static_cast<float>(v);
            return static_cast<int>(std::min(std::max(f, -1.0f), hi + 1.0f));
        };
        int left = edge(cx - d, W);
        int top = edge(cy - d, H);
        int right = edge(cx + d, W);
        int bottom = edge(cy + d, H);
        left = std::min(std::max(left, 0), width);
        right = std::min(std::max(right, 0), width);
        top = std::min(std::max(top, 0), height);
        bottom = std::min(std::max(bottom, 0), height);
        faces.push_back({left, top, right - left, bottom - top, r.score});
    }
    return true;
}
