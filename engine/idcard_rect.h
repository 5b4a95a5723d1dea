// Card rectangle of the identity-card road: from the network's edge points to the rectangle that is
// reported and cropped.
#pragma once

#include <opencv2/core.hpp>

namespace zev {

constexpr int kIdcardOutputs = 19;  // three class probabilities, then eight (x, y) points
constexpr int kIdcardMargin = 30;   // pixels added on every side of the card before cropping

struct CardRects {
    cv::Rect big;      // the card from its edge points, in frame pixels
    cv::Rect widened;  // `big` with the margin on every side
    cv::Rect card;     // `widened` clipped to the frame region (all zero when they do not meet)
};

// `o` holds the network's 19 outputs; `region` is the frame region the network saw (its size scales
// the fractions, its corner moves them into frame pixels). Single-precision arithmetic, each value
// truncated toward zero; edges far outside any frame are held at a bound instead of overflowing.
CardRects card_rects_from_points(const float o[kIdcardOutputs], const cv::Rect& region);

}  // namespace zev
