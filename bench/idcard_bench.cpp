// Time per frame of the identity-card road (ZEVORAN_IDcard_Detect with the embedded card network),
// at common camera sizes and on a very large frame (whose cost should stay within a few times a
// 1080p frame's, since only the region's network-sized copy is converted), and what loading the
// network on every call would add.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/engine_log.h"
#include "frame_source.h"
#include <opencv2/imgcodecs.hpp>
#include "core/model_registry.h"
#include "core/net_slot.h"
#include "roads/card/idcard_network.h"
#include "test_data.h"
#include "zevoran_facedet_interface.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F>
std::vector<double> time_runs(int runs, F&& f) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t = Clock::now();
        f();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    return ms;
}

}  // namespace

int main() {
    zev::set_log_sink([](const std::string&) {});
    // One thread: figures that do not depend on what else the machine runs (the library itself
    // never changes OpenCV's thread count).
    cv::setNumThreads(1);
    const zev::EmbeddedModel* model = zev::find_embedded_model(zev::kIdcardModelName);
    if (model == nullptr) {
        std::printf("the card network is not embedded in this build\n");
        return 1;
    }
    std::printf("card network: %zu bytes; OpenCV threads: %d\n", model->size, cv::getNumThreads());

    cv::Mat portrait = cv::imread(zev::testdata::astronaut_png(), cv::IMREAD_COLOR);
    if (portrait.empty()) {
        portrait.create(512, 512, CV_8UC3);
        cv::randu(portrait, 0, 255);
    }
    const int runs = 60;
    struct Case {
        cv::Size size;
        int runs;
    };
    const Case cases[] = {{{640, 480}, runs}, {{1280, 720}, runs}, {{1920, 1080}, runs}, {{8000, 8000}, 12}};
    double full_hd = 0, largest = 0;
    for (const Case& c : cases) {
        std::vector<unsigned char> pixels;
        Image frame;
        {
            cv::Mat picture;
            cv::resize(portrait, picture, c.size);
            frame = zev::tools::frame_record(picture, pixels);
        }
        IDcard card;
        ZEVORAN_IDcard_Detect(&frame, 0, &card, 0);  // first call loads the network
        const auto ms = time_runs(c.runs, [&] { ZEVORAN_IDcard_Detect(&frame, 0, &card, 0); });
        std::printf("ZEVORAN_IDcard_Detect %4dx%-4d  median %.2f ms  min %.2f ms  (%d frames)\n", c.size.width,
                    c.size.height, median(ms), *std::min_element(ms.begin(), ms.end()), c.runs);
        if (c.size.width == 1920) full_hd = median(ms);
        largest = median(ms);
    }
    std::printf("8000x8000 frame / 1920x1080 frame: %.1f times the cost\n", largest / full_hd);

    // The network alone, and parsing it from the embedded bytes as a per-call load would.
    zev::NetSlot slot;
    const auto load = time_runs(20, [&] { slot.load_onnx(model->data, model->size); });
    const float mean[3] = {0, 0, 0};
    const float norm[3] = {1 / 255.f, 1 / 255.f, 1 / 255.f};
    cv::Mat input = zev::make_input_blob(portrait, 112, 112, false, mean, norm);
    std::vector<cv::Mat> out;
    slot.run(input, {zev::kIdcardOutputBlob}, out);
    const auto infer = time_runs(runs, [&] { slot.run(input, {zev::kIdcardOutputBlob}, out); });
    std::printf("network inference 112x112     median %.2f ms\n", median(infer));
    std::printf("network load from memory      median %.2f ms\n", median(load));
    // What a road that builds, loads, runs and releases the network on every frame would pay.
    const auto per_call = time_runs(20, [&] {
        zev::NetSlot fresh;
        fresh.load_onnx(model->data, model->size);
        fresh.run(input, {zev::kIdcardOutputBlob}, out);
    });
    std::printf("load + first inference        median %.2f ms  (per frame if the network were not kept)\n",
                median(per_call));
    return 0;
}
