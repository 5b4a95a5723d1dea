// Milliseconds per inference of each embedded face network on one thread: the network alone, and
// the engine call around it (input conversion and output decoding included). Prints the median
// and the spread (10th to 90th percentile, minimum, maximum) over repeated runs.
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
#include "networks/iqa_sharpness.h"
#include "networks/ncnn_feature_extractor.h"
#include "networks/ncnnssd.h"
#include "step_timing.h"

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    cv::setNumThreads(1);
    zev::set_log_sink([](const std::string&) {});  // the engine's step lines would swamp the figures
    const cv::Mat photo = zev::bench::face_picture();
    cv::Mat frame;  // a portrait frame at the engine's analysis size
    cv::resize(photo(cv::Rect(96, 0, 384, 512)), frame, cv::Size(225, 300), 0, 0, cv::INTER_AREA);
    const cv::Mat face_crop = photo(cv::Rect(160, 62, 132, 132)).clone();
    const cv::Mat quality_crop = photo(cv::Rect(126, 30, 200, 200)).clone();

    std::printf("one thread (cv::setNumThreads(1)); OpenCV %s\n", CV_VERSION);
    struct Net {
        const char* name;
        int size;
        bool swap;
        float mean[3], norm[3];
        std::vector<std::string> outputs;
        cv::Mat input;
    };
    const Net nets[] = {
        {"face_detect", 260, true, {127.5f, 127.5f, 127.5f}, {1, 1, 1}, {"109"}, frame},
        {"landmarks_qzn", 160, true, {127.5f, 127.5f, 127.5f}, {1 / 255.f, 1 / 255.f, 1 / 255.f}, {"128", "121"},
         face_crop},
        {"iqa_pelto", 160, true, {123.675f, 116.28f, 103.53f}, {0.017124753f, 0.017507002f, 0.017429194f}, {"63"},
         quality_crop(cv::Rect(19, 19, 160, 160)).clone()},
    };
    for (const Net& n : nets) {
        zev::NetSlot slot;
        if (!slot.load_embedded(n.name)) {
            std::printf("%s: not embedded\n", n.name);
            continue;
        }
        const cv::Mat blob = zev::make_input_blob(n.input, n.size, n.size, n.swap, n.mean, n.norm);
        std::vector<cv::Mat> out;
        zev::bench::time_step((std::string(n.name) + " network").c_str(), [&] { slot.run(blob, n.outputs, out); }, runs);
    }

    ncnnssd det;
    if (det.init()) {
        std::vector<ssdFaceRect> faces;
        cv::Mat f = frame.clone();
        zev::bench::time_step("ncnnssd::detect (225 x 300 frame)", [&] { det.detect(f.data, f.rows, f.cols, faces, 260, 260, 0.6f); },
               runs);
    }
    CNCNNFeatureExtractor2 ex;
    ex.Init();
    std::vector<float> pts;
    zev::bench::time_step("CNCNNFeatureExtractor2::ExtractFeature", [&] { ex.ExtractFeature(face_crop, pts); }, runs);
    zev::SharpnessRater rater;
    rater.load();
    zev::bench::time_step("SharpnessRater::rate (200 x 200)",
                          [&] { rater.rate(quality_crop, zev::log_identity::kIsblur); }, runs);
    return 0;
}
