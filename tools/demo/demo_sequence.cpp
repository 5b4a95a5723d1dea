#include "demo_sequence.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

namespace zev::demo {

namespace {

// The region of `photo` around `center` that fills a frame at `scale` frame pixels per photo
// pixel, with the face centre at `at` in the frame; parts outside the photo stay black.
cv::Mat view(const cv::Mat& photo, cv::Point2f center, double scale, cv::Point2f at) {
    cv::Mat affine = (cv::Mat_<double>(2, 3) << scale, 0, at.x - scale * center.x, 0, scale, at.y - scale * center.y);
    cv::Mat frame;
    cv::warpAffine(photo, frame, affine, cv::Size(kFrameWidth, kFrameHeight), cv::INTER_CUBIC, cv::BORDER_CONSTANT);
    return frame;
}

}  // namespace

std::vector<Phase> builtin_phases(const cv::Mat& photo, const cv::Rect& face) {
    const cv::Point2f center(face.x + face.width / 2.0f, face.y + face.height / 2.0f);
    // A good distance: the face is about 0.6 of the frame wide, a little below the middle (the kit
    // wants a fifth of the frame free above it).
    const double good = 0.6 * kFrameWidth / face.width;
    const cv::Point2f at(kFrameWidth / 2.0f, kFrameHeight * 0.56f);

    std::vector<Phase> phases;
    phases.push_back({"far away", 2003, 6, 40, view(photo, center, good * 0.45, at)});
    cv::Mat dark;
    view(photo, center, good, at).convertTo(dark, -1, 0.35, 0.0);
    phases.push_back({"dark room", 2005, 6, 40, dark});
    phases.push_back({"too close", 2004, 6, 40, view(photo, center, good * 1.3, at)});
    phases.push_back({"steady", 2000, 1, 150, view(photo, center, good, at)});
    return phases;
}

cv::Mat portrait_frame(const cv::Mat& bgr) {
    cv::Mat cut = bgr;
    if (bgr.cols * 4 > bgr.rows * 3) {
        const int width = bgr.rows * 3 / 4;
        cut = bgr(cv::Rect((bgr.cols - width) / 2, 0, width, bgr.rows));
    }
    const double scale = std::min(static_cast<double>(kFrameWidth) / cut.cols, static_cast<double>(kFrameHeight) / cut.rows);
    cv::Mat out;
    cv::resize(cut, out, cv::Size(), scale, scale, scale > 1.0 ? cv::INTER_CUBIC : cv::INTER_AREA);
    return out;
}

}  // namespace zev::demo
