// Bilinear downscale (or enlargement) of 8-bit colour pixels addressed by steps, with the same
// fixed-point arithmetic as OpenCV's linear resize: the roads shrink a camera frame straight from the
// caller's pixels, mirrored or turned on the fly, and get the very picture OpenCV would have made
// from the converted, turned and mirrored frame.
#pragma once

#include <cstddef>
#include <opencv2/core.hpp>
#include <vector>

namespace zev {

// Four-byte pixels: pixel (c, r) starts at origin + r * row_step + c * col_step and holds blue, green
// and red in its first three bytes. Negative steps or swapped ones read the pixels mirrored or turned.
struct PixelGrid {
    const unsigned char* origin = nullptr;
    std::ptrdiff_t col_step = 0;
    std::ptrdiff_t row_step = 0;
    int cols = 0;
    int rows = 0;
    // When set, row r starts at origin + row_offsets[r] instead (rows kept apart from their frame).
    const std::ptrdiff_t* row_offsets = nullptr;
};

// True when resize_linear gives what cv::resize with INTER_LINEAR gives for these two sizes: any two
// different sizes except an exact halving of both sides, which OpenCV hands to its area resize.
bool resize_linear_matches_opencv(cv::Size from, cv::Size to);

// The grid resized to `to` (8-bit, 3 channels). Weights and rounding are OpenCV's (11-bit fixed point,
// edge pixels repeated), so for the sizes above the result equals cv::resize(picture, to, INTER_LINEAR)
// of the picture the grid addresses, bit for bit.
cv::Mat resize_linear(const PixelGrid& grid, cv::Size to);

// The source rows resize_linear reads to make `to` rows out of `from`, in increasing order.
std::vector<int> resize_linear_rows(int from, int to);

}  // namespace zev
