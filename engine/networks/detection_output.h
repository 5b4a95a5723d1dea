// The SSD detection-output step that the face detector's network leaves to the engine (OpenCV's
// ONNX importer cannot read NonMaxSuppression): confidence threshold, per-class non-maximum
// suppression over the best candidates, and the overall best kept.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace zev {

struct DetectionRow {
    float label;
    float score;
    float x1, y1, x2, y2;  // fractions of the network input
};

struct DetectionOutputParams {
    int num_classes = 2;          // class 0 is the background
    float confidence = 0.45f;     // kept when score > confidence
    float nms_threshold = 0.15f;  // dropped when IoU with a kept box > threshold
    int nms_top_k = 100;          // best candidates per class that enter the suppression
    int keep_top_k = 5;           // rows kept in all
};

// `candidates` holds rows of six floats (label, score, x1, y1, x2, y2); a matrix whose element count
// is not a multiple of six gives no rows. Rows with a non-finite value are ignored.
std::vector<DetectionRow> detection_output(const cv::Mat& candidates, const DetectionOutputParams& params = {});

}  // namespace zev
