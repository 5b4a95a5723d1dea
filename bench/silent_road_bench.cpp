// Silent road on real frames at 640 x 480, one thread: time per frame beside the time spent inside
// the networks in the same run (their ratio is the cost of the road itself).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <chrono>
#include <cstring>
#include <vector>

#include "engine_log.h"
#include "net_slot.h"
#include "test_data.h"
#include "zevoran_facedet_interface.h"

namespace {

// Fits a picture into a 640 x 480 frame (letterboxed), as a camera would deliver it.
cv::Mat to_vga(const cv::Mat& picture) {
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(40, 40, 40));
    const double s = std::min(640.0 / picture.cols, 480.0 / picture.rows);
    cv::Mat scaled;
    cv::resize(picture, scaled, cv::Size(), s, s, cv::INTER_AREA);
    scaled.copyTo(frame(cv::Rect((640 - scaled.cols) / 2, (480 - scaled.rows) / 2, scaled.cols, scaled.rows)));
    return frame;
}

std::vector<cv::Mat> real_frames() {
    std::vector<cv::Mat> frames;
    cv::Mat astronaut = cv::imread(zev::testdata::astronaut_png());
    if (!astronaut.empty()) frames.push_back(to_vga(astronaut));
    const std::string dlib = zev::testdata::datasets_dir() + "/dlib_examples_faces";
    std::error_code ec;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dlib, ec)) {
        if (e.path().extension() == ".jpg") files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        cv::Mat p = cv::imread(f);
        if (!p.empty()) frames.push_back(to_vga(p));
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    zev::set_log_sink([](const std::string&) {});  // the diagnostics would dominate the timing
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const std::vector<cv::Mat> pictures = real_frames();
    if (pictures.empty()) {
        std::printf("no real frames found (astronaut.png or the dlib photos)\n");
        return 1;
    }
    FACE_ENGINE_HANDLE engine = ZEVORAN_Face_Initialize(0, nullptr);
    if (!engine) {
        std::printf("engine did not open\n");
        return 1;
    }
    ZEVORAN_Face_SetFacePercent(engine, 0.45f, 0.9f);

    std::vector<std::vector<unsigned char>> pixels;
    for (const cv::Mat& p : pictures) {
        cv::Mat bgra;
        cv::cvtColor(p, bgra, cv::COLOR_BGR2BGRA);
        pixels.emplace_back(bgra.data, bgra.data + bgra.total() * 4);
    }
    auto record = std::make_unique<Image>();
    std::vector<double> per_frame;
    zev::NetSlot::reset_network_time();
    const auto run_start = std::chrono::steady_clock::now();
    int accepted = 0;
    for (int r = 0; r < repeats; ++r) {
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Each picture is shown for a few frames, the way a camera shows a still face.
            for (int k = 0; k < 4; ++k) {
                std::memset(record.get(), 0, sizeof(Image));
                record->data = pixels[i].data();
                record->width = 640;
                record->height = 480;
                record->size = static_cast<int>(pixels[i].size());
                Info info{};
                Quality q{};
                const auto t0 = std::chrono::steady_clock::now();
                accepted += ZEVORAN_Face_SilentDetect(engine, record.get(), 0, &info, &q, 0) == 0;
                per_frame.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            }
        }
    }
    const double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - run_start).count();
    const double nets = zev::NetSlot::network_time_ms();
    std::sort(per_frame.begin(), per_frame.end());
    const size_t n = per_frame.size();
    std::printf("silent road, 640x480, 1 thread, %zu frames (%d accepted)\n", n, accepted);
    std::printf("  per frame: median %.2f ms, p10 %.2f ms, p90 %.2f ms, mean %.2f ms\n", per_frame[n / 2],
                per_frame[n / 10], per_frame[n * 9 / 10], total / n);
    std::printf("  networks:  mean %.2f ms per frame\n", nets / n);
    std::printf("  ratio road / networks: %.2f\n", nets > 0 ? total / nets : 0.0);
    ZEVORAN_Face_Release(engine);
    return 0;
}
