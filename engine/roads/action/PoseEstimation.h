// Head pose from seven landmark points with a fixed linear model: no camera model, no network.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

// Highest landmark index the pose reads (mouth corner 49); a list must hold more points than this.
constexpr int kPoseHighestPoint = 49;

// Writes pitch, yaw and roll (in this order) for the 82-point landmark list `points` and returns true.
// The face scale is measured once, on the first call with `bRatio` false, and kept by the caller in
// `bRatio`, `fFaceW` and `fFaceH`; later calls reuse it whatever the face size does. With
// `use_xy_scale` false the vertical extent of the seven points scales both axes; with true the
// horizontal extent scales x and the vertical extent scales y.
// Returns false and writes nothing (outputs and scale state unchanged) when the list is empty, holds
// too few points, or the scale to be measured is zero (all seven points on one row or column).
bool PoseEstimation2(std::vector<cv::Point>& points, float* pitch, float* yaw, float* roll, bool use_xy_scale,
                     bool& bRatio, float& fFaceW, float& fFaceH);
