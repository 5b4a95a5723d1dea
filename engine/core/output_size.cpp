#include "core/output_size.h"

#include <algorithm>
#include <cmath>

namespace zev {

cv::Size output_size(cv::Size picture, int width) {
    if (picture.width < 1 || picture.height < 1) return {};
    const double cols = picture.width;
    const double rows = picture.height;
    const double bound = kMaxOutputSide;
    double w = width >= 1 ? std::min<double>(width, bound) : cols;
    if (w > bound || std::trunc(rows * w / cols) > bound) {
        // The width at which the longer side just fits (one column at least, for a sliver).
        w = std::max(1.0, std::min(bound, std::trunc(cols * bound / rows)));
    }
    const double h = std::clamp(std::trunc(rows * w / cols), 1.0, bound);
    return {static_cast<int>(w), static_cast<int>(h)};
}

}  // namespace zev
