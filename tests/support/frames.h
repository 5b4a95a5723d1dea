// Camera-style frame records built from pictures, as the engine's callers hand them in.
#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "zevoran_facedet_interface.h"

namespace zev {

// An Image record that owns its 4-byte-per-pixel buffer.
struct OwnedFrame {
    std::vector<unsigned char> pixels;
    std::unique_ptr<Image> record;

    Image* get() { return record.get(); }
};

// BGR (or gray) picture -> frame record with blue, green, red, alpha pixels, rows packed.
OwnedFrame make_frame(const cv::Mat& picture);

// Reads a picture file as 8-bit BGR; empty when it cannot be read.
cv::Mat read_bgr(const std::string& path);

}  // namespace zev
