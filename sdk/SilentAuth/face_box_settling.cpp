/*
 * Compares each judged frame's face box with the one before it, under a lock, and keeps only the
 * latest box.
 */
#include "SilentAuth/face_box_settling.h"

#include <cstdlib>

namespace zev::sdk {

namespace {

bool close_to(int now, int before) {
    // With before 200, a width of 215 differs by 15, within 0.1 × 200 = 20; a width of 225 does
    // not.
    return std::abs(static_cast<double>(now) - before) <= FaceBoxSettling::kTolerance * before;
}

}  // namespace

bool FaceBoxSettling::settled(int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool first = last_width_ <= 0 || last_height_ <= 0;
    const bool steady = first || (close_to(width, last_width_) && close_to(height, last_height_));
    // A box with a zero side is stored as no box, so the next box counts as the first.
    last_width_ = width > 0 && height > 0 ? width : 0;
    last_height_ = width > 0 && height > 0 ? height : 0;
    return steady;
}

void FaceBoxSettling::restart() {
    std::lock_guard<std::mutex> lock(mutex_);
    last_width_ = 0;
    last_height_ = 0;
}

}  // namespace zev::sdk
