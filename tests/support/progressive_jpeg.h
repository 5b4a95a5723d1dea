// Progressive JPEG streams with a chosen number of scans, written by the JPEG library itself from a
// scan script of this file: the engine's scan limit is tested and measured on streams that every
// decoder accepts without a warning.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace zev::testjpeg {

// The most scans progressive_with_scans writes: one DC scan, then for each of the three colour
// components its 63 AC coefficients one by one, each in two passes (successive approximation).
constexpr int kMostProgressiveScans = 1 + 3 * 63 * 2;

// The most scans of the Refinements shape: one DC scan, then per component a first scan and up to 10
// refinements of all 63 AC coefficients (an 8-bit stream's coefficients have 11 bits to send).
constexpr int kMostRefinementScans = 1 + 3 * 11;

enum class ScanShape {
    Bands,       // the AC coefficients shared out in bands, each band's scans touching it alone
    Refinements  // every AC scan covers all 63 coefficients, one more bit of each per scan
};

// `bgr` (8-bit, 3 channels) as a progressive JPEG (`quality`; chroma 4:2:0, or 4:4:4 with
// `full_chroma`) of exactly `scans` scans, 4 to kMostProgressiveScans (Bands) or
// kMostRefinementScans (Refinements); every coefficient is sent. Empty when the library refuses.
std::vector<unsigned char> progressive_with_scans(const cv::Mat& bgr, int scans, int quality = 90,
                                                  ScanShape shape = ScanShape::Bands, bool full_chroma = false);

}  // namespace zev::testjpeg
