/*
 * Runs the landmark network on one face crop. run() checks the crop, builds the 160 x 160 input
 * blob and asks for the probability output, plus the raw point output when points are wanted.
 * ExtractFeature checks that both outputs are finite float blobs, scales the raw coordinates to
 * crop pixels and picks the 82 landmarks through kLandmarkFromRaw in transformPts. FaceLogOdds
 * asks only for the probabilities. Both rate the crop as log odds, and ExtractFeature also keeps
 * its value in last_log_odds_, which it resets at the start of each call.
 */
#include "networks/ncnn_feature_extractor.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "core/engine_log.h"

// The module this file's log lines name.
using zev::log_module::kNetworks;

// Entry i is the raw point k whose values 2k and 2k+1 become landmark i; the largest entry, 96,
// reads values 192 and 193, the last two of the 194. Entries 7 and 15 repeat, so neighbouring
// contour landmarks share one raw point.
const int CNCNNFeatureExtractor2::kLandmarkFromRaw[82] = {
    16, 23, 22, 21, 20, 19, 18, 17,                                      // left brow
    24, 31, 30, 29, 28, 27, 26, 25,                                      // right brow
    32, 39, 38, 37, 36, 35, 34, 33,                                      // left eye
    40, 47, 46, 45, 44, 43, 42, 41,                                      // right eye
    63, 60, 50, 52, 53, 54, 64, 59, 58, 57, 55,                          // nose
    96, 81, 83, 85, 86, 88, 89, 73, 71, 69, 67, 65, 95, 93, 91, 75, 77, 79,  // mouth
    7, 7, 7, 6, 5, 4, 3, 2, 1, 8, 9, 10, 11, 12, 13, 14, 15, 15, 15,     // contour
    48, 49,                                                              // eye centres
};

namespace {

// ncnn's view of an output blob (channels, height, width), for the log lines.
void blob_shape(const cv::Mat& m, int& c, int& h, int& w) {
    // With four or more dimensions the third size from the end is the channel count; two- and
    // three-dimensional mats report one channel.
    if (m.dims <= 2) {
        c = 1;
        h = m.rows;
        w = m.cols;
    } else {
        c = m.dims >= 4 ? m.size[m.dims - 3] : 1;
        h = m.size[m.dims - 2];
        w = m.size[m.dims - 1];
    }
}

bool all_finite(const cv::Mat& m) {
    // Reads the data as floats, so callers check for CV_32F first; a non-continuous mat is cloned
    // so its elements lie in one run.
    const cv::Mat flat = m.isContinuous() ? m : m.clone();
    const float* v = flat.ptr<float>();
    return std::all_of(v, v + flat.total(), [](float x) { return std::isfinite(x); });
}

bool two_classes(const cv::Mat& prob) { return prob.type() == CV_32F && prob.total() >= 2 && all_finite(prob); }

constexpr float kNotRated = -std::numeric_limits<float>::infinity();

// log(p_face / p_not_face) of a two-class softmax; a class that rounded to 0 counts as the smallest
// normal float, so the odds stay finite.
float log_odds(const cv::Mat& prob) {
    const cv::Mat flat = prob.isContinuous() ? prob : prob.clone();
    const float* p = flat.ptr<float>();
    const float smallest = std::numeric_limits<float>::min();
    // Example: p = (0.2, 0.8) gives log 4, about 1.39; p = (0, 1) gives about 87.3, because the 0
    // is raised to about 1.18e-38.
    return std::log(std::max(p[1], smallest)) - std::log(std::max(p[0], smallest));
}

}  // namespace

CNCNNFeatureExtractor2::CNCNNFeatureExtractor2() : last_log_odds_(kNotRated) {}

CNCNNFeatureExtractor2::~CNCNNFeatureExtractor2() = default;

// Each call replaces any slot held before; the load result is not checked, so 0 comes back even
// when nothing loaded.
int CNCNNFeatureExtractor2::Init() {
    net_ = std::make_unique<zev::NetSlot>();
    net_->load_embedded("landmarks_qzn");
    return 0;
}

bool CNCNNFeatureExtractor2::run(const cv::Mat& crop, bool with_points, std::vector<cv::Mat>& out) {
    if (crop.channels() != 3 || crop.depth() != CV_8U || crop.empty()) return false;
    if (!net_) return false;

    static const float kMean[3] = {127.5f, 127.5f, 127.5f};
    static const float kNorm[3] = {1.f / 255.f, 1.f / 255.f, 1.f / 255.f};
    // Any std::exception from building the blob or running the network becomes false, the same
    // answer as an unusable crop.
    try {
        // BGR crop -> R, G, B planes, (v - 127.5) / 255
        const cv::Mat blob = zev::make_input_blob(crop, 160, 160, true, kMean, kNorm);
        if (with_points) return net_->run(blob, {"128", "121"}, out);
        return net_->run(blob, {"128"}, out);
    } catch (const std::exception&) {
        return false;
    }
}

float CNCNNFeatureExtractor2::ExtractFeature(const cv::Mat& crop, std::vector<float>& points) {
    // Cleared first, so every early return leaves no points and -inf in last_log_odds_.
    points.clear();
    last_log_odds_ = kNotRated;
    float result = -1.f;
    std::vector<cv::Mat> out;
    if (!run(crop, true, out)) return result;
    const cv::Mat& prob = out[0];
    const cv::Mat& marks = out[1];
    int c = 0, h = 0, w = 0;
    blob_shape(prob, c, h, w);
    ZLOG(kNetworks, "97point prob: %d, %d, %d\n", c, h, w);
    blob_shape(marks, c, h, w);
    ZLOG(kNetworks, "97point mark: %d, %d, %d\n", c, h, w);
    if (!two_classes(prob) || marks.type() != CV_32F || !all_finite(marks)) return result;

    // Channel by channel, x values (even positions) scale with the crop's width, y with its height.
    std::vector<float> raw;
    raw.reserve(marks.total());
    const cv::Mat flat = marks.isContinuous() ? marks : marks.clone();
    const float* v = flat.ptr<float>();
    const size_t per_channel = static_cast<size_t>(w) * static_cast<size_t>(h);
    for (size_t i = 0; i < flat.total(); ++i) {
        // Parity restarts in each channel of w * h values; with an empty plane the flat index is
        // used. Example: a crop 200 wide and 100 high turns raw 0.5, 0.25 into x 100, y 25.
        const size_t j = per_channel ? i % per_channel : i;
        raw.push_back(v[i] * static_cast<float>(j % 2 == 0 ? crop.cols : crop.rows));
    }
    // Fills points only for exactly 194 raw values; otherwise the probability below is still
    // returned, with no points.
    transformPts(raw, points);

    result = prob.ptr<float>()[1];
    last_log_odds_ = log_odds(prob);
    ZLOG(kNetworks, "97point size\xEF\xBC\x9A%d", static_cast<int>(raw.size()));
    ZLOG(kNetworks, "82point size\xEF\xBC\x9A%d", static_cast<int>(points.size()));
    ZLOG(kNetworks, "97point prob: %f", result);
    return result;
}

float CNCNNFeatureExtractor2::FaceLogOdds(const cv::Mat& crop) {
    std::vector<cv::Mat> out;
    if (!run(crop, false, out) || !two_classes(out[0])) return kNotRated;
    return log_odds(out[0]);
}

void CNCNNFeatureExtractor2::transformPts(std::vector<float>& raw, std::vector<float>& points) {
    if (raw.size() != 194) return;
    for (int k : kLandmarkFromRaw) {
        points.push_back(raw[static_cast<size_t>(2 * k)]);
        points.push_back(raw[static_cast<size_t>(2 * k + 1)]);
    }
}
