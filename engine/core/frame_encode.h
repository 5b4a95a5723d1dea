// One 4-byte camera frame, turned and mirrored like the action road sees it, as a JPEG (quality 95).
#pragma once

#include <cstddef>

#include "zevoran_facedet_interface.h"

namespace zev {

// Writes the JPEG into `output` when it fits in `capacity` bytes and returns its length; 0 (nothing
// written) for a missing or unreadable frame, an encoder failure, or a JPEG larger than the capacity.
// Never throws.
int encode_frame(const Image* frame, int rotation, char* output, std::size_t capacity) noexcept;

}  // namespace zev
