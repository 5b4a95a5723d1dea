// Image geometry tools shared by the roads, and the frame preparation they all start with.
#pragma once

#include <opencv2/core.hpp>

#include "zevoran_facedet_interface.h"

// Turns `src` by whole quarter turns into `dst` (which may be `src`). Positive angles turn clockwise;
// angles between multiples of 90 fall to the lower multiple toward zero.
void rotate_image_90n(cv::Mat& src, cv::Mat& dst, int angle);

// The quarter turns rotate_image_90n makes for `angle`: -3 to 3, positive clockwise. Each is a
// transpose followed by a flip around the vertical axis (clockwise) or the horizontal one.
int quarter_turns(int angle);

// Intersection of two rectangles; disjoint ones give all zeros, touching ones a zero width or height.
cv::Rect get_intersect_rect(const cv::Rect& a, const cv::Rect& b);

// `r` expressed relative to `origin`'s corner, its size kept.
cv::Rect get_offset_rect(const cv::Rect& origin, const cv::Rect& r);

// A crop of exactly r's size; the part of r outside the image is black. 1- and 3-channel images only.
cv::Mat crop_with_black(const cv::Mat& image, const cv::Rect& r);

// `r` clamped to an image of `size` with inclusive last pixels: a rectangle inside the image comes
// back as x, y, width - 1, height - 1.
cv::Rect strip_rect(const cv::Size& size, const cv::Rect& r);

namespace zev {

enum class FrameCheck {
    Ok,
    Empty,    // no pixels: null data, or a zero width or height
    Invalid,  // negative sizes, byte counts that overflow, or a buffer shorter than its sizes
    Failed    // the image library or the allocator failed while converting
};

// Number of bytes a 4-byte-per-pixel frame of this record needs, or -1 when the sizes are
// negative or the count does not fit an int.
long long frame_byte_count(const Image& frame);

// Ok when the record holds a frame that can be read: sizes, pixels and a byte count covering them.
FrameCheck check_frame(const Image* frame);

// Views the record's BGRA pixels, converts them into a new BGR image, then optionally turns it by
// `rotation` (rotate_image_90n) and mirrors it horizontally. Never reads past `size` bytes and
// never throws.
FrameCheck prepare_frame(const Image* frame, int rotation, bool turn, bool mirror, cv::Mat& bgr_out);

}  // namespace zev
