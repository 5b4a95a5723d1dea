// The mouth action must not pass on a face whose mouth stays closed: real faces with closed lips
// (Helen photos of the shared datasets whose markup shows the lips together), each held still in a
// camera-sized frame with a pixel or two of shake, replayed through the flat interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <opencv2/imgproc.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frames.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "test_data.h"
#include "zevoran_facedet_interface.h"

namespace {

struct Photo {
    std::string file;
    float lip_gap = 0;  // inner-lip distance over the mouth's width, from the 68-point markup
};

// annotations.csv: filename,smile,mouth_open,"x0, y0, ... x67, y67",labeled
std::vector<Photo> closed_mouth_photos(const std::string& csv, size_t wanted) {
    std::ifstream in(csv);
    std::vector<Photo> out;
    std::string line;
    std::getline(in, line);  // header
    while (out.size() < wanted && std::getline(in, line)) {
        const size_t q0 = line.find('"');
        const size_t q1 = line.find('"', q0 + 1);
        if (q0 == std::string::npos || q1 == std::string::npos) continue;
        std::stringstream head(line.substr(0, q0));
        std::string file, smile, open;
        std::getline(head, file, ',');
        std::getline(head, smile, ',');
        std::getline(head, open, ',');
        if (smile != "0" || open != "0") continue;
        std::vector<float> v;
        std::stringstream pts(line.substr(q0 + 1, q1 - q0 - 1));
        std::string item;
        while (std::getline(pts, item, ',')) v.push_back(std::stof(item));
        if (v.size() != 136) continue;
        auto dist = [&](int a, int b) { return std::hypot(v[2 * a] - v[2 * b], v[2 * a + 1] - v[2 * b + 1]); };
        const float gap = (dist(61, 67) + dist(62, 66) + dist(63, 65)) / 3.0f / std::max(dist(48, 54), 1.0f);
        if (gap < 0.02f) out.push_back({file, gap});
    }
    return out;
}

// The face photo as a 640 x 480 camera frame: widened with its own border, the face about 270 pixels.
cv::Mat camera_frame(const cv::Mat& photo) {
    const int side = std::max(photo.cols, photo.rows);
    const int pad = static_cast<int>(0.4 * side);
    cv::Mat padded;
    cv::copyMakeBorder(photo, padded, pad + (side - photo.rows) / 2, pad + (side - photo.rows + 1) / 2,
                       pad + (side - photo.cols) / 2, pad + (side - photo.cols + 1) / 2, cv::BORDER_REPLICATE);
    cv::Mat square;
    cv::resize(padded, square, cv::Size(480, 480), 0, 0, cv::INTER_AREA);
    cv::Mat frame;
    cv::copyMakeBorder(square, frame, 0, 0, 80, 80, cv::BORDER_REPLICATE);
    return frame;
}

TEST(MouthAction, NeverPassesOnAClosedMouth) {
    const std::string folder = zev::testdata::datasets_dir() + "/helen_mouth_smile";
    if (!zev::testdata::exists(folder + "/annotations.csv")) GTEST_SKIP() << "Helen photos not found in " << folder;
    const std::vector<Photo> photos = closed_mouth_photos(folder + "/annotations.csv", 6);
    ASSERT_EQ(photos.size(), 6u);

    zev::ManualClock clock;
    zev::LogCapture log;
    std::mt19937 shake(5);
    std::uniform_int_distribution<int> px(-2, 2);
    int rated = 0;
    for (const Photo& p : photos) {
        const cv::Mat photo = zev::read_bgr(folder + "/" + p.file);
        ASSERT_FALSE(photo.empty()) << p.file;
        const cv::Mat still = camera_frame(photo);
        FACE_ENGINE_HANDLE handle = ZEVORAN_Face_Initialize(0, nullptr);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(ZEVORAN_Face_SetAliveType(handle, 35), 0) << "mouth only";
        // Four seconds at 10 frames a second.
        for (int i = 0; i < 40; ++i) {
            clock.advance(100);
            const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, px(shake), 0, 1, px(shake));
            cv::Mat moved;
            cv::warpAffine(still, moved, m, still.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            zev::OwnedFrame frame = zev::make_frame(moved);
            Info info{};
            log.clear();
            const int code = ZEVORAN_Face_AliveDetect(handle, frame.get(), 0, &info, 0);
            EXPECT_NE(code, FACE_SUCCESS) << p.file << " (lip gap " << p.lip_gap << ") frame " << i;
            rated += log.contains("Mouth score:") ? 1 : 0;
        }
        ZEVORAN_Face_Release(handle);
    }
    // The mouth network must actually have looked at most frames, or the test proves nothing.
    EXPECT_GT(rated, 6 * 40 / 2);
}

}  // namespace
