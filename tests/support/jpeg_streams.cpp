/*
 * Builds test JPEG streams on top of OpenCV's encoder. header_claiming encodes a tiny uniform
 * picture and passes it to set_frame_sides, which walks the marker segments to patch the sides in
 * the frame header. with_exif_orientation splices a hand-built APP1 Exif segment in right after
 * SOI. Neither edit re-encodes, so the scan data still describes the original picture.
 */
#include "jpeg_streams.h"

#include <opencv2/imgcodecs.hpp>
#include <stdexcept>

namespace zev::testjpeg {

std::vector<unsigned char> encoded(const cv::Mat& picture, const std::string& extension,
                                   const std::vector<int>& params) {
    std::vector<unsigned char> bytes;
    // An encoder failure becomes an exception, so callers never receive an empty vector.
    if (!cv::imencode(extension, picture, bytes, params)) throw std::runtime_error("OpenCV cannot write " + extension);
    return bytes;
}

bool set_frame_sides(std::vector<unsigned char>& jpeg, int width, int height) {
    // Starts past the two-byte SOI; each step expects a marker at `at` and its big-endian segment
    // length at at + 2.
    std::size_t at = 2;
    while (at + 9 < jpeg.size()) {
        if (jpeg[at] != 0xFF) return false;
        const unsigned char marker = jpeg[at + 1];
        // C4, C8 and CC fall in the range but mark Huffman tables, a reserved code and arithmetic
        // conditioning, not frames.
        const bool frame_header = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame_header) {
            // FF Cn, length (2), precision (1), height (2), width (2)
            jpeg[at + 5] = static_cast<unsigned char>(height >> 8);
            jpeg[at + 6] = static_cast<unsigned char>(height & 0xFF);
            jpeg[at + 7] = static_cast<unsigned char>(width >> 8);
            jpeg[at + 8] = static_cast<unsigned char>(width & 0xFF);
            return true;
        }
        // Start of scan: entropy-coded data follows, so the walk stops there.
        if (marker == 0xDA) return false;
        // The length counts its own two bytes but not the marker: an APP0 of length 16 at 2 moves
        // the walk to 20.
        at += 2 + ((static_cast<std::size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    }
    return false;
}

std::vector<unsigned char> header_claiming(int width, int height) {
    std::vector<unsigned char> jpeg =
        encoded(cv::Mat(16, 16, CV_8UC3, cv::Scalar(90, 120, 150)), ".jpg", {cv::IMWRITE_JPEG_QUALITY, 95});
    if (!set_frame_sides(jpeg, width, height)) throw std::runtime_error("no frame header");
    return jpeg;
}

std::vector<unsigned char> with_exif_orientation(const std::vector<unsigned char>& jpeg, int orientation,
                                                 bool little_endian) {
    auto u16 = [&](std::vector<unsigned char>& out, unsigned v) {
        if (little_endian) {
            out.push_back(static_cast<unsigned char>(v & 0xFF));
            out.push_back(static_cast<unsigned char>(v >> 8));
        } else {
            out.push_back(static_cast<unsigned char>(v >> 8));
            out.push_back(static_cast<unsigned char>(v & 0xFF));
        }
    };
    auto u32 = [&](std::vector<unsigned char>& out, unsigned v) {
        u16(out, little_endian ? v & 0xFFFF : v >> 16);
        u16(out, little_endian ? v >> 16 : v & 0xFFFF);
    };
    const unsigned char order = little_endian ? 'I' : 'M';
    std::vector<unsigned char> tiff = {order, order};
    u16(tiff, 42);
    u32(tiff, 8);       // the first directory right after this header
    u16(tiff, 1);       // one entry:
    u16(tiff, 0x0112);  //   orientation,
    u16(tiff, 3);       //   SHORT,
    u32(tiff, 1);       //   one value,
    u16(tiff, static_cast<unsigned>(orientation));
    // A SHORT fills only the first half of the four-byte value field.
    u16(tiff, 0);
    u32(tiff, 0);  // no next directory
    std::vector<unsigned char> segment = {0xFF, 0xE1};
    // The length counts itself, the six-byte "Exif" identifier and the 26-byte TIFF block: 2 + 6 +
    // 26 = 34.
    const std::size_t length = 2 + 6 + tiff.size();
    segment.push_back(static_cast<unsigned char>(length >> 8));
    segment.push_back(static_cast<unsigned char>(length & 0xFF));
    for (char c : std::string("Exif\0\0", 6)) segment.push_back(static_cast<unsigned char>(c));
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    // Needs at least the two SOI bytes.
    std::vector<unsigned char> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

}  // namespace zev::testjpeg
