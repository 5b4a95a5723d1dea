// Reading the small classification outputs of the face networks the way the detectors expect them.
#pragma once

#include <opencv2/core.hpp>

namespace zev {

// ImageNet normalisation of the 64 x 64 RGB face-part networks, per R, G, B channel:
// (v - mean) * norm with norm = 1 / (255 * standard deviation).
constexpr float kImageNetMean[3] = {123.675f, 116.28f, 103.53f};
constexpr float kImageNetNorm[3] = {0.01712475f, 0.017507f, 0.0174291953f};

// An output's layout as the detectors log and test it: the batch dimension dropped, then up to three
// dimensions read as channels, height and width (missing ones are 1). `dims` counts the dimensions
// left after the batch (1 for a plain vector of scores).
struct BlobShape {
    int dims = 0;
    int c = 0;
    int h = 0;
    int w = 0;
    int total() const { return c * h * w; }
};

BlobShape blob_shape(const cv::Mat& output);

// The first two float values of an output that holds exactly two; false otherwise.
bool two_values(const cv::Mat& output, float* v0, float* v1);

// Class-0 probability of two raw class scores (a two-way softmax) in single precision. Written as
// 1 / (1 + e^(o1 - o0)) so that large scores give 0 or 1 instead of inf / inf.
float class0_probability(float o0, float o1);

}  // namespace zev
