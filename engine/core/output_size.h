// The size of a kept picture handed out as JPEG at the width a caller asks for.
#pragma once

#include <opencv2/core.hpp>

#include "core/jpeg_codec.h"
#include "zevoran_facedet_interface.h"

namespace zev {

// Pictures handed out never exceed this on either side: the side limit of the engine's own decoder,
// so every picture the engine hands out can be read back by the single-image check.
constexpr int kMaxOutputSide = ZEVORAN_MAX_IMAGE_SIDE;
static_assert(kMaxOutputSide == kMaxJpegSide, "handed-out pictures must be decodable by the engine");

// The size `picture` is handed out at for the requested `width`: below 1, the picture's own size;
// otherwise that width and the height trunc(rows x width / cols). Either is then shrunk, keeping the
// proportions, until both sides are within kMaxOutputSide, so a huge width gives the largest picture
// within the bound instead of one no JPEG can hold. Both sides are at least 1; an empty picture
// gives an empty size.
cv::Size output_size(cv::Size picture, int width);

}  // namespace zev
