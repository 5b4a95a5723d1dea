// Scripted 82-point landmark layouts for tests of the pose and the action detectors: a frontal face
// whose pose reads close to zero, and the same face with the nose tip (point 32) moved to set yaw and
// pitch.
#pragma once

#include <vector>

namespace zev::layout {

constexpr int kPoints = 82;
// Vertical extent of the pose points (eye corners at y 200, mouth corners at y 400).
constexpr float kPoseExtent = 200.0f;

// 164 shorts: x, y of each of the 82 points.
std::vector<short> frontal_face();

// The frontal face with point 32 moved so that the pose reads about `yaw` and `pitch` (within about
// 0.5, the pixel grid), as long as the face scale was measured on one of these layouts.
std::vector<short> face_with_pose(float yaw, float pitch);

// Every coordinate multiplied by `factor` (rounded).
std::vector<short> scaled(const std::vector<short>& face, float factor);

}  // namespace zev::layout
