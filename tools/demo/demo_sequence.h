// The demo's built-in camera sequence, made from one face photo: the user first holds the phone too
// far away, then stands in a dark room, then comes too close, and finally holds still at a good
// distance. Each phase names the guidance event it should draw from the kit.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace zev::demo {

struct Phase {
    std::string name;
    int64_t expected = 0;  // the event that shows the phase was understood
    int minFrames = 0;     // frames shown at least
    int maxFrames = 0;     // frames shown at most (also when the event never comes)
    cv::Mat frame;         // BGR, kFrameWidth x kFrameHeight
};

constexpr int kFrameWidth = 360;
constexpr int kFrameHeight = 480;

// The phases for `photo`, a portrait in which the face region `face` (photo pixels, roughly the
// square from forehead to chin) is seen upright.
std::vector<Phase> builtin_phases(const cv::Mat& photo, const cv::Rect& face);

// A landscape video frame as a phone held upright frames it: the centre cut to 3:4 and scaled to
// the demo's frame size. Portrait frames are only scaled.
cv::Mat portrait_frame(const cv::Mat& bgr);

}  // namespace zev::demo
