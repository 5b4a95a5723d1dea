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

// The card-shape check a side must pass before it counts: the network's card rectangle (in region
// pixels) must look like an ID-1 card, landscape or standing on its short side, and must keep off
// the region's border. A region over part of a card, or a face filling the region, gives a
// rectangle that is too long or too square, or one that runs along or past the border.
// Longer side / shorter side; ID-1 is 85.6 / 54 = 1.586. Below 1.40 the card would be turned more
// than about 28 degrees away from the camera, which the network's rectangles of real cards held to a
// guide never show; faces filling the region give rectangles of 1.0-1.35.
constexpr float kCardAspectMin = 1.40f;
constexpr float kCardAspectMax = 2.00f;
constexpr float kCardBorder = 0.01f;  // nearest allowed distance to the border, as a fraction of the region

// Whether the card the network's points give in a region of `region` size passes the check.
bool card_shaped(const float o[kIdcardOutputs], const cv::Size& region);

// `o` holds the network's 19 outputs; `region` is the frame region the network saw (its size scales
// the fractions, its corner moves them into frame pixels). Single-precision arithmetic, each value
// truncated toward zero; edges far outside any frame are held at a bound instead of overflowing.
CardRects card_rects_from_points(const float o[kIdcardOutputs], const cv::Rect& region);

}  // namespace zev
