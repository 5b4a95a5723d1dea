// Eye and mouth presence: is the part visible, neither covered nor cut off by the image border?
// Each part is boxed from its landmark points, cut out and rated by a small two-class network.
#include <algorithm>
#include <vector>

#include "core/engine_log.h"
#include "core/net_output.h"
#include "roads/action/whole_face_gate.h"

namespace {

constexpr int kPointsNeeded = 61;  // the mouth reaches point 60
constexpr int kPresent = 1;
constexpr int kMissing = 2;
constexpr int kUndecided = 0;

struct Bounds {
    int minx, maxx, miny, maxy;
};

// Bounds of points first..last, each coordinate truncated toward zero.
Bounds int_bounds(const std::vector<cv::Point2f>& points, int first, int last) {
    Bounds b{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    for (int i = first; i <= last; ++i) {
        const int x = static_cast<int>(points[static_cast<size_t>(i)].x);
        const int y = static_cast<int>(points[static_cast<size_t>(i)].y);
        b.minx = std::min(b.minx, x);
        b.maxx = std::max(b.maxx, x);
        b.miny = std::min(b.miny, y);
        b.maxy = std::max(b.maxy, y);
    }
    return b;
}

struct Edges {
    int left, top, right, bottom;
};

Edges clamp_edges(Edges e, const cv::Mat& image) {
    e.left = std::max(e.left, 0);
    e.top = std::max(e.top, 0);
    e.right = std::min(e.right, image.cols - 1);
    e.bottom = std::min(e.bottom, image.rows - 1);
    return e;
}

cv::Rect box_of(const Edges& e) {
    const int x = std::min(e.left, e.right);
    const int y = std::min(e.top, e.bottom);
    return cv::Rect(x, y, std::max(e.left, e.right) - x, std::max(e.top, e.bottom) - y);
}

// A box touching the left or top edge is never rated; nor is one below the part's minimum side.
bool usable(const cv::Rect& box, const cv::Mat& image, int min_side) {
    return box.x >= 1 && box.y >= 1 && box.x + box.width < image.cols && box.y + box.height < image.rows &&
           box.width >= min_side && box.height >= min_side;
}

// Runs a presence network on the box; true with the class-0 probability when it gave two values.
// `what` prefixes the log lines ("MouthExist", "EyeExist left").
bool rate_part(zev::NetSlot& net, const cv::Mat& image, const cv::Rect& box,
               const zev::LogIdentity& signature, const char* what, float* probability) {
    const cv::Mat crop = image(box).clone();
    const cv::Mat input = zev::make_input_blob(crop, 64, 64, true, zev::kImageNetMean, zev::kImageNetNorm);
    ZLOG_AS(signature, "%s detection", what);
    std::vector<cv::Mat> outputs;
    const bool ran = net.run(input, {"63"}, outputs);
    const cv::Mat output = ran ? outputs[0] : cv::Mat();
    const zev::BlobShape shape = zev::blob_shape(output);
    ZLOG_AS(signature, "%s result: %d, %d, %d\n", what, shape.c, shape.h, shape.w);
    float o0 = 0;
    float o1 = 0;
    if (!zev::two_values(output, &o0, &o1)) return false;
    *probability = zev::class0_probability(o0, o1);
    ZLOG_AS(signature, "%s score: %f\n", what, *probability);
    return true;
}

int mouth_verdict(float p) {
    const double wide = p;
    if (wide > 0.7) return kPresent;
    if (wide < 0.2) return kMissing;
    return kUndecided;
}

int eye_verdict(float p) {
    if (p > 0.5f) return kPresent;
    if (static_cast<double>(p) <= 0.4) return kMissing;
    return kUndecided;
}

}  // namespace

namespace zev {

int WholeFaceGate::isMouthExist(std::vector<cv::Point2f>& points, cv::Mat& image, Info* info) {
    const zev::LogIdentity& sig = zev::log_identity::kIsMouthExist;
    ZLOG_AS(sig, "MouthExist img %d", image.cols);
    ZLOG_AS(sig, "MouthExist img %d", image.rows);
    if (points.size() < kPointsNeeded) return kUndecided;

    const Bounds b = int_bounds(points, 43, 60);
    // The margin is half the mouth's width, on every side.
    const double m = 0.5 * (b.maxx - b.minx);
    Edges e{static_cast<int>(b.minx - m), static_cast<int>(b.miny - m), static_cast<int>(b.maxx + m),
            static_cast<int>(b.maxy + m)};
    e = clamp_edges(e, image);
    ZLOG_AS(sig, "MouthExist rect %d", e.left);
    ZLOG_AS(sig, "MouthExist rect %d", e.top);
    ZLOG_AS(sig, "MouthExist rect %d", e.right);
    ZLOG_AS(sig, "MouthExist rect %d", e.bottom);
    const cv::Rect box = box_of(e);
    if (!usable(box, image, 10)) return kUndecided;

    float p = 0;
    if (!rate_part(m_mouthNet, image, box, sig, "MouthExist", &p)) return kUndecided;
    if (info != nullptr) info->debug[0] = p;
    return mouth_verdict(p);
}

int WholeFaceGate::isEyeExist(std::vector<cv::Point2f>& points, cv::Mat& image, Info* info) {
    const zev::LogIdentity& sig = zev::log_identity::kIsEyeExist;
    int verdicts[2] = {kUndecided, kUndecided};
    if (points.size() >= kPointsNeeded) {
        // The left eye first, then the right one, always both.
        const struct {
            int first;
            const char* name;
        } sides[2] = {{16, "left"}, {24, "right"}};
        for (int s = 0; s < 2; ++s) {
            const Bounds b = int_bounds(points, sides[s].first, sides[s].first + 7);
            // The margin is the eye's whole width, on every side.
            const int m = b.maxx - b.minx;
            const Edges e = clamp_edges(Edges{b.minx - m, b.miny - m, b.maxx + m, b.maxy + m}, image);
            for (int edge : {e.left, e.top, e.right, e.bottom})
                ZLOG_AS(sig, "EyeExist %s rect %d", sides[s].name, edge);
            const cv::Rect box = box_of(e);
            if (!usable(box, image, 20)) continue;
            const std::string what = std::string("EyeExist ") + sides[s].name;
            float p = 0;
            if (!rate_part(m_eyeNet, image, box, sig, what.c_str(), &p)) continue;
            if (info != nullptr) info->debug[1 + s] = p;
            verdicts[s] = eye_verdict(p);
        }
    }
    int result = kUndecided;
    if (verdicts[0] == kPresent && verdicts[1] == kPresent) {
        result = kPresent;
    } else if (verdicts[0] == kMissing || verdicts[1] == kMissing) {
        result = kMissing;
    }
    ZLOG_AS(sig, "EyeExist all score: %d", result);
    return result;
}

}  // namespace zev
