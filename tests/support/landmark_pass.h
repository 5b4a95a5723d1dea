// The face tracker's use of the landmark network, reproduced for the network tests: the crop cut
// around a detector square (1.16 x its side, shifted down) or around the previous points
// (1.1 x their extent), black outside the frame, and the points moved back into the frame.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

class CNCNNFeatureExtractor2;

namespace zev::testdata {

class LandmarkPass {
public:
    explicit LandmarkPass(CNCNNFeatureExtractor2& extractor) : extractor_(extractor) {}

    // One pass on the crop around a detector square (x, y, width, height).
    float from_box(const cv::Mat& frame, const cv::Rect& box);
    // One pass on the square around the previous pass's points.
    float tracked(const cv::Mat& frame);

    const std::vector<cv::Point2f>& points() const { return points_; }
    // Side of the square around the points (the face size a tracked frame reports).
    int border_side() const { return border_side_; }

private:
    float run(const cv::Mat& frame, const cv::Rect& square);

    CNCNNFeatureExtractor2& extractor_;
    std::vector<cv::Point2f> points_;
    cv::Rect last_rect_;
    int border_side_ = 0;
};

}  // namespace zev::testdata
