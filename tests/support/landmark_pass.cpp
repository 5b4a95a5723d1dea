/*
 * Reproduces the tracker's landmark crops. from_box derives a square from a detector box, and
 * tracked reuses the square saved by the last pass. Both go through run, which pads the crop with
 * black, runs the extractor and shifts the points into the frame. run also saves the next square.
 */
#include "landmark_pass.h"

#include <algorithm>
#include <cmath>

#include "networks/ncnn_feature_extractor.h"

namespace zev::testdata {

float LandmarkPass::from_box(const cv::Mat& frame, const cv::Rect& box) {
    const double m = std::max(box.width, box.height);
    // A 100 x 80 box at (10, 20) gives m 100, side 116, left 4 and top 10.
    const int side = static_cast<int>(m * 1.1618553936902316);
    const int left = static_cast<int>(box.x + 0.5 * box.width + 0.029 * m - 0.5809276968451158 * m);
    const int top = static_cast<int>(box.y + 0.5 * box.height + 0.081 * m - 0.5809276968451158 * m);
    // clamped to the frame, inclusive last pixel
    const int x0 = std::clamp(left, 0, frame.cols - 1), y0 = std::clamp(top, 0, frame.rows - 1);
    const int x1 = std::clamp(left + side - 1, 0, frame.cols - 1), y1 = std::clamp(top + side - 1, 0, frame.rows - 1);
    return run(frame, cv::Rect(x0, y0, x1 - x0, y1 - y0));
}

float LandmarkPass::tracked(const cv::Mat& frame) { return run(frame, last_rect_); }

float LandmarkPass::run(const cv::Mat& frame, const cv::Rect& r) {
    cv::Mat crop = cv::Mat::zeros(r.height, r.width, CV_8UC3);
    const cv::Rect inner = r & cv::Rect(0, 0, frame.cols, frame.rows);
    // Only the part inside the frame is copied; the rest of the crop stays black.
    if (inner.area() > 0) frame(inner).copyTo(crop(inner - r.tl()));
    std::vector<float> v;
    const float p = extractor_.ExtractFeature(crop, v);
    points_.clear();
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
        // Outputs alternate x and y in crop pixels; the crop origin moves them into the frame.
        points_.emplace_back(std::trunc(v[i]) + static_cast<float>(r.x), std::trunc(v[i + 1]) + static_cast<float>(r.y));
    }
    // With no points, last_rect_ and border_side_ keep the earlier pass's values.
    if (points_.empty()) return p;
    float minx = static_cast<float>(frame.cols), miny = static_cast<float>(frame.rows), maxx = 0, maxy = 0;
    for (const cv::Point2f& q : points_) {
        minx = std::min(minx, q.x);
        miny = std::min(miny, q.y);
        maxx = std::max(maxx, q.x);
        maxy = std::max(maxy, q.y);
    }
    const float cx = (maxx + minx) * 0.5f, cy = (maxy + miny) * 0.5f;
    const float s = std::max(maxx - minx + 1, maxy - miny + 1);
    border_side_ = static_cast<int>(s);
    const double side = 1.1 * s;
    // 1.1 times the larger extent, centred on the points' bounding box.
    last_rect_ = cv::Rect(static_cast<int>(cx - 0.5 * side), static_cast<int>(cy - 0.5 * side),
                          static_cast<int>(side), static_cast<int>(side));
    return p;
}

}  // namespace zev::testdata
