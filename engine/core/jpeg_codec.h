// JPEG in and out of memory for the engine's roads (quality 95, BGR pixels), on libjpeg-turbo.
// The only place where the engine encodes or decodes pictures.
#pragma once

#include <cstddef>
#include <opencv2/core.hpp>
#include <vector>

namespace zev {

constexpr int kJpegQuality = 95;

// Longest side, in pixels, of a JPEG the engine decodes (the verification server takes no larger
// photo). The header is read first: a stream that claims more is refused before any pixel memory is
// taken, so a few hundred bytes cannot make the decoder allocate gigabytes.
constexpr int kMaxJpegSide = 4096;

// Most scans a JPEG the engine decodes may have. A progressive stream is decoded scan by scan, each
// scan a pass over the whole picture: ordinary encoders write up to about a dozen (the JPEG library's
// own progression has 10). At 16 the dearest stream at the side limit costs 1.1 to 1.4 times that
// ordinary progression, where hundreds of scans cost two to three times as much
// (bench/jpeg_scans_bench measures it).
constexpr std::size_t kMaxJpegScans = 16;

// Encodes an 8-bit BGR (or grey) picture as a baseline JPEG with 4:2:0 chroma at kJpegQuality.
// False when the picture is empty, of another type, or the encoder fails; never throws.
bool encode_jpeg(const cv::Mat& bgr, std::vector<unsigned char>& out) noexcept;

// Copies `bytes` into a new array (array new) for an Image record; nullptr when out of memory.
unsigned char* copy_to_engine_buffer(const std::vector<unsigned char>& bytes) noexcept;

// Decodes a JPEG held in `size` bytes at `data` into a 3-channel BGR picture (grey and CMYK streams
// too), turned as its EXIF orientation asks; an empty picture when it does not decode whole.
// Never reads past `size` bytes and never throws.
cv::Mat decode_jpeg(const unsigned char* data, std::size_t size) noexcept;

// How a decoding went, for callers that answer a refused stream and a failing decoder differently.
enum class JpegDecode {
    Ok,
    Refused,  // not a JPEG (other start bytes, another picture format), a header that claims sides
              // of 0 or above kMaxJpegSide, more than kMaxJpegScans scans, or a stream the decoder
              // cannot read or warns about (data that ends early, damaged or stray bytes)
    Raised    // the picture could not be held (memory exhausted)
};

// As decode_jpeg, telling the two kinds of failure apart; `out` is empty unless Ok.
JpegDecode decode_jpeg(const unsigned char* data, std::size_t size, cv::Mat& out) noexcept;

}  // namespace zev
