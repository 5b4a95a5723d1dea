// Leaks one picture's pixels on purpose. The sanitizer build runs it with the test suppressions
// (tests/lsan.supp) and expects LeakSanitizer to report the buffer: the suppressions, meant for
// OpenCV's own set-up allocations, must not hide a picture the kit's code leaks.
#include <opencv2/core.hpp>

int main() {
    cv::Mat picture(64, 64, CV_8UC3, cv::Scalar(1, 2, 3));
    picture.addref();  // one reference too many: the pixels are never freed
    return picture.at<cv::Vec3b>(0, 0)[0] == 1 ? 0 : 1;
}
