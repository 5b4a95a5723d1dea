// What must hold when the engine decodes outside bytes as a JPEG: only JPEG streams decode, never
// to more than the side limit nor from more scans than the scan limit, into a BGR picture that
// encodes again; a refusal leaves no picture.
// Shared by the libFuzzer harness and the engine test that replays the seed corpus.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/jpeg_codec.h"
#include "core/jpeg_scans.h"

namespace zev::fuzz {

inline std::string check_jpeg_decode(const unsigned char* data, std::size_t size) {
    cv::Mat picture;
    const JpegDecode result = decode_jpeg(data, size, picture);
    if (result == JpegDecode::Raised) return "the decoder raised on a stream within the side limit";
    if (result == JpegDecode::Refused) return picture.empty() ? "" : "a refused stream left a picture";
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return "decoded bytes that do not start as a JPEG";
    if (picture.empty() || picture.type() != CV_8UC3) return "decoded into something other than 8-bit BGR";
    if (picture.cols > kMaxJpegSide || picture.rows > kMaxJpegSide) return "decoded beyond the side limit";
    if (count_jpeg_scans(data, size, kMaxJpegScans) > kMaxJpegScans) return "decoded beyond the scan limit";
    // Small pictures also go back through the encoder (what the roads do with what they keep).
    if (picture.total() <= 256 * 256) {
        std::vector<unsigned char> again;
        if (!encode_jpeg(picture, again)) return "a decoded picture does not encode";
        const cv::Mat reread = decode_jpeg(again.data(), again.size());
        if (reread.size() != picture.size()) return "the encoded picture reads back at another size";
    }
    return "";
}

}  // namespace zev::fuzz
