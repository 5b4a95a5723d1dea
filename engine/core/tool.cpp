/*
 * Rectangle and matrix helpers shared by the roads, plus the frame checks every road runs first.
 * check_frame compares an Image record's sizes with its byte count; only when it passes does
 * prepare_frame wrap the packed BGRA pixels without copying, convert them to a new BGR image, and
 * optionally turn it through rotate_image_90n, which takes its turn count from quarter_turns, and
 * mirror it.
 */
#include "core/tool.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <opencv2/imgproc.hpp>

// Angles above 180 first drop one full turn, so 270 becomes -90, one counterclockwise quarter; the
// last line is a remainder truncated toward zero, so 450 gives 1, -450 gives -1 and 800 gives 0.
int quarter_turns(int angle) {
    const int a = angle > 180 ? angle - 360 : angle;
    const int q = a / 90;
    return q - 4 * (q / 4);
}

void rotate_image_90n(cv::Mat& src, cv::Mat& dst, int angle) {
    // When dst already shares src's pixels the copy is skipped and the turns work in place.
    if (src.data != dst.data) src.copyTo(dst);
    const int r = quarter_turns(angle);
    if (r == 0) return;
    // After a transpose, flip code 1 mirrors the columns, giving a clockwise quarter; code 0
    // mirrors the rows, giving a counterclockwise one.
    const int flip_code = r > 0 ? 1 : 0;
    for (int i = 0; i < std::abs(r); ++i) {
        cv::transpose(dst, dst);
        cv::flip(dst, dst, flip_code);
    }
}

cv::Rect get_intersect_rect(const cv::Rect& a, const cv::Rect& b) {
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    // Touching rectangles pass this test: (0, 0, 10, 10) and (10, 0, 5, 5) give left 10 and right
    // 10, a zero-width rectangle at x 10.
    if (left > right || top > bottom) return cv::Rect(0, 0, 0, 0);
    return cv::Rect(left, top, right - left, bottom - top);
}

cv::Rect get_offset_rect(const cv::Rect& origin, const cv::Rect& r) {
    return cv::Rect(r.x - origin.x, r.y - origin.y, r.width, r.height);
}

cv::Mat crop_with_black(const cv::Mat& image, const cv::Rect& r) {
    // Only 1- and 3-channel pictures: a 4-channel source would otherwise come back as an
    // all-black single-channel crop without any error.
    CV_Assert(image.channels() == 1 || image.channels() == 3);
    // The crop always has r's full size and starts black; only the overlap with the image is
    // copied, shifted by r's corner.
    cv::Mat result = cv::Mat::zeros(r.height, r.width, image.channels() == 3 ? CV_8UC3 : CV_8UC1);
    const cv::Rect inter = get_intersect_rect(cv::Rect(0, 0, image.cols, image.rows), r);
    // A zero-area overlap, from disjoint or touching rectangles, copies nothing and leaves the
    // crop all black.
    if (inter.width * inter.height >= 1) {
        image(inter).copyTo(result(cv::Rect(inter.x - r.x, inter.y - r.y, inter.width, inter.height)));
    }
    return result;
}

cv::Rect strip_rect(const cv::Size& size, const cv::Rect& r) {
    // Single-precision arithmetic, each edge rounded to the nearest integer (ties to even).
    const float L = std::nearbyint(std::max(static_cast<float>(r.x), 0.0f));
    const float T = std::nearbyint(std::max(static_cast<float>(r.y), 0.0f));
    const float R = std::nearbyint(std::min(static_cast<float>(r.x) + static_cast<float>(r.width) - 1.0f,
                                            static_cast<float>(size.width) - 1.0f));
    const float B = std::nearbyint(std::min(static_cast<float>(r.y) + static_cast<float>(r.height) - 1.0f,
                                            static_cast<float>(size.height) - 1.0f));
    return cv::Rect(static_cast<int>(std::min(L, R)), static_cast<int>(std::min(T, B)),
                    static_cast<int>(std::fabs(R - L)), static_cast<int>(std::fabs(B - T)));
}

namespace zev {

long long frame_byte_count(const Image& frame) {
    // Negative sizes are refused here before any multiplication.
    if (frame.width < 0 || frame.height < 0) return -1;
    if (frame.width == 0 || frame.height == 0) return 0;
    // Each factor is checked against what is left of INT_MAX before it is multiplied in, so no
    // product can overflow, whatever the sides (INT_MAX by INT_MAX included).
    if (frame.width > INT_MAX / 4) return -1;
    const int row_bytes = frame.width * 4;
    if (frame.height > INT_MAX / row_bytes) return -1;
    // Example: a 640 by 480 frame gives row_bytes 2560 and 1,228,800 bytes.
    return static_cast<long long>(row_bytes) * frame.height;
}

FrameCheck check_frame(const Image* frame) {
    if (frame == nullptr) return FrameCheck::Invalid;
    if (frame->width < 0 || frame->height < 0) return FrameCheck::Invalid;
    // Negative sizes are judged first, so a record with null data and a negative side is Invalid,
    // not Empty.
    if (frame->data == nullptr || frame->width == 0 || frame->height == 0) return FrameCheck::Empty;
    const long long bytes = frame_byte_count(*frame);
    // A size smaller than the frame's byte count is refused before any pixel is read.
    if (bytes < 0 || frame->size < bytes) return FrameCheck::Invalid;
    return FrameCheck::Ok;
}

FrameCheck prepare_frame(const Image* frame, int rotation, bool turn, bool mirror, cv::Mat& bgr_out) {
    const FrameCheck check = check_frame(frame);
    if (check != FrameCheck::Ok) return check;
    try {
        // The view wraps the caller's buffer with a step of exactly width * 4, the packed layout
        // the byte check covered; the conversion writes a new image, so the caller's pixels stay
        // as they are.
        const cv::Mat view(frame->height, frame->width, CV_8UC4, frame->data,
                           static_cast<size_t>(frame->width) * 4);
        cv::Mat bgr;
        cv::cvtColor(view, bgr, cv::COLOR_BGRA2BGR);
        if (turn) rotate_image_90n(bgr, bgr, rotation);
        if (mirror) cv::flip(bgr, bgr, 1);
        if (bgr.empty()) return FrameCheck::Empty;
        // bgr_out is assigned only on Ok; every other return leaves it as the caller passed it.
        bgr_out = bgr;
        return FrameCheck::Ok;
    } catch (const cv::Exception&) {
        return FrameCheck::Failed;
    } catch (const std::bad_alloc&) {
        return FrameCheck::Failed;
    }
}

}  // namespace zev
