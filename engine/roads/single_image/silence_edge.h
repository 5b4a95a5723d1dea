// The single-image liveness check: one JPEG and the face rectangle inside it, judged by the
// anti-spoofing network on a generous square crop around the face.
#pragma once

#include <opencv2/core.hpp>

#include "core/net_slot.h"
#include "zevoran_facedet_interface.h"

namespace zev {

// Side of the anti-spoofing network's square input, in pixels.
constexpr int kSilentNetInputSide = 80;
// How much larger than the face the judged box is.
constexpr float kSilentBoxScale = 2.7f;

// Behind ZEVORAN_Silence_Edge, with its lines and result: `network` is the handle's liveness network,
// null when the caller passed no handle.
int check_single_image(NetSlot* network, Image* image);

}  // namespace zev

// The square box around a face that the check judges, in pixels of a width x height image.
// `rect` holds x, y, width, height. The box is squared on the face's larger side, scaled by at most
// `scale` (less when the image is too small for that) and shifted back inside the image; when it is
// as wide or as high as the image it may start one pixel before the first column or row.
cv::Rect get_mv_box(int width, int height, const float* rect, float scale);
