// What must hold for a camera frame record from outside: the engine's frame preparation never reads
// past `size` bytes, refuses records whose sides and sizes do not fit (with no arithmetic overflow),
// and what it accepts comes out with the frame's sides (turned when asked); the roads' view of the
// frame judges the record the same way and gives the same pixels, whole and shrunk; the JPEG of a
// frame has the same sides. Input layout: width, height, size, rotation (4 little-endian bytes each), one
// byte of flags, then the pixel bytes. Shared by the libFuzzer harness and the seed replay test.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/frame_view.h"
#include "core/jpeg_codec.h"
#include "core/tool.h"
#include "zevoran_facedet_interface.h"

namespace zev::fuzz {

constexpr std::size_t kFrameHeaderBytes = 17;

inline int32_t read_le32(const unsigned char* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

inline std::string check_frame_input(const unsigned char* data, std::size_t size) {
    if (size < kFrameHeaderBytes) return "";
    const int32_t width = read_le32(data);
    const int32_t height = read_le32(data + 4);
    const int32_t declared = read_le32(data + 8);
    const int32_t rotation = read_le32(data + 12);
    const unsigned flags = data[16];
    // The pixels in a buffer of their exact length: a read past it is the sanitizer's to catch. The
    // record's size never claims more than the buffer holds (the caller's side of the contract).
    std::vector<unsigned char> pixels(data + kFrameHeaderBytes, data + size);
    const int32_t held = static_cast<int32_t>(pixels.size());
    Image frame{};
    frame.data = pixels.empty() ? nullptr : pixels.data();
    frame.width = width;
    frame.height = height;
    frame.size = declared > held ? held : declared;

    const bool turn = (flags & 1) != 0;
    const bool mirror = (flags & 2) != 0;
    cv::Mat bgr;
    const FrameCheck check = prepare_frame(&frame, rotation, turn, mirror, bgr);
    const long long bytes = frame_byte_count(frame);
    FrameView view;
    const FrameCheck viewed = view_frame(&frame, rotation, turn, mirror, view);
    if (check != FrameCheck::Failed && viewed != check) return "the frame view and the preparation judge a record apart";
    if (check != FrameCheck::Ok) {
        if (!bgr.empty()) return "a refused frame left a picture";
        if (check == FrameCheck::Failed) return "the image library failed on a frame that passed the checks";
        return "";
    }
    if (width <= 0 || height <= 0 || bytes <= 0 || bytes > frame.size || frame.data == nullptr) {
        return "accepted a frame whose sides and size do not fit";
    }
    if (bytes != static_cast<long long>(width) * height * 4) return "wrong byte count";
    // An odd number of quarter turns exchanges the sides.
    const int angle = rotation > 180 ? rotation - 360 : rotation;
    const bool turned_sideways = (angle / 90) % 2 != 0;
    const bool swapped = turn && turned_sideways;
    if (bgr.type() != CV_8UC3 || bgr.cols != (swapped ? height : width) || bgr.rows != (swapped ? width : height)) {
        return "the prepared picture does not have the frame's sides";
    }
    if (view.size() != bgr.size()) return "the frame view does not have the prepared picture's sides";
    if (bgr.total() <= 256 * 256) {
        if (cv::norm(view.copy(), bgr, cv::NORM_INF) != 0) return "the frame view's pixels differ from the prepared ones";
        const cv::Size shrunk(std::max(1, bgr.cols * 2 / 3), bgr.rows / 2 + 1);
        cv::Mat expected;
        cv::resize(bgr, expected, shrunk, 0, 0, cv::INTER_LINEAR);
        if (cv::norm(view.resized(shrunk), expected, cv::NORM_INF) != 0) return "the frame view shrinks to other pixels";
    }
    if ((flags & 4) != 0 && bgr.total() <= 256 * 256) {
        // The frame encoder always turns by the rotation and mirrors.
        std::vector<char> jpeg(ZEVORAN_ENCODE_CAPACITY(width, height));
        const int length = ZEVORAN_Face_Encode(&frame, rotation, jpeg.data());
        if (length <= 0) return "a readable frame did not encode";
        const cv::Mat reread = decode_jpeg(reinterpret_cast<unsigned char*>(jpeg.data()), static_cast<std::size_t>(length));
        const cv::Size expected = turned_sideways ? cv::Size(height, width) : cv::Size(width, height);
        if (reread.size() != expected) return "the frame's JPEG has other sides than the turned frame";
    }
    return "";
}

}  // namespace zev::fuzz
