/*
 * Wraps OpenCV's in-memory JPEG encoder and decoder so that no exception leaves them, and copies
 * encoded bytes into array-new buffers for Image records. The one-argument decode_jpeg calls the
 * three-argument one and drops its status.
 */
#include "jpeg_codec.h"

#include <cstring>
#include <new>
#include <opencv2/imgcodecs.hpp>

namespace zev {

bool encode_jpeg(const cv::Mat& bgr, std::vector<unsigned char>& out) noexcept {
    try {
        if (bgr.empty()) return false;
        const std::vector<int> params = {cv::IMWRITE_JPEG_QUALITY, kJpegQuality};
        // An encode that succeeds but yields no bytes also counts as a failure.
        return cv::imencode(".jpg", bgr, out, params) && !out.empty();
    } catch (...) {
        return false;
    }
}

unsigned char* copy_to_engine_buffer(const std::vector<unsigned char>& bytes) noexcept {
    // An empty vector still gets a one-byte array, so nullptr means only out of memory.
    unsigned char* buffer = new (std::nothrow) unsigned char[bytes.empty() ? 1 : bytes.size()];
    if (buffer != nullptr && !bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    return buffer;
}

cv::Mat decode_jpeg(const unsigned char* data, std::size_t size) noexcept {
    cv::Mat out;
    decode_jpeg(data, size, out);
    return out;
}

JpegDecode decode_jpeg(const unsigned char* data, std::size_t size, cv::Mat& out) noexcept {
    try {
        out.release();
        // cv::Mat sizes are int, so a stream over INT32_MAX bytes is refused rather than
        // truncated.
        if (data == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) return JpegDecode::Refused;
        // imdecode reads exactly the matrix it is given: wrap the caller's bytes without copying.
        const cv::Mat raw(1, static_cast<int>(size), CV_8UC1, const_cast<unsigned char*>(data));
        out = cv::imdecode(raw, cv::IMREAD_COLOR);
        return out.empty() ? JpegDecode::Refused : JpegDecode::Ok;
    } catch (...) {
        // imdecode raises for sizes beyond its pixel limit and for failed allocations.
        out.release();
        return JpegDecode::Raised;
    }
}

}  // namespace zev
