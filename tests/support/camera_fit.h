// A picture framed the way a camera of another shape would frame the scene: the middle of the
// picture at the camera's aspect, scaled to the camera's size. Header-only for the benchmarks.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace zev {

inline cv::Mat fit_to_camera(const cv::Mat& picture, cv::Size size) {
    const double aspect = static_cast<double>(size.width) / size.height;
    cv::Rect crop(0, 0, picture.cols, picture.rows);
    if (static_cast<double>(picture.cols) / picture.rows > aspect) {
        crop.width = static_cast<int>(picture.rows * aspect);
        crop.x = (picture.cols - crop.width) / 2;
    } else {
        crop.height = static_cast<int>(picture.cols / aspect);
        crop.y = (picture.rows - crop.height) / 2;
    }
    cv::Mat out;
    cv::resize(picture(crop), out, size, 0, 0, cv::INTER_LINEAR);
    return out;
}

}  // namespace zev
