/*
 * Behind ZEVORAN_Face_Encode: prepares the frame turned and mirrored, encodes it as JPEG, and
 * copies it out only when it fits the caller's capacity.
 */
#include "frame_encode.h"

#include <cstring>
#include <vector>

#include "jpeg_codec.h"
#include "tool.h"

namespace zev {

int encode_frame(const Image* frame, int rotation, char* output, std::size_t capacity) noexcept {
    if (output == nullptr) return 0;
    cv::Mat bgr;
    if (prepare_frame(frame, rotation, true, true, bgr) != FrameCheck::Ok) return 0;
    std::vector<unsigned char> jpeg;
    // A JPEG larger than capacity writes nothing and returns 0.
    if (!encode_jpeg(bgr, jpeg) || jpeg.size() > capacity) return 0;
    std::memcpy(output, jpeg.data(), jpeg.size());
    return static_cast<int>(jpeg.size());
}

}  // namespace zev

int ZEVORAN_Face_Encode(Image* frame, int rotation, char* output) {
    if (frame == nullptr) return 0;
    const long long bytes = zev::frame_byte_count(*frame);
    // Negative or overflowing sizes return here, before the capacity macro multiplies them.
    if (bytes < 0) return 0;
    return zev::encode_frame(frame, rotation, output, ZEVORAN_ENCODE_CAPACITY(frame->width, frame->height));
}
