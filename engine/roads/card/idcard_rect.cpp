#include "roads/card/idcard_rect.h"

#include <cmath>

#include "core/tool.h"

namespace zev {
namespace {

// Edges far outside any frame are held at this distance (a frame's side is below 6e8 pixels, as its
// byte count fits an int), so sums such as x + width and the widened sizes stay inside int and
// the card still covers the whole region when its edges lie beyond it.
constexpr float kEdgeLimit = 4.0e8f;

float clamp_edge(float v) {
    if (!(v > -kEdgeLimit)) return -kEdgeLimit;  // also NaN, which finite outputs cannot produce
    if (!(v < kEdgeLimit)) return kEdgeLimit;
    return v;
}

int trunc_to_int(float v) { return static_cast<int>(std::trunc(v)); }

}  // namespace

bool card_shaped(const float o[kIdcardOutputs], const cv::Size& region) {
    const float w = static_cast<float>(region.width);
    const float h = static_cast<float>(region.height);
    const float left = w / 2.0f * (o[15] + o[17]);
    const float right = w / 2.0f * (o[7] + o[9]);
    const float top = h / 2.0f * (o[4] + o[6]);
    const float bottom = h / 2.0f * (o[12] + o[14]);
    const float card_w = right - left;
    const float card_h = bottom - top;
    // Written so that NaN fails every comparison and so the check.
    if (!(card_w > 0 && card_h > 0)) return false;
    const float aspect = card_w >= card_h ? card_w / card_h : card_h / card_w;
    if (!(aspect >= kCardAspectMin && aspect <= kCardAspectMax)) return false;
    const float mx = kCardBorder * w;
    const float my = kCardBorder * h;
    return left >= mx && top >= my && right <= w - mx && bottom <= h - my;
}

CardRects card_rects_from_points(const float o[kIdcardOutputs], const cv::Rect& region) {
    const float half_w = static_cast<float>(region.width) / 2.0f;
    const float half_h = static_cast<float>(region.height) / 2.0f;
    const float fx = static_cast<float>(region.x);
    const float fy = static_cast<float>(region.y);
    // Points 0, 1: top edge (y); 2, 3: right edge (x); 4, 5: bottom edge (y); 6, 7: left edge (x).
    const float left = clamp_edge(half_w * (o[15] + o[17]));
    const float top = clamp_edge(half_h * (o[4] + o[6]));
    const float right = clamp_edge(half_w * (o[7] + o[9]));
    const float bottom = clamp_edge(half_h * (o[12] + o[14]));

    CardRects r;
    r.big = cv::Rect(trunc_to_int(left + fx), trunc_to_int(top + fy), trunc_to_int(right - left),
                     trunc_to_int(bottom - top));
    r.widened = cv::Rect(r.big.x - kIdcardMargin, r.big.y - kIdcardMargin, r.big.width + 2 * kIdcardMargin,
                         r.big.height + 2 * kIdcardMargin);
    r.card = get_intersect_rect(r.widened, region);
    return r;
}

}  // namespace zev
