// Head pose on the hand-placed 68-point landmarks of real face photos (the Helen crops in the shared
// datasets). The seven pose points are taken from the 68-point markup: eye corners 36, 39, 42, 45,
// nose tip 30, mouth corners 48, 54.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "helen_faces.h"

namespace {

using Face = zev::testdata::MarkedFace;

struct Angles {
    float pitch, yaw, roll;
};

Angles pose_of(const Face& face) {
    Angles a{};
    EXPECT_TRUE(zev::testdata::markup_pose(face.points, &a.pitch, &a.yaw, &a.roll)) << face.file;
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
    const cv::Point2d left = (cv::Point2d(p[36]) + cv::Point2d(p[39])) * 0.5;
    const cv::Point2d right = (cv::Point2d(p[42]) + cv::Point2d(p[45])) * 0.5;
    const cv::Point2d axis = right - left;
    const double span = std::hypot(axis.x, axis.y);
    const cv::Point2d nose = cv::Point2d(p[30]) - (left + right) * 0.5;
    return {(nose.x * axis.x + nose.y * axis.y) / (span * span),
            std::atan2(axis.y, axis.x) * 180.0 / M_PI};
}

class PoseOnRealFaces : public testing::Test {
protected:
    void SetUp() override {
        faces = zev::testdata::helen_faces();
        if (faces.empty()) GTEST_SKIP() << "Helen annotations not found at " << zev::testdata::helen_annotations();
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
