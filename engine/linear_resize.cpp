#include "linear_resize.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace zev {
namespace {

constexpr int kWeightBits = 11;  // OpenCV's INTER_RESIZE_COEF_BITS
constexpr int kOne = 1 << kWeightBits;

// One output column or row: the first source index and the two weights in fixed point.
struct Tap {
    int first = 0;
    short w0 = 0;
    short w1 = 0;
};

// Weights of the output positions along one axis, computed in the same precision and order as
// OpenCV so that every weight comes out the same.
std::vector<Tap> taps(int from, int to, bool clamp_far_edge) {
    const double scale = 1.0 / (static_cast<double>(to) / from);
    std::vector<Tap> out(static_cast<size_t>(to));
    for (int d = 0; d < to; ++d) {
        float f = static_cast<float>((d + 0.5) * scale - 0.5);
        int s = cvFloor(f);
        f -= static_cast<float>(s);
        // Columns past an edge repeat the edge pixel; rows keep their weights and repeat the edge row.
        if (clamp_far_edge) {
            if (s < 0) {
                f = 0;
                s = 0;
            }
            if (s >= from - 1) {
                f = 0;
                s = from - 1;
            }
        }
        out[static_cast<size_t>(d)] = {s, cv::saturate_cast<short>((1.f - f) * kOne),
                                       cv::saturate_cast<short>(f * kOne)};
    }
    return out;
}

int clamp_row(int r, int rows) { return r < 0 ? 0 : (r < rows ? r : rows - 1); }

// One source row run through the column taps, kept at full fixed-point precision.
void resize_row(const PixelGrid& grid, int row, const std::vector<Tap>& columns, int* out) {
    const unsigned char* base = grid.origin + row * grid.row_step;
    for (const Tap& t : columns) {
        const unsigned char* p0 = base + t.first * grid.col_step;
        if (t.first + 1 < grid.cols) {
            const unsigned char* p1 = p0 + grid.col_step;
            out[0] = p0[0] * t.w0 + p1[0] * t.w1;
            out[1] = p0[1] * t.w0 + p1[1] * t.w1;
            out[2] = p0[2] * t.w0 + p1[2] * t.w1;
        } else {  // the last column: its far neighbour weighs nothing
            out[0] = p0[0] * t.w0;
            out[1] = p0[1] * t.w0;
            out[2] = p0[2] * t.w0;
        }
        out += 3;
    }
}

}  // namespace

bool resize_linear_matches_opencv(cv::Size from, cv::Size to) {
    if (from.width <= 0 || from.height <= 0 || to.width <= 0 || to.height <= 0 || from == to) return false;
    const double inv_x = static_cast<double>(to.width) / from.width;
    const double inv_y = static_cast<double>(to.height) / from.height;
    // OpenCV works out the output size again from the factors; it must come out the same.
    if (cv::saturate_cast<int>(from.width * inv_x) != to.width ||
        cv::saturate_cast<int>(from.height * inv_y) != to.height) {
        return false;
    }
    const double scale_x = 1.0 / inv_x;
    const double scale_y = 1.0 / inv_y;
    const int iscale_x = cv::saturate_cast<int>(scale_x);
    const int iscale_y = cv::saturate_cast<int>(scale_y);
    const bool whole_factors = std::abs(scale_x - iscale_x) < DBL_EPSILON && std::abs(scale_y - iscale_y) < DBL_EPSILON;
    return !(whole_factors && iscale_x == 2 && iscale_y == 2);
}

cv::Mat resize_linear(const PixelGrid& grid, cv::Size to) {
    CV_Assert(grid.origin != nullptr && grid.cols > 0 && grid.rows > 0 && to.width > 0 && to.height > 0);
    const std::vector<Tap> columns = taps(grid.cols, to.width, true);
    const std::vector<Tap> rows = taps(grid.rows, to.height, false);
    cv::Mat out(to, CV_8UC3);

    // The two most recent source rows after the column pass; neighbouring output rows share them.
    const size_t width = static_cast<size_t>(to.width) * 3;
    std::vector<int> buffer(2 * width);
    int* cached[2] = {buffer.data(), buffer.data() + width};
    int cached_row[2] = {-1, -1};
    // Fills a slot with source row r unless it is cached; `keep` must stay cached.
    auto row_of = [&](int r, int keep) -> const int* {
        for (int k = 0; k < 2; ++k) {
            if (cached_row[k] == r) return cached[k];
        }
        // Rows only move down the picture: the slot to refill is the one not kept, else the older one.
        int k = cached_row[0] < cached_row[1] ? 0 : 1;
        if (cached_row[k] == keep) k = 1 - k;
        resize_row(grid, r, columns, cached[k]);
        cached_row[k] = r;
        return cached[k];
    };

    for (int d = 0; d < to.height; ++d) {
        const Tap& t = rows[static_cast<size_t>(d)];
        const int r0 = clamp_row(t.first, grid.rows);
        const int r1 = clamp_row(t.first + 1, grid.rows);
        const int* s0 = row_of(r0, r0);
        const int* s1 = row_of(r1, r0);
        unsigned char* dst = out.ptr<unsigned char>(d);
        const int b0 = t.w0;
        const int b1 = t.w1;
        for (size_t x = 0; x < width; ++x) {
            // OpenCV's vertical pass: drop 4 bits, keep the high half of each product, round off 2 bits.
            dst[x] = static_cast<unsigned char>((((b0 * (s0[x] >> 4)) >> 16) + ((b1 * (s1[x] >> 4)) >> 16) + 2) >> 2);
        }
    }
    return out;
}

}  // namespace zev
