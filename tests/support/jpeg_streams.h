// JPEG streams for tests of the engine's decoder: OpenCV's own encodings, headers that claim other
// sides, EXIF orientation segments, and the same picture in other formats.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace zev::testjpeg {

// `picture` as OpenCV's encoder writes it for `extension` (".jpg", ".png", ...) with `params`.
std::vector<unsigned char> encoded(const cv::Mat& picture, const std::string& extension,
                                   const std::vector<int>& params = {});

// Rewrites the sides in the stream's frame header (its first SOF segment). False when there is none.
bool set_frame_sides(std::vector<unsigned char>& jpeg, int width, int height);

// A small JPEG (under 1 KB) whose frame header claims `width` x `height` pixels: a decompression bomb
// when the sides are large, since a decoder fills the missing scan data.
std::vector<unsigned char> header_claiming(int width, int height);

// The stream with an APP1 "Exif" segment carrying `orientation` (1 to 8), right after SOI.
std::vector<unsigned char> with_exif_orientation(const std::vector<unsigned char>& jpeg, int orientation,
                                                 bool little_endian);

}  // namespace zev::testjpeg
