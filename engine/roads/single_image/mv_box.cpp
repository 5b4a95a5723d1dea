#include <algorithm>
#include <cmath>
#include <limits>

#include "roads/single_image/silence_edge.h"

namespace {

// Truncation toward zero into an int. Degenerate face boxes (a side of a pixel or less at the image
// border) make the arithmetic produce infinities or NaN; those come back as 0 so the caller sees an
// empty box instead of undefined behaviour.
int trunc_to_int(float v) {
    if (!std::isfinite(v)) return 0;
    const float t = std::trunc(v);
    if (t <= static_cast<float>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (t >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(t);
}

}  // namespace

cv::Rect get_mv_box(int width, int height, const float* rect, float scale) {
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    const float x = rect[0], y = rect[1], w = rect[2], h = rect[3];

    // Square on the larger side; along the other axis the box starts at the clamped near edge and
    // may be cut short by the far border, so it stays anchored at the near edge.
    float box_w, box_h, cx, cy;
    if (w >= h) {
        const float mid = y + h / 2;
        const float top = std::max(mid - w / 2, 0.0f);
        const float new_h = std::min(std::trunc(2 * (mid - top)), std::trunc(2 * (H - mid) - 2));
        box_w = w;
        box_h = new_h;
        cx = x + w / 2;
        cy = top + new_h / 2;
    } else {
        const float mid = x + w / 2;
        const float left = std::max(mid - h / 2, 0.0f);
        const float new_w = std::min(std::trunc(2 * (mid - left)), std::trunc(2 * (W - mid) - 2));
        box_w = new_w;
        box_h = h;
        cx = left + new_w / 2;
        cy = y + h / 2;
    }

    const float k = std::min(std::min(W / box_w, H / box_h), scale);
    const float sw = k * box_w;
    const float sh = k * box_h;
    float left = cx - sw / 2, right = cx + sw / 2;
    float top = cy - sh / 2, bottom = cy + sh / 2;

    if (left < 0) {
        left = 0;
        right = sw;
    }
    if (top < 0) {
        top = 0;
        bottom = sh;
    }
    if (right > W - 1) {
        left = left - (right - (W - 1));
        right = W - 1;
    }
    if (bottom > H - 1) {
        top = top - (bottom - (H - 1));
        bottom = H - 1;
    }
    return cv::Rect(trunc_to_int(left), trunc_to_int(top), trunc_to_int(right - left), trunc_to_int(bottom - top));
}
