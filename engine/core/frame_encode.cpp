/*
 * Prepares the frame as turned and mirrored BGR, encodes it as a JPEG and copies the bytes out
 * only when they all fit.
 */
#include "core/frame_encode.h"

#include <cstring>
#include <vector>

#include "core/jpeg_codec.h"
#include "core/tool.h"

namespace zev {

int encode_frame(const Image* frame, int rotation, char* output, std::size_t capacity) noexcept {
    if (output == nullptr) return 0;
    cv::Mat bgr;
    if (prepare_frame(frame, rotation, true, true, bgr) != FrameCheck::Ok) return 0;
    std::vector<unsigned char> jpeg;
    // An oversize JPEG is refused whole, never cut short.
    if (!encode_jpeg(bgr, jpeg) || jpeg.size() > capacity) return 0;
    std::memcpy(output, jpeg.data(), jpeg.size());
    return static_cast<int>(jpeg.size());
}

}  // namespace zev
