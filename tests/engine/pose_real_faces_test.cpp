// Head pose on the hand-placed 68-point landmarks of real face photos (the Helen crops in the shared
// datasets). The seven pose points are taken from the 68-point markup: eye corners 36, 39, 42, 45,
// nose tip 30, mouth corners 48, 54.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PoseEstimation.h"
#include "test_data.h"

namespace {

struct Face {
    std::string file;
    std::vector<cv::Point2d> points;  // 68
};

std::vector<Face> read_helen_annotations(const std::string& path) {
    std::vector<Face> faces;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        const size_t open = line.find('"');
        const size_t close = line.find('"', open + 1);
        if (open == std::string::npos || close == std::string::npos) continue;
        std::stringstream values(line.substr(open + 1, close - open - 1));
        std::vector<double> v;
        std::string item;
        while (std::getline(values, item, ',')) v.push_back(std::stod(item));
        if (v.size() != 136) continue;
        Face face{line.substr(0, line.find(',')), {}};
        for (size_t i = 0; i < 68; ++i) face.points.emplace_back(v[2 * i], v[2 * i + 1]);
        faces.push_back(std::move(face));
    }
    return faces;
}

struct Angles {
    float pitch, yaw, roll;
};

Angles pose_of(const Face& face) {
    // 82-point pose indices and the 68-point markup's points at the same places.
    const int ours[7] = {16, 20, 28, 24, 32, 43, 49};
    const int markup[7] = {36, 39, 42, 45, 30, 48, 54};
    std::vector<cv::Point> points(82);
    for (int i = 0; i < 7; ++i) {
        const cv::Point2d& p = face.points[static_cast<size_t>(markup[i])];
        points[static_cast<size_t>(ours[i])] = cv::Point(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    }
    Angles a{};
    bool measured = false;
    float w = 0, h = 0;
    EXPECT_TRUE(PoseEstimation2(points, &a.pitch, &a.yaw, &a.roll, false, measured, w, h)) << face.file;
    return a;
}

// Geometry of the markup itself, independent of the pose model: where the nose tip lies along the eye
// line (as a share of the eye distance, positive towards the image's right) and the eye line's slope.
struct Geometry {
    double nose_offset;
    double eye_line_degrees;
};

Geometry geometry_of(const Face& face) {
    const auto& p = face.points;
    const cv::Point2d left = (p[36] + p[39]) * 0.5;
    const cv::Point2d right = (p[42] + p[45]) * 0.5;
    const cv::Point2d axis = right - left;
    const double span = std::hypot(axis.x, axis.y);
    const cv::Point2d nose = p[30] - (left + right) * 0.5;
    return {(nose.x * axis.x + nose.y * axis.y) / (span * span),
            std::atan2(axis.y, axis.x) * 180.0 / M_PI};
}

class PoseOnRealFaces : public testing::Test {
protected:
    void SetUp() override {
        const std::string path = zev::testdata::datasets_dir() + "/helen_mouth_smile/annotations.csv";
        if (!zev::testdata::exists(path)) GTEST_SKIP() << "Helen annotations not found at " << path;
        faces = read_helen_annotations(path);
        ASSERT_GT(faces.size(), 800u);
    }
    std::vector<Face> faces;
};

TEST_F(PoseOnRealFaces, FrontalFacesReadNearZeroYawAndRoll) {
    int frontal = 0;
    double yaw_sum = 0;
    for (const Face& face : faces) {
        const Geometry g = geometry_of(face);
        if (std::fabs(g.nose_offset) >= 0.03 || std::fabs(g.eye_line_degrees) >= 3) continue;
        ++frontal;
        const Angles a = pose_of(face);
        EXPECT_LT(std::fabs(a.yaw), 6) << face.file;
        EXPECT_LT(std::fabs(a.roll), 8) << face.file;
        yaw_sum += std::fabs(a.yaw);
    }
    ASSERT_GE(frontal, 50);
    EXPECT_LT(yaw_sum / frontal, 2.5) << "mean |yaw| of " << frontal << " frontal faces";
}

TEST_F(PoseOnRealFaces, TurnedAndTiltedFacesReadTheirSide) {
    int turned = 0, tilted = 0;
    for (const Face& face : faces) {
        const Geometry g = geometry_of(face);
        const Angles a = pose_of(face);
        // Yaw grows as the nose moves towards the image's left.
        if (g.nose_offset > 0.15) {
            EXPECT_LT(a.yaw, -5) << face.file;
            ++turned;
        } else if (g.nose_offset < -0.15) {
            EXPECT_GT(a.yaw, 5) << face.file;
            ++turned;
        }
        // Roll grows as the image-right side of the face moves down.
        if (g.eye_line_degrees > 8) {
            EXPECT_GT(a.roll, 3) << face.file;
            ++tilted;
        } else if (g.eye_line_degrees < -8) {
            EXPECT_LT(a.roll, -3) << face.file;
            ++tilted;
        }
    }
    EXPECT_GE(turned, 100);
    EXPECT_GE(tilted, 100);
}

}  // namespace
