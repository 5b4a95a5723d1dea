#include "photo_check.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "zevoran_facedet_interface.h"

namespace zev::verify {

void photo_face_rect(const float mirrored[4], int width, int height, float out[4]) {
    // Column c of the mirrored frame is column width - 1 - c of the photo, so the box's columns
    // [x, x + w) come back as [width - x - w, width - x); the end may reach the width itself.
    const float left = std::max(0.0f, static_cast<float>(width) - mirrored[0] - mirrored[2]);
    const float top = std::max(0.0f, mirrored[1]);
    const float right = std::min(static_cast<float>(width) - mirrored[0], static_cast<float>(width - 1));
    const float bottom = std::min(mirrored[1] + mirrored[3], static_cast<float>(height - 1));
    out[0] = left;
    out[1] = top;
    out[2] = std::max(0.0f, right - left);
    out[3] = std::max(0.0f, bottom - top);
}

PhotoVerdict PhotoCheck::check(const std::vector<unsigned char>& encoded, const cv::Mat& bgr, bool single_image_check) {
    PhotoVerdict verdict;
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);

    std::lock_guard<std::mutex> lock(engine_mutex_);
    // A new handle per photo: the tracker starts with no face from an earlier request.
    FACE_ENGINE_HANDLE engine = ZEVORAN_Face_Initialize(0, nullptr);
    if (engine == nullptr) {
        verdict.detail = "the engine did not open";
        return verdict;
    }
    Image frame{};
    frame.data = bgra.data;
    frame.width = bgra.cols;
    frame.height = bgra.rows;
    frame.channels = 4;
    frame.size = static_cast<int>(bgra.total() * bgra.elemSize());
    Info info{};
    Quality quality{};
    int result = -4;
    bool several = false;
    for (int i = 0; i < kFrames; ++i) {
        result = ZEVORAN_Face_SilentDetect(engine, &frame, 0, &info, &quality, 0);
        several = several || result == -16;
    }
    verdict.detail = "silent road " + std::to_string(result);
    if (several) {
        verdict.code = 2;
    } else if (result == 0) {
        verdict.code = 0;
    } else if (result == -13) {
        verdict.code = (info.face_status & FACE_STATUS_TOO_BRIGHT) != 0 ? 500213 : 500212;
    } else if (result == -11 || result == -17) {
        verdict.code = 3;
    } else {
        verdict.code = 9;
    }

    if (verdict.code == 0 && single_image_check) {
        // The road reports the box in the mirrored frame; the check reads the photo as it is.
        Image photo{};
        photo.data = const_cast<unsigned char*>(encoded.data());
        photo.size = static_cast<int>(encoded.size());
        photo_face_rect(info.face_rect, bgr.cols, bgr.rows, photo.face_rect);
        photo.type = -1;
        const int result = ZEVORAN_Silence_Edge(engine, &photo);
        if (result == 0) {
            verdict.single_image = photo.type;
        } else if (result == -5) {
            // The kit's decoder refuses what this server's decoder let through (data that ends early
            // or is damaged): the photo is not what the client took.
            verdict.code = 4;
            verdict.detail += "; the single-image check cannot decode the photo";
        }
    }
    ZEVORAN_Face_Release(engine);
    return verdict;
}

}  // namespace zev::verify
