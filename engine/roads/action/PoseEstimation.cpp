#include "roads/action/PoseEstimation.h"

#include <cmath>

namespace {

constexpr int kPoints = 7;
// The model's inputs in feature order (28 comes before 24).
constexpr int kPoseIndex[kPoints] = {16, 20, 28, 24, 32, 43, 49};
constexpr int kFeatures = 2 * kPoints + 1;

// Rows: x offsets of the seven points, y offsets of the seven points, bias.
constexpr float kPitch[kFeatures] = {0.139791f, -2.48207f, 1.27402f,  1.17406f,  0.306761f, 4.78663f, -5.20016f, -25.1704f,
                                     -5.62572f, -5.19707f, -23.6643f, 67.239f,   -2.83223f, -4.74948f, -16.1f};
constexpr float kYaw[kFeatures] = {27.4028f, 9.59384f,  10.4795f,  29.1886f, -103.832f, 17.8726f, 9.29488f, 10.8649f,
                                   9.0871f,  -8.25251f, -13.1348f, 0.666896f, 4.56333f, -3.79454f, 1.47175f};
constexpr float kRoll[kFeatures] = {7.02636f,  6.03758f, 6.20801f, 1.67768f, 5.66238f,  -15.3623f, -11.2495f, -29.4877f,
                                    -12.0982f, 13.3965f, 29.4322f, 1.84304f, -15.885f, 12.7986f,  4.03941f};

// Extent of the values as the model was fitted: the maximum starts at 0 and the minimum at 1e10, so a
// maximum below 0 counts as 0.
float extent(const float (&v)[kPoints]) {
    float lo = 1e10f;
    float hi = 0.0f;
    for (float x : v) {
        if (x > hi) hi = x;
        if (x < lo) lo = x;
    }
    return hi - lo;
}

// Single-precision dot product: a plain first product, then one fused multiply-add per feature.
float weigh(const float (&f)[kFeatures], const float (&c)[kFeatures]) {
    float sum = f[0] * c[0];
    for (int i = 1; i < kFeatures; ++i) sum = std::fmaf(f[i], c[i], sum);
    return sum;
}

}  // namespace

bool PoseEstimation2(std::vector<cv::Point>& points, float* pitch, float* yaw, float* roll, bool use_xy_scale,
                     bool& bRatio, float& fFaceW, float& fFaceH) {
    if (points.size() <= static_cast<size_t>(kPoseHighestPoint)) return false;

    float xs[kPoints];
    float ys[kPoints];
    for (int i = 0; i < kPoints; ++i) {
        xs[i] = static_cast<float>(points[kPoseIndex[i]].x);
        ys[i] = static_cast<float>(points[kPoseIndex[i]].y);
    }
    // Same summation order as the model's fit: 16, 20, 28, 24, 32, 43, 49.
    float sx = 0.0f;
    float sy = 0.0f;
    for (int i = 0; i < kPoints; ++i) {
        sx += xs[i];
        sy += ys[i];
    }
    const float mx = sx * 0.14285715f;
    const float my = sy * 0.14285715f;

    float w = fFaceW;
    float h = fFaceH;
    if (!bRatio) {
        h = extent(ys);
        w = use_xy_scale ? extent(xs) : h;
        // A zero extent would divide by zero and stay cached for the detector's life: no pose yet.
        if (!(h > 0.0f) || !(w > 0.0f)) return false;
        fFaceW = w;
        fFaceH = h;
        bRatio = true;
    } else if (!use_xy_scale) {
        w = h;
    }
    const float inv_w = 1.0f / w;
    const float inv_h = 1.0f / h;

    float f[kFeatures];
    for (int i = 0; i < kPoints; ++i) {
        f[i] = (xs[i] - mx) * inv_w;
        f[kPoints + i] = (ys[i] - my) * inv_h;
    }
    f[kFeatures - 1] = 1.0f;

    *pitch = weigh(f, kPitch);
    *yaw = weigh(f, kYaw);
    *roll = weigh(f, kRoll);
    return true;
}
