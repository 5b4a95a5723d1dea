#include "core/linear_resize.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>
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
std::vector<Tap> taps(int from, int to, bool clamp_ends) {
    const double scale = 1.0 / (static_cast<double>(to) / from);
    std::vector<Tap> out(static_cast<size_t>(to));
    for (int d = 0; d < to; ++d) {
        float f = static_cast<float>((d + 0.5) * scale - 0.5);
        int s = cvFloor(f);
        f -= static_cast<float>(s);
        // Columns past an edge repeat the edge pixel; rows keep their weights and repeat the edge row.
        if (clamp_ends) {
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

// The column pass, laid out once per picture: byte offsets of both taps within a row (the last
// column repeats its own pixel with no weight) and the weight pair packed as two 16-bit halves.
struct ColumnPass {
    std::vector<std::ptrdiff_t> near, far;
    std::vector<uint32_t> weights;

    ColumnPass(const PixelGrid& grid, int to) {
        for (const Tap& t : taps(grid.cols, to, true)) {
            const std::ptrdiff_t at = t.first * grid.col_step;
            near.push_back(at);
            far.push_back(t.first + 1 < grid.cols ? at + grid.col_step : at);
            weights.push_back(static_cast<uint16_t>(t.w0) | (static_cast<uint32_t>(static_cast<uint16_t>(t.w1)) << 16));
        }
    }

    // One source row: four sums per output pixel (blue, green, red, the fourth byte) at full
    // fixed-point precision.
    void run(const unsigned char* row, int* out) const {
        const size_t n = near.size();
#if CV_SIMD128
        for (size_t d = 0; d < n; ++d) {
            // Through aligned copies: the caller's pixels may start at any address.
            uint32_t pixel[2];
            std::memcpy(&pixel[0], row + near[d], 4);
            std::memcpy(&pixel[1], row + far[d], 4);
            const cv::v_uint32x4 a = cv::v_load_expand_q(reinterpret_cast<const unsigned char*>(&pixel[0]));
            const cv::v_uint32x4 b = cv::v_load_expand_q(reinterpret_cast<const unsigned char*>(&pixel[1]));
            const cv::v_int16x8 pairs = cv::v_reinterpret_as_s16(a | (b << 16));
            const cv::v_int16x8 w = cv::v_reinterpret_as_s16(cv::v_setall_u32(weights[d]));
            cv::v_store(out + 4 * d, cv::v_dotprod(pairs, w));
        }
#else
        for (size_t d = 0; d < n; ++d) {
            const int w0 = static_cast<int16_t>(weights[d] & 0xffff);
            const int w1 = static_cast<int16_t>(weights[d] >> 16);
            const unsigned char* p0 = row + near[d];
            const unsigned char* p1 = row + far[d];
            for (int c = 0; c < 4; ++c) out[4 * d + c] = p0[c] * w0 + p1[c] * w1;
        }
#endif
    }
};

// OpenCV's row pass for 8 bits: drop 4 bits, keep the high half of each product, round off 2 bits.
void blend_rows(const int* s0, const int* s1, short b0, short b1, size_t width, unsigned char* dst) {
    size_t x = 0;
#if CV_SIMD128
    const cv::v_int16x8 vb0 = cv::v_setall_s16(b0);
    const cv::v_int16x8 vb1 = cv::v_setall_s16(b1);
    for (; x + 16 <= width; x += 16) {
        const cv::v_int16x8 a0 = cv::v_pack(cv::v_load(s0 + x) >> 4, cv::v_load(s0 + x + 4) >> 4);
        const cv::v_int16x8 a1 = cv::v_pack(cv::v_load(s0 + x + 8) >> 4, cv::v_load(s0 + x + 12) >> 4);
        const cv::v_int16x8 c0 = cv::v_pack(cv::v_load(s1 + x) >> 4, cv::v_load(s1 + x + 4) >> 4);
        const cv::v_int16x8 c1 = cv::v_pack(cv::v_load(s1 + x + 8) >> 4, cv::v_load(s1 + x + 12) >> 4);
        cv::v_store(dst + x, cv::v_rshr_pack_u<2>(cv::v_mul_hi(a0, vb0) + cv::v_mul_hi(c0, vb1),
                                                  cv::v_mul_hi(a1, vb0) + cv::v_mul_hi(c1, vb1)));
    }
#endif
    for (; x < width; ++x) {
        dst[x] = static_cast<unsigned char>((((b0 * (s0[x] >> 4)) >> 16) + ((b1 * (s1[x] >> 4)) >> 16) + 2) >> 2);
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
    const ColumnPass columns(grid, to.width);
    const std::vector<Tap> rows = taps(grid.rows, to.height, false);

    // The two most recent source rows after the column pass; neighbouring output rows share them.
    const size_t width = static_cast<size_t>(to.width) * 4;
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
        columns.run(grid.origin + (grid.row_offsets != nullptr ? grid.row_offsets[r] : r * grid.row_step), cached[k]);
        cached_row[k] = r;
        return cached[k];
    };

    cv::Mat four(to, CV_8UC4);
    for (int d = 0; d < to.height; ++d) {
        const Tap& t = rows[static_cast<size_t>(d)];
        const int r0 = clamp_row(t.first, grid.rows);
        const int r1 = clamp_row(t.first + 1, grid.rows);
        const int* s0 = row_of(r0, r0);
        const int* s1 = row_of(r1, r0);
        blend_rows(s0, s1, t.w0, t.w1, width, four.ptr<unsigned char>(d));
    }
    cv::Mat out;
    cv::cvtColor(four, out, cv::COLOR_BGRA2BGR);
    return out;
}

std::vector<int> resize_linear_rows(int from, int to) {
    std::vector<int> rows;
    for (const Tap& t : taps(from, to, false)) {
        for (const int r : {clamp_row(t.first, from), clamp_row(t.first + 1, from)}) {
            if (rows.empty() || rows.back() < r) rows.push_back(r);
        }
    }
    return rows;
}

}  // namespace zev
