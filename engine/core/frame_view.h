// A camera frame as the action and silent roads see it (turned, then mirrored), read straight from
// the caller's 4-byte pixels. Nothing is converted up front: a road pays for the downscaled picture
// and the crops it asks for, whatever the camera's resolution, and gets the same pixels as from the
// whole frame converted, turned and mirrored first.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "core/linear_resize.h"
#include "core/tool.h"
#include "zevoran_facedet_interface.h"

namespace zev {

class FrameView {
public:
    FrameView() = default;
    // A picture that is already prepared (8-bit, 1 or 3 channels), read as it is: its pieces come
    // from OpenCV on the picture itself. Implicit, so callers holding a picture pass it directly.
    FrameView(const cv::Mat& picture);  // NOLINT(google-explicit-constructor)

    bool empty() const { return size_.width <= 0 || size_.height <= 0; }
    cv::Size size() const { return size_; }
    int cols() const { return size_.width; }
    int rows() const { return size_.height; }
    int channels() const { return picture_.empty() ? 3 : picture_.channels(); }

    // The part `r` of the frame (which must lie inside it) as a frame of its own; nothing is copied.
    // An empty r gives an empty frame.
    FrameView region(const cv::Rect& r) const;
    // A new image holding the pixels of `r`, which must lie inside the frame (empty for an empty r).
    cv::Mat crop(const cv::Rect& r) const;
    // A new image of the whole frame.
    cv::Mat copy() const;
    // The frame resized to `to`: what cv::resize with INTER_LINEAR gives on the whole frame.
    cv::Mat resized(const cv::Size& to) const;

private:
    friend FrameCheck view_frame(const Image* frame, int rotation, bool turn, bool mirror, FrameView& out);
    friend class KeptFrame;

    cv::Mat picture_;  // a prepared picture, or empty when viewing the caller's pixels
    cv::Mat bgra_;     // the caller's pixels (not owned; valid while the caller's buffer is)
    int rotation_ = 0;
    bool turn_ = false;
    bool mirror_ = false;
    cv::Size size_;
    // Frame pixel (c, r) is caller pixel (ax * c + bx * r + x0, ay * c + by * r + y0).
    int ax_ = 1, bx_ = 0, x0_ = 0;
    int ay_ = 0, by_ = 1, y0_ = 0;
    PixelGrid grid_;
};

// A frame kept for one picture that may be handed out later: only the caller's rows that resizing the
// frame to that size reads are copied (into storage reused from frame to frame), so a road neither
// converts nor keeps the whole frame for it. picture() then equals frame.resized(to) exactly.
class KeptFrame {
public:
    // Replaces what was kept. On failure (memory) it throws and what was kept stays as it was.
    void keep(const FrameView& frame, cv::Size to);
    bool empty() const { return picture_.empty() && offsets_.empty(); }
    void clear();
    cv::Mat picture() const;

private:
    cv::Mat picture_;                      // the picture itself, when it could not be deferred
    std::vector<unsigned char> rows_;      // the caller's rows the resize reads, back to back
    std::vector<std::ptrdiff_t> offsets_;  // per frame row: where it starts in rows_
    PixelGrid grid_;                       // the kept rows seen as the frame, but for the origin
    std::ptrdiff_t column0_ = 0;           // where frame column 0 lies in a kept row
    cv::Size to_;
};

// Checks the record as prepare_frame does and views its pixels turned by `rotation`
// (rotate_image_90n, when `turn`) and then mirrored (when `mirror`), without converting them. The
// view must not outlive the record's pixels.
FrameCheck view_frame(const Image* frame, int rotation, bool turn, bool mirror, FrameView& out);

// A copy of `image` whose longer side is at most max_side; `scale` (when given) receives size before
// over size after. Throws cv::Exception when the shorter side would shrink to nothing.
cv::Mat shrink_to_side(const FrameView& image, int max_side, double* scale);

}  // namespace zev
