#include "core/frame_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <opencv2/imgproc.hpp>
#include <utility>

namespace zev {
FrameView::FrameView(const cv::Mat& picture) : picture_(picture), size_(picture.size()) {}

FrameView FrameView::region(const cv::Rect& r) const {
    if (bgra_.empty()) return FrameView(picture_(r));
    // The bounds OpenCV checks for a region of a picture.
    CV_Assert(0 <= r.x && 0 <= r.width && r.x + r.width <= size_.width && 0 <= r.y && 0 <= r.height &&
              r.y + r.height <= size_.height);
    FrameView v = *this;
    // Its pixel (c, r) is this frame's pixel (c + r.x, r + r.y).
    v.x0_ += ax_ * r.x + bx_ * r.y;
    v.y0_ += ay_ * r.x + by_ * r.y;
    v.size_ = r.empty() ? cv::Size() : r.size();  // an empty region has no size, as in OpenCV
    v.grid_.origin += r.x * grid_.col_step + r.y * grid_.row_step;
    v.grid_.cols = r.width;
    v.grid_.rows = r.height;
    return v;
}

cv::Mat FrameView::crop(const cv::Rect& r) const {
    if (bgra_.empty()) return picture_(r).clone();
    // The bounds OpenCV checks for a region of a picture; an empty region gives an empty image.
    CV_Assert(0 <= r.x && 0 <= r.width && r.x + r.width <= size_.width && 0 <= r.y && 0 <= r.height &&
              r.y + r.height <= size_.height);
    if (r.empty()) return cv::Mat();
    // The caller's pixels behind r form a rectangle too: convert only those, then turn and mirror
    // them the way the whole frame would have been.
    const int xa = ax_ * r.x + bx_ * r.y + x0_;
    const int ya = ay_ * r.x + by_ * r.y + y0_;
    const int cx = r.x + r.width - 1;
    const int cy = r.y + r.height - 1;
    const int xb = ax_ * cx + bx_ * cy + x0_;
    const int yb = ay_ * cx + by_ * cy + y0_;
    const cv::Rect source(std::min(xa, xb), std::min(ya, yb), std::abs(xb - xa) + 1, std::abs(yb - ya) + 1);
    cv::Mat part;
    cv::cvtColor(bgra_(source), part, cv::COLOR_BGRA2BGR);
    if (turn_) rotate_image_90n(part, part, rotation_);
    if (mirror_) cv::flip(part, part, 1);
    return part;
}

cv::Mat FrameView::copy() const { return crop(cv::Rect(cv::Point(), size_)); }

cv::Mat FrameView::resized(const cv::Size& to) const {
    CV_Assert(!empty() && to.width > 0 && to.height > 0);
    if (to == size_) return copy();
    cv::Mat out;
    if (bgra_.empty()) {
        cv::resize(picture_, out, to, 0, 0, cv::INTER_LINEAR);
    } else if (resize_linear_matches_opencv(size_, to)) {
        out = resize_linear(grid_, to);
    } else {
        cv::resize(copy(), out, to, 0, 0, cv::INTER_LINEAR);  // OpenCV takes another way for these sizes
    }
    return out;
}

void KeptFrame::keep(const FrameView& frame, cv::Size to) {
    // Rows can be copied as they are when each frame row is one row of the caller's (no turn).
    const bool rows_as_they_are = !frame.bgra_.empty() && frame.bx_ == 0 && frame.by_ == 1 && frame.y0_ == 0;
    if (!rows_as_they_are || !resize_linear_matches_opencv(frame.size(), to)) {
        cv::Mat picture = frame.resized(to);
        offsets_.clear();
        picture_ = picture;
        return;
    }
    // Everything that can fail comes before anything kept is touched.
    const std::vector<int> rows = resize_linear_rows(frame.rows(), to.height);
    const size_t row_bytes = static_cast<size_t>(frame.cols()) * 4;
    std::vector<std::ptrdiff_t> offsets(static_cast<size_t>(frame.rows()), 0);
    std::vector<unsigned char> storage;
    if (rows_.capacity() < rows.size() * row_bytes) storage.resize(rows.size() * row_bytes);

    if (!storage.empty()) rows_.swap(storage);
    if (rows_.size() != rows.size() * row_bytes) rows_.resize(rows.size() * row_bytes);  // within capacity
    for (size_t k = 0; k < rows.size(); ++k) {
        std::memcpy(rows_.data() + k * row_bytes, frame.bgra_.ptr(rows[k]), row_bytes);
        offsets[static_cast<size_t>(rows[k])] = static_cast<std::ptrdiff_t>(k * row_bytes);
    }
    offsets_.swap(offsets);
    picture_.release();
    grid_ = frame.grid_;
    grid_.origin = nullptr;  // set against rows_ when the picture is made
    column0_ = static_cast<std::ptrdiff_t>(frame.x0_) * 4;
    to_ = to;
}

void KeptFrame::clear() {
    picture_.release();
    offsets_.clear();  // the rows' storage stays for the next frame
}

cv::Mat KeptFrame::picture() const {
    if (!picture_.empty() || offsets_.empty()) return picture_;
    PixelGrid grid = grid_;
    grid.origin = rows_.data() + column0_;  // where frame column 0 lies in each kept row
    grid.row_offsets = offsets_.data();
    return resize_linear(grid, to_);
}

FrameCheck view_frame(const Image* frame, int rotation, bool turn, bool mirror, FrameView& out) {
    const FrameCheck check = check_frame(frame);
    if (check != FrameCheck::Ok) return check;
    FrameView v;
    const size_t stride = static_cast<size_t>(frame->width) * 4;
    try {
        v.bgra_ = cv::Mat(frame->height, frame->width, CV_8UC4, frame->data, stride);
    } catch (const cv::Exception&) {
        return FrameCheck::Failed;
    } catch (const std::bad_alloc&) {
        return FrameCheck::Failed;
    }
    v.rotation_ = rotation;
    v.turn_ = turn;
    v.mirror_ = mirror;
    int w = frame->width;
    int h = frame->height;
    // Follow each step of the preparation backwards from the prepared frame to the caller's pixels.
    auto transpose = [&] {
        std::swap(v.ax_, v.bx_);
        std::swap(v.ay_, v.by_);
        std::swap(w, h);
    };
    auto flip_columns = [&] {  // flip code 1
        v.x0_ += v.ax_ * (w - 1);
        v.y0_ += v.ay_ * (w - 1);
        v.ax_ = -v.ax_;
        v.ay_ = -v.ay_;
    };
    auto flip_rows = [&] {  // flip code 0
        v.x0_ += v.bx_ * (h - 1);
        v.y0_ += v.by_ * (h - 1);
        v.bx_ = -v.bx_;
        v.by_ = -v.by_;
    };
    const int turns = turn ? quarter_turns(rotation) : 0;
    for (int i = 0; i < std::abs(turns); ++i) {
        transpose();
        if (turns > 0) {
            flip_columns();
        } else {
            flip_rows();
        }
    }
    if (mirror) flip_columns();
    v.size_ = cv::Size(w, h);

    const std::ptrdiff_t row_bytes = static_cast<std::ptrdiff_t>(stride);
    v.grid_.origin = frame->data + v.y0_ * row_bytes + static_cast<std::ptrdiff_t>(v.x0_) * 4;
    v.grid_.col_step = v.ay_ * row_bytes + v.ax_ * 4;
    v.grid_.row_step = v.by_ * row_bytes + v.bx_ * 4;
    v.grid_.cols = w;
    v.grid_.rows = h;
    out = std::move(v);
    return FrameCheck::Ok;
}

cv::Mat shrink_to_side(const FrameView& image, int max_side, double* scale) {
    double factor = 1.0;
    cv::Mat result;
    if (image.rows() <= max_side && image.cols() <= max_side) {
        result = image.copy();
    } else {
        int width = 0;
        int height = 0;
        if (image.rows() > image.cols()) {
            factor = static_cast<double>(image.rows()) / max_side;
            height = max_side;
            width = static_cast<int>(image.cols() / factor);
        } else {
            factor = static_cast<double>(image.cols()) / max_side;
            width = max_side;
            height = static_cast<int>(image.rows() / factor);
        }
        // A picture more than max_side times longer than wide would shrink to nothing: refuse it
        // the way the image library refuses an empty size.
        CV_Assert(width > 0 && height > 0);
        result = image.resized(cv::Size(width, height));
    }
    if (scale != nullptr) *scale = factor;
    return result;
}

}  // namespace zev
