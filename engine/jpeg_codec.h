// JPEG in and out of memory for the kept-image roads (quality 95, colour, BGR pixels).
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace zev {

constexpr int kJpegQuality = 95;

// False when the picture is empty or the encoder fails; never throws.
bool encode_jpeg(const cv::Mat& bgr, std::vector<unsigned char>& out) noexcept;

// Copies `bytes` into a new array (array new) for an Image record; nullptr when out of memory.
unsigned char* copy_to_engine_buffer(const std::vector<unsigned char>& bytes) noexcept;

// Decodes a colour JPEG held in `size` bytes at `data`; an empty picture when it does not decode.
// Never reads past `size` bytes and never throws.
cv::Mat decode_jpeg(const unsigned char* data, std::size_t size) noexcept;

// How a decoding went, for callers that answer a refused stream and a failing decoder differently.
enum class JpegDecode {
    Ok,
    Refused,  // the decoder reported that the bytes are not a picture it can read
    Raised    // the decoder raised an error instead (a declared size too large, memory exhausted)
};

// As decode_jpeg, telling the two kinds of failure apart; `out` is empty unless Ok.
JpegDecode decode_jpeg(const unsigned char* data, std::size_t size, cv::Mat& out) noexcept;

}  // namespace zev
