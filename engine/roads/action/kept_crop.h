// The face picture the action road keeps: a crop around the face, enlarged on every side by 0.4 times
// the face's shorter side and shrunk to at most 500 pixels on its longer side, with the face
// rectangle and the landmarks carried over into the crop's pixels.
#pragma once

#include <opencv2/core.hpp>

#include "core/frame_view.h"
#include "core/image_elem.h"
#include "core/log_identity.h"
#include "zevoran_facedet_interface.h"

namespace zev {

constexpr int kKeptLongSide = 500;

// The crop rectangle around `face` in a frame of `frame_size`. The far edges stop at the frame's
// last column and row minus one (a crop never holds the frame's last column or row); each corner is
// rounded to the nearest integer, halves to even.
cv::Rect kept_crop_rect(const cv::Size& frame_size, const cv::Rect& face);

// The kept element for `crop_rect` of `frame`: a copy shrunk to kKeptLongSide, the face
// rectangle and the 82 points of info.land_mark (full-frame pixels) mapped into it, type 1, no name,
// score 0. Throws cv::Exception when the rectangle does not lie inside the frame.
ImageElem make_kept_crop(const FrameView& frame, const cv::Rect& crop_rect, const cv::Rect& face, const Info& info);

// Offers a crop rated `score` (a sharpness class, -1 when not rated) to a one-element queue: an empty
// queue takes any rated crop; a kept crop gives way to one rated at least as high. True when kept.
// `last_score_line` logs the kept crop's score (truncated) when there is one.
bool offer_kept(ImageQueue& queue, ImageElem elem, int score, const zev::LogIdentity& signature, const char* last_score_line);

}  // namespace zev
