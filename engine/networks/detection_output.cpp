/*
 * Turns the detector's raw candidate rows into final detections. For each class from 1 up, it
 * keeps the rows that are finite, carry that label and beat the confidence. These are sorted by
 * score, cut to nms_top_k and thinned by greedy IoU suppression. The survivors of all classes are
 * sorted again and cut to keep_top_k.
 */
#include "networks/detection_output.h"

#include <algorithm>
#include <cmath>

namespace zev {
namespace {

float area(const DetectionRow& r) { return (r.x2 - r.x1) * (r.y2 - r.y1); }

float intersection(const DetectionRow& a, const DetectionRow& b) {
    // Boxes that do not overlap give 0, and boxes that only touch give a zero width or height, so
    // 0 as well.
    if (a.x1 > b.x2 || a.x2 < b.x1 || a.y1 > b.y2 || a.y2 < b.y1) return 0.f;
    const float w = std::min(a.x2, b.x2) - std::max(a.x1, b.x1);
    const float h = std::min(a.y2, b.y2) - std::max(a.y1, b.y1);
    return w * h;
}

bool by_score(const DetectionRow& a, const DetectionRow& b) { return a.score > b.score; }

// Greedy suppression over rows sorted by score, best first.
std::vector<DetectionRow> suppress(const std::vector<DetectionRow>& sorted, float threshold) {
    std::vector<DetectionRow> kept;
    for (const DetectionRow& r : sorted) {
        bool keep = true;
        for (const DetectionRow& k : kept) {
            const float inter = intersection(r, k);
            const float uni = area(r) + area(k) - inter;
            // The uni > 0 test keeps degenerate boxes from dividing by zero. Example: x 0..1 and
            // 0.5..1.5, both with y 0..1, give 0.5 / 1.5 = 0.33, above the default 0.15, so the
            // lower-scored box is dropped.
            if (uni > 0.f && inter / uni > threshold) {
                keep = false;
                break;
            }
        }
        if (keep) kept.push_back(r);
    }
    return kept;
}

}  // namespace

std::vector<DetectionRow> detection_output(const cv::Mat& candidates, const DetectionOutputParams& params) {
    std::vector<DetectionRow> all;
    const size_t total = candidates.total() * static_cast<size_t>(candidates.channels());
    if (candidates.empty() || candidates.depth() != CV_32F || total % 6 != 0) return all;
    // A non-continuous matrix is cloned so the pointer walk below reads the rows back to back.
    cv::Mat flat = candidates.isContinuous() ? candidates : candidates.clone();
    const float* v = flat.ptr<float>();
    const size_t rows = total / 6;

    for (int cls = 1; cls < params.num_classes; ++cls) {
        std::vector<DetectionRow> cand;
        for (size_t i = 0; i < rows; ++i) {
            const float* r = v + i * 6;
            if (!std::all_of(r, r + 6, [](float x) { return std::isfinite(x); })) continue;
            // The label is truncated, so 1.9 counts as class 1.
            if (static_cast<int>(r[0]) != cls || !(r[1] > params.confidence)) continue;
            cand.push_back({r[0], r[1], r[2], r[3], r[4], r[5]});
        }
        std::stable_sort(cand.begin(), cand.end(), by_score);
        if (static_cast<int>(cand.size()) > params.nms_top_k) cand.resize(static_cast<size_t>(params.nms_top_k));
        const std::vector<DetectionRow> kept = suppress(cand, params.nms_threshold);
        all.insert(all.end(), kept.begin(), kept.end());
    }
    std::stable_sort(all.begin(), all.end(), by_score);
    if (static_cast<int>(all.size()) > params.keep_top_k) all.resize(static_cast<size_t>(params.keep_top_k));
    return all;
}

}  // namespace zev
