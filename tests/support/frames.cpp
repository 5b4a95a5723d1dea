/*
 * Turns a gray, BGR or already four-channel picture into a packed BGRA buffer and a zeroed Image
 * record pointing into it.
 */
#include "frames.h"

#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace zev {

OwnedFrame make_frame(const cv::Mat& picture) {
    OwnedFrame frame;
    cv::Mat bgra;
    if (picture.channels() == 1) {
        cv::cvtColor(picture, bgra, cv::COLOR_GRAY2BGRA);
    } else if (picture.channels() == 3) {
        cv::cvtColor(picture, bgra, cv::COLOR_BGR2BGRA);
    } else {
        bgra = picture.clone();
    }
    // A single copy needs contiguous rows; clone packs a cropped view.
    if (!bgra.isContinuous()) bgra = bgra.clone();
    frame.pixels.assign(bgra.data, bgra.data + bgra.total() * 4);
    frame.record = std::make_unique<Image>();
    std::memset(frame.record.get(), 0, sizeof(Image));
    // The record points into pixels, so it is usable only while this OwnedFrame's vector lives.
    frame.record->data = frame.pixels.data();
    frame.record->width = bgra.cols;
    frame.record->height = bgra.rows;
    frame.record->channels = 4;
    frame.record->size = static_cast<int>(frame.pixels.size());
    return frame;
}

cv::Mat read_bgr(const std::string& path) { return cv::imread(path, cv::IMREAD_COLOR); }

}  // namespace zev
