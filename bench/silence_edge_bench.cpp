// Time of one single-image liveness check (JPEG decoding, box, crop, network) on one thread, and
// of the network run alone. Uses the astronaut portrait when python3-skimage is installed. Then the
// time and peak memory of refusing JPEG headers that claim huge pictures (decompression bombs).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sys/resource.h>
#include <vector>

#include "core/engine_log.h"
#include "interface/facedet_backend.h"
#include "jpeg_streams.h"
#include "test_data.h"
#include "testing/backend_probe.h"
#include "zevoran_facedet_interface.h"

namespace {

// The vector is taken by value, so sorting leaves the caller's order. Returns the element at
// size/2, the upper middle for even counts (200 runs give index 100), and needs at least one
// value.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times each call of f separately on the steady clock and returns the milliseconds in call order,
// with no warm-up of its own.
template <typename F>
std::vector<double> time_runs(int runs, F&& f) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return ms;
}

// On Linux ru_maxrss is the process's peak resident size in kilobytes. It only grows, so a
// difference between two readings shows a new high-water mark, not the memory in use.
long peak_resident_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main() {
    cv::setNumThreads(1);
    zev::set_log_sink([](const std::string&) {});  // the check logs every step; keep the figures readable

    // An unreadable file leaves picture empty; a flat 512 x 512 colour picture is then timed
    // instead, with the same face box.
    cv::Mat picture = cv::imread(zev::testdata::astronaut_png(), cv::IMREAD_COLOR);
    float face[4] = {177, 66, 95, 95};
    if (picture.empty()) {
        picture = cv::Mat(512, 512, CV_8UC3, cv::Scalar(90, 110, 140));
        std::printf("astronaut.png not found: timing a plain picture\n");
    }
    std::vector<unsigned char> jpeg;
    // Encoded once at quality 95, so every run decodes the same bytes.
    cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95});

    FACE_ENGINE_HANDLE handle = ZEVORAN_Face_Initialize(0, nullptr);
    if (handle == nullptr || !zev::testing::backend_fields(handle).m_silentNet.loaded()) {
        std::printf("no anti-spoofing network embedded\n");
        return 1;
    }
    Image image;
    // Zeroing the record leaves every field other than data, size and face_rect at zero.
    std::memset(&image, 0, sizeof image);
    image.data = jpeg.data();
    image.size = static_cast<int>(jpeg.size());
    std::memcpy(image.face_rect, face, sizeof face);

    const int runs = 200;
    int code = 0;
    // Ten untimed calls come first, so one-time costs stay out of the figures; code keeps the last
    // call's result.
    time_runs(10, [&] { code = ZEVORAN_Silence_Edge(handle, &image); });  // warm-up
    const std::vector<double> check = time_runs(runs, [&] { code = ZEVORAN_Silence_Edge(handle, &image); });

    // A constant 1 x 3 x 80 x 80 input times the network without any decoding or cropping.
    cv::Mat blob({1, 3, 80, 80}, CV_32F, cv::Scalar(128));
    std::vector<cv::Mat> out;
    auto& net = zev::testing::backend_fields(handle).m_silentNet;
    const std::vector<double> network = time_runs(runs, [&] { net.run(blob, {"181"}, out); });

    std::printf("ZEVORAN_Silence_Edge, %dx%d JPEG of %zu bytes, one thread, %d runs\n", picture.cols, picture.rows,
                jpeg.size(), runs);
    std::printf("  whole check: median %.3f ms, min %.3f ms (result %d, type %d)\n", median(check),
                *std::min_element(check.begin(), check.end()), code, image.type);
    std::printf("  network alone: median %.3f ms, min %.3f ms\n", median(network),
                *std::min_element(network.begin(), network.end()));

    for (const int side : {20000, 32000}) {
        std::vector<unsigned char> bomb = zev::testjpeg::header_claiming(side, side);
        Image claimed;
        std::memset(&claimed, 0, sizeof claimed);
        claimed.data = bomb.data();
        claimed.size = static_cast<int>(bomb.size());
        std::memcpy(claimed.face_rect, face, sizeof face);
        // Read just before the refusals, so the printed difference is how far they raised the
        // peak, and zero if they stayed under it.
        const long peak_before = peak_resident_kb();
        const std::vector<double> refused = time_runs(runs, [&] { code = ZEVORAN_Silence_Edge(handle, &claimed); });
        std::printf("  %zu-byte JPEG claiming %dx%d: result %d, median %.3f ms, max %.3f ms, peak memory +%ld kB\n",
                    bomb.size(), side, side, code, median(refused), *std::max_element(refused.begin(), refused.end()),
                    peak_resident_kb() - peak_before);
    }
    ZEVORAN_Face_Release(handle);
    return 0;
}
