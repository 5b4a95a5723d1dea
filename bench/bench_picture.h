// The picture the network benchmarks time: the committed astronaut portrait, or noise of the same
// size when the test data is absent (the timings then still mean something; the outputs do not).
#pragma once

#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "test_data.h"

namespace zev::bench {

inline cv::Mat face_picture() {
    cv::Mat p = cv::imread(zev::testdata::astronaut_png());
    if (!p.empty()) return p;
    std::printf("astronaut.png absent: timing a synthetic picture\n");
    p.create(512, 512, CV_8UC3);
    cv::randu(p, 0, 256);
    return p;
}

}  // namespace zev::bench
