// Counting the scans of a JPEG stream before it is decoded: a progressive stream is decoded scan by
// scan, each scan a pass over the whole picture, so the number of scans bounds the decoding cost.
#pragma once

#include <cstddef>

namespace zev {

// Scans (SOS markers) in the `size` bytes at `data`, found the way a decoder walks the stream: marker
// segments skipped by their length, entropy-coded data skipped up to the next marker (stuffed zero
// bytes, restart markers and fill bytes are not markers). Counting stops at the end of the image, at
// a segment that runs past the end, or once `stop_after` is exceeded (the result is then
// stop_after + 1). Never reads past `size` bytes.
std::size_t count_jpeg_scans(const unsigned char* data, std::size_t size, std::size_t stop_after);

}  // namespace zev
