// The Helen face crops with their 68-point markup (research data, read from the shared datasets
// folder, never copied): reading, mirroring, the engine's head pose of the markup, and frames cut
// around a marked face.
#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace zev::testdata {

struct MarkedFace {
    std::string file;  // path of the photo
    std::array<cv::Point2f, 68> points;
};

std::string helen_annotations();
// Faces of annotations.csv in file order; empty when the set is absent.
std::vector<MarkedFace> helen_faces();

// The photo and its markup mirrored left to right; the markup's sides swap, so index i still names
// the same part of the face (point 36 stays the image-left outer eye corner).
std::pair<cv::Mat, MarkedFace> mirrored(const cv::Mat& photo, const MarkedFace& face);

// The engine's head pose (degrees) of a marked face, read from the markup's points at the places of
// its seven pose points (eye corners 36, 39, 42, 45, nose tip 30, mouth corners 48, 54); false when
// the pose model cannot read them.
bool markup_pose(const std::array<cv::Point2f, 68>& p, float* pitch, float* yaw, float* roll);
float markup_yaw(const std::array<cv::Point2f, 68>& p);
// Roll in degrees: the slope of the line through the eye centres.
float markup_roll(const std::array<cv::Point2f, 68>& p);

// A 3:4 portrait frame `height` rows high around the markup, whose width is `fraction` of the
// frame's; the outside of the photo is filled by repeating its edge. `to_frame` maps photo points.
struct MarkedFrame {
    cv::Mat frame;
    cv::Point2f offset;
    float scale = 1.f;
    cv::Point2f to_frame(cv::Point2f p) const { return (p - offset) * scale; }
};
MarkedFrame marked_frame(const cv::Mat& photo, const std::array<cv::Point2f, 68>& p, double fraction,
                         int height = 300);

}  // namespace zev::testdata
