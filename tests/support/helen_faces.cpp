/*
 * Reads the Helen set's CSV of 68-point markup and mirrors a photo with its markup. It reads head
 * pose by placing seven markup points into an 82-point set for PoseEstimation2, and cuts frames
 * around marked faces. Each frame is a 3:4 crop, padded by repeating edges only where it leaves
 * the photo.
 */
#include "helen_faces.h"

#include <cmath>
#include <fstream>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "roads/action/PoseEstimation.h"
#include "test_data.h"

namespace zev::testdata {

std::string helen_annotations() { return datasets_dir() + "/helen_mouth_smile/annotations.csv"; }

std::vector<MarkedFace> helen_faces() {
    std::vector<MarkedFace> faces;
    const std::string path = helen_annotations();
    if (!exists(path)) return faces;
    // Photo names in the CSV are relative to the folder of the annotations file.
    const std::string folder = path.substr(0, path.rfind('/'));
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        // Coordinates come from the first double-quoted field; a line without both quotes is
        // skipped, and a non-numeric item makes std::stof throw.
        const size_t open = line.find('"');
        const size_t close = line.find('"', open + 1);
        if (open == std::string::npos || close == std::string::npos) continue;
        std::stringstream values(line.substr(open + 1, close - open - 1));
        std::vector<float> v;
        std::string item;
        while (std::getline(values, item, ',')) v.push_back(std::stof(item));
        // Only complete markup is kept: 68 x, y pairs, so a line with 134 values is dropped.
        if (v.size() != 136) continue;
        MarkedFace face;
        // The photo name is the line's text before its first comma.
        face.file = folder + "/" + line.substr(0, line.find(','));
        for (size_t i = 0; i < 68; ++i) face.points[i] = cv::Point2f(v[2 * i], v[2 * i + 1]);
        faces.push_back(face);
    }
    return faces;
}

std::pair<cv::Mat, MarkedFace> mirrored(const cv::Mat& photo, const MarkedFace& face) {
    // Markup index of each point's mirror image.
    static const int kMirror[68] = {16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0,
                                    26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 27, 28, 29, 30, 35, 34, 33,
                                    32, 31, 45, 44, 43, 42, 47, 46, 39, 38, 37, 36, 41, 40, 54, 53, 52,
                                    51, 50, 49, 48, 59, 58, 57, 56, 55, 64, 63, 62, 61, 60, 67, 66, 65};
    cv::Mat flipped;
    cv::flip(photo, flipped, 1);
    MarkedFace out;
    out.file = face.file + " (mirrored)";
    for (size_t i = 0; i < 68; ++i) {
        // Each point takes its mirror partner's position, so an index keeps naming the same image
        // side; x becomes cols - 1 - x, e.g. 10 in a 100-wide photo becomes 89.
        const cv::Point2f& p = face.points[static_cast<size_t>(kMirror[i])];
        out.points[i] = cv::Point2f(static_cast<float>(photo.cols - 1) - p.x, p.y);
    }
    return {flipped, out};
}

bool markup_pose(const std::array<cv::Point2f, 68>& p, float* pitch, float* yaw, float* roll) {
    // The pose points of the 82-point set and the markup's points at the same places.
    const int ours[7] = {16, 20, 28, 24, 32, 43, 49};
    const int markup[7] = {36, 39, 42, 45, 30, 48, 54};
    // Only the seven pose indices are filled, rounded to whole pixels; the other points stay at
    // (0, 0).
    std::vector<cv::Point> points(82);
    for (int i = 0; i < 7; ++i) {
        const cv::Point2f& q = p[static_cast<size_t>(markup[i])];
        points[static_cast<size_t>(ours[i])] =
            cv::Point(static_cast<int>(std::lround(q.x)), static_cast<int>(std::lround(q.y)));
    }
    float w = 0, h = 0;
    bool measured = false;
    return PoseEstimation2(points, pitch, yaw, roll, false, measured, w, h);
}

float markup_yaw(const std::array<cv::Point2f, 68>& p) {
    float pitch = 0, yaw = 0, roll = 0;
    // The success flag is ignored, so yaw starts at 0 and holds whatever the call left there.
    markup_pose(p, &pitch, &yaw, &roll);
    return yaw;
}

float markup_roll(const std::array<cv::Point2f, 68>& p) {
    cv::Point2f left(0, 0), right(0, 0);
    for (size_t i = 36; i < 42; ++i) left += p[i] / 6.f;
    for (size_t i = 42; i < 48; ++i) right += p[i] / 6.f;
    // Example: the right centre 100 px further right and 10 px lower gives atan2(10, 100), about
    // 5.71 degrees; image y grows downward, so a lower image-right eye gives positive roll.
    return static_cast<float>(std::atan2(right.y - left.y, right.x - left.x) * 180.0 / M_PI);
}

MarkedFrame marked_frame(const cv::Mat& photo, const std::array<cv::Point2f, 68>& p, double fraction, int height) {
    // The frame is sized from the markup's bounding box, not from a detector box.
    cv::Point2f lo = p[0], hi = p[0];
    for (const cv::Point2f& q : p) {
        lo = cv::Point2f(std::min(lo.x, q.x), std::min(lo.y, q.y));
        hi = cv::Point2f(std::max(hi.x, q.x), std::max(hi.y, q.y));
    }
    const int cw = static_cast<int>((hi.x - lo.x) / fraction);
    const int ch = cw * 4 / 3;
    const int x0 = static_cast<int>((lo.x + hi.x) * 0.5f - cw / 2.f);
    const int y0 = static_cast<int>((lo.y + hi.y) * 0.5f - ch / 2.f);
    // Each side is padded by exactly the frame's overhang, so the crop at (x0 + left, y0 + top)
    // always fits inside padded.
    const int top = std::max(0, -y0), left = std::max(0, -x0);
    const int bottom = std::max(0, y0 + ch - photo.rows), right = std::max(0, x0 + cw - photo.cols);
    cv::Mat padded;
    cv::copyMakeBorder(photo, padded, top, bottom, left, right, cv::BORDER_REPLICATE);
    MarkedFrame f;
    f.scale = static_cast<float>(height) / static_cast<float>(ch);
    cv::resize(padded(cv::Rect(x0 + left, y0 + top, cw, ch)), f.frame,
               cv::Size(static_cast<int>(std::lround(cw * f.scale)), height), 0, 0, cv::INTER_AREA);
    // The offset is in photo coordinates, so to_frame maps markup points straight into the frame.
    f.offset = cv::Point2f(static_cast<float>(x0), static_cast<float>(y0));
    return f;
}

}  // namespace zev::testdata
