// Milliseconds spent in the action road's five small networks on one thread: each network alone on
// a real crop, and the engine calls that cut, convert and rate (the presence checks of the whole-face
// gate, the blink and mouth detectors). Prints the median and the spread over repeated runs.
// Usage: action_nets_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench_picture.h"
#include "core/engine_log.h"
#include "core/net_slot.h"
#include "roads/action/whole_face_gate.h"
#include "networks/ncnn_feature_extractor.h"
#include "roads/action/LivDetProcess.h"
#include "step_timing.h"

namespace {

cv::Rect bounds(const std::vector<cv::Point2f>& pts, int first, int last) {
    std::vector<cv::Point2f> part(pts.begin() + first, pts.begin() + last + 1);
    return cv::boundingRect(part);
}

// A portrait at the engine's detection size and its 82 points from the landmark network.
struct Portrait {
    cv::Mat frame;
    std::vector<cv::Point2f> pts;
    std::vector<short> shorts;  // the points as the detectors take them: x, y, x, y...
};

bool find_portrait(Portrait& portrait) {
    const cv::Mat photo = zev::bench::face_picture();
    cv::resize(photo(cv::Rect(96, 0, 384, 512)), portrait.frame, cv::Size(225, 300), 0, 0, cv::INTER_AREA);
    CNCNNFeatureExtractor2 landmarks;
    landmarks.Init();
    const cv::Rect square(17, 16, 118, 118);
    std::vector<float> raw;
    landmarks.ExtractFeature(portrait.frame(square).clone(), raw);
    if (raw.size() != 164) return false;
    for (size_t i = 0; i < 82; ++i) {
        portrait.pts.emplace_back(raw[2 * i] + static_cast<float>(square.x), raw[2 * i + 1] + static_cast<float>(square.y));
        portrait.shorts.push_back(static_cast<short>(portrait.pts.back().x));
        portrait.shorts.push_back(static_cast<short>(portrait.pts.back().y));
    }
    return true;
}

// Each network alone on the portrait's eye or mouth crop, then the most a frame runs of them.
void time_networks(const Portrait& portrait, int runs) {
    cv::Mat gray;
    cv::cvtColor(portrait.frame, gray, cv::COLOR_BGR2GRAY);
    const cv::Mat eye = gray(bounds(portrait.pts, 16, 23) + cv::Size(4, 4) - cv::Point(2, 2)).clone();
    const cv::Mat mouth = portrait.frame(bounds(portrait.pts, 43, 60) + cv::Size(8, 8) - cv::Point(4, 4)).clone();

    const float none[3] = {0, 0, 0};
    const float by256[3] = {0.00390625f, 0.00390625f, 0.00390625f};
    const float mean[3] = {123.675f, 116.28f, 103.53f};
    const float norm[3] = {0.01712475f, 0.017507f, 0.0174291953f};
    const cv::Mat eye_blob = zev::make_input_blob(eye, 24, 24, false, none, by256);
    const cv::Mat part_blob = zev::make_input_blob(mouth, 64, 64, true, mean, norm);
    struct Net {
        const char* name;
        const char* output;
        const cv::Mat* blob;
    };
    const Net nets[] = {{"ncnn_havEye_proto", "8", &eye_blob},
                        {"ncnn_blink_proto", "8", &eye_blob},
                        {"mouth_pelto", "63", &part_blob},
                        {"eye_exist", "63", &part_blob},
                        {"mouth_exist", "63", &part_blob}};
    double networks_per_frame = 0;
    for (const Net& n : nets) {
        zev::NetSlot slot;
        if (!slot.load_embedded(n.name)) {
            std::printf("%s: not embedded\n", n.name);
            continue;
        }
        std::vector<cv::Mat> out;
        const double t = zev::bench::time_step((std::string(n.name) + " network").c_str(), [&] { slot.run(*n.blob, {n.output}, out); },
                                runs);
        // Per frame the whole-face gate rates the mouth and both eyes; the blink detector runs
        // have-eye and blink on both eyes.
        const std::string name = n.name;
        networks_per_frame += (name == "eye_exist" || name == "ncnn_havEye_proto" || name == "ncnn_blink_proto") ? 2 * t : t;
    }
    std::printf("%-46s %7.3f ms  (mouth and eye presence x 2, have-eye and blink x 2, mouth state)\n",
                "networks of one frame, at most", networks_per_frame);
}

// The engine calls that cut, convert and rate: the presence checks, the blink and mouth detectors.
void time_engine_calls(const Portrait& portrait, int runs) {
    std::vector<cv::Point2f> pts = portrait.pts;  // the presence checks take them by reference
    const std::vector<short>& shorts = portrait.shorts;
    zev::WholeFaceGate gate;
    gate.load_networks();
    Info info{};
    cv::Mat image = portrait.frame.clone();
    zev::bench::time_step("isMouthExist (crop, input, network, verdict)", [&] { gate.isMouthExist(pts, image, &info); }, runs);
    zev::bench::time_step("isEyeExist (both eyes)", [&] { gate.isEyeExist(pts, image, &info); }, runs);
    CLivDetectBlink blink;
    blink.SetProcessingTime(1e12);
    int error = 0;
    zev::bench::time_step("CLivDetectBlink::Processing (face frame)", [&] { blink.Processing(shorts.data(), 82, image, &error); }, runs);
    CLivDetectMouth mouth_detector;
    mouth_detector.SetProcessingTime(1e12);
    zev::bench::time_step("CLivDetectMouth::Processing (face frame)",
           [&] { mouth_detector.Processing(shorts.data(), 82, image, &error); }, runs);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    cv::setNumThreads(1);
    zev::set_log_sink([](const std::string&) {});  // the engine's step lines would swamp the figures
    std::printf("one thread (cv::setNumThreads(1)); OpenCV %s\n", CV_VERSION);
    Portrait portrait;
    if (!find_portrait(portrait)) {
        std::printf("no landmarks on the portrait: nothing to time\n");
        return 1;
    }
    time_networks(portrait, runs);
    time_engine_calls(portrait, runs);
    return 0;
}
