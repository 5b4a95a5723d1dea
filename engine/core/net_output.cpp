#include "core/net_output.h"

#include <cmath>

namespace zev {

BlobShape blob_shape(const cv::Mat& output) {
    BlobShape s;
    if (output.empty()) return s;
    std::vector<int> sizes(output.size.p, output.size.p + output.dims);
    // A leading 1 is the batch; a 1 x n matrix is a plain row of n values.
    if (sizes.size() >= 2 && sizes.front() == 1) sizes.erase(sizes.begin());
    s.dims = static_cast<int>(sizes.size());
    int c = 1;
    int h = 1;
    int w = 1;
    const int n = s.dims;
    if (n >= 1) w = sizes[static_cast<size_t>(n - 1)];
    if (n >= 2) h = sizes[static_cast<size_t>(n - 2)];
    // Anything beyond three dimensions folds into the channels.
    for (int i = 0; i + 2 < n; ++i) c *= sizes[static_cast<size_t>(i)];
    s.c = c;
    s.h = h;
    s.w = w;
    return s;
}

bool two_values(const cv::Mat& output, float* v0, float* v1) {
    if (output.empty() || output.total() != 2 || output.depth() != CV_32F || output.channels() != 1) return false;
    const cv::Mat flat = output.isContinuous() ? output : output.clone();
    const float* v = flat.ptr<float>();
    *v0 = v[0];
    *v1 = v[1];
    return true;
}

float class0_probability(float o0, float o1) { return 1.0f / (1.0f + std::exp(o1 - o0)); }

}  // namespace zev
