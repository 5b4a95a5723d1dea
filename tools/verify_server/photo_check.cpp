/*
 * check converts the photo to BGRA, opens a fresh engine under a mutex shared by every call, runs
 * the silent detection kFrames times on that one frame and maps the outcome to a verdict code.
 * Only code 0 with the check requested goes on to ZEVORAN_Silence_Edge on the encoded bytes, and
 * an engine that opened is released before returning.
 */
#include "photo_check.h"

#include <opencv2/imgproc.hpp>

#include "zevoran_facedet_interface.h"

namespace zev::verify {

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
        // A -16 from any pass gives code 2 even when a later pass returns 0; otherwise only the
        // last result counts.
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
        // Mirrored about the vertical axis: in a 640-wide photo a box at x 100 with width 200
        // becomes x 340.
        photo.face_rect[0] = static_cast<float>(bgr.cols) - info.face_rect[0] - info.face_rect[2];
        photo.face_rect[1] = info.face_rect[1];
        photo.face_rect[2] = info.face_rect[2];
        photo.face_rect[3] = info.face_rect[3];
        photo.type = -1;
        // single_image keeps its default unless the call returns 0.
        if (ZEVORAN_Silence_Edge(engine, &photo) == 0) verdict.single_image = photo.type;
    }
    ZEVORAN_Face_Release(engine);
    return verdict;
}

}  // namespace zev::verify
