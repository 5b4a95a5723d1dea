/*
 * Tests PoseEstimation2, which reads pitch, yaw and roll from seven of the 82 landmarks by a
 * linear formula over their offsets divided by a face extent. The extent is kept between calls in
 * the caller's bRatio, w and h, and is measured only while bRatio is false. Worked cases are
 * checked against values computed independently. Other tests cover bias terms, reuse of the
 * measured scale, the extent on negative rows, sensitivity to the nose tip, scripted layouts,
 * refusals that write nothing, and recovery after a flat frame.
 */
#include <gtest/gtest.h>

#include <vector>

#include "face_layout.h"
#include "roads/action/PoseEstimation.h"

namespace {

// Seven landmark indices read by the pose; the largest is 49, which is why fifty points are
// enough.
constexpr int kPoseIndex[7] = {16, 20, 28, 24, 32, 43, 49};

// 82 points, all at the origin except the seven the pose reads (given in the order above).
std::vector<cv::Point> seven_points(const std::vector<cv::Point>& seven) {
    std::vector<cv::Point> points(82);
    for (int i = 0; i < 7; ++i) points[kPoseIndex[i]] = seven[i];
    return points;
}

// Pairs consecutive shorts into (x, y) points and drops an odd value left at the end.
std::vector<cv::Point> to_points(const std::vector<short>& shorts) {
    std::vector<cv::Point> points;
    for (size_t i = 0; i + 1 < shorts.size(); i += 2) points.emplace_back(shorts[i], shorts[i + 1]);
    return points;
}

struct Pose {
    // Sentinel values that show whether PoseEstimation2 wrote its outputs.
    float pitch = -99, yaw = -99, roll = -99;
};

struct Scale {
    bool bRatio = false;
    float w = -7, h = -7;
};

// xy asks for separate x and y extents; otherwise w and h both take the vertical extent.
bool estimate(std::vector<cv::Point> points, Pose& pose, Scale& scale, bool xy = false) {
    return PoseEstimation2(points, &pose.pitch, &pose.yaw, &pose.roll, xy, scale.bRatio, scale.w, scale.h);
}

// Expected angles computed independently in double precision (numpy) from the coefficient table.
TEST(PoseEstimation, WorkedValues) {
    const struct {
        const char* name;
        std::vector<cv::Point> seven;
        bool xy;
        float w, h, pitch, yaw, roll;
    } cases[] = {
        {"frontal", {{100, 200}, {160, 200}, {240, 200}, {300, 200}, {202, 276}, {140, 400}, {260, 400}}, false,
         200, 200, 0.144562f, -0.047772f, 0.303765f},
        {"short face", {{100, 200}, {160, 200}, {240, 200}, {300, 200}, {200, 280}, {140, 350}, {260, 350}}, false,
         150, 150, 9.875583f, 0.591703f, 0.060949f},
        {"short face, x and y scales", {{100, 200}, {160, 200}, {240, 200}, {300, 200}, {200, 280}, {140, 350}, {260, 350}},
         true, 200, 150, 10.451478f, 1.092798f, 0.529753f},
        {"rolled 10 degrees", {{119, 184}, {178, 195}, {257, 208}, {316, 219}, {206, 277}, {124, 388}, {242, 409}}, false,
         225, 225, -1.594572f, -0.559765f, 11.171375f},
        {"turned", {{110, 205}, {160, 200}, {240, 200}, {300, 200}, {170, 300}, {150, 398}, {260, 400}}, false, 200, 200,
         7.809540f, 19.135130f, -1.376178f},
        {"turned, x and y scales", {{110, 205}, {160, 200}, {240, 200}, {300, 200}, {170, 300}, {150, 398}, {260, 400}},
         true, 190, 200, 7.729151f, 19.994882f, -1.516839f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pose pose;
        Scale scale;
        // With bRatio false, the call measures the extent. In the "rolled" case, x spreads over
        // 197 and y over 225, so without xy both w and h are 225; in "short face" with xy, w is
        // 200 and h is 150.
        ASSERT_TRUE(estimate(seven_points(c.seven), pose, scale, c.xy));
        EXPECT_TRUE(scale.bRatio);
        EXPECT_FLOAT_EQ(scale.w, c.w);
        EXPECT_FLOAT_EQ(scale.h, c.h);
        EXPECT_NEAR(pose.pitch, c.pitch, 2e-4);
        EXPECT_NEAR(pose.yaw, c.yaw, 2e-4);
        EXPECT_NEAR(pose.roll, c.roll, 2e-4);
    }
}

TEST(PoseEstimation, ZeroOffsetsGiveTheBiasTerms) {
    // With a measured scale, seven points on one spot have no offsets at all.
    Pose pose;
    // The scale is already marked measured, so all-zero offsets leave only the constant term of
    // each angle.
    Scale scale{true, 120, 120};
    const cv::Point spot(150, 150);
    ASSERT_TRUE(estimate(seven_points({spot, spot, spot, spot, spot, spot, spot}), pose, scale));
    EXPECT_FLOAT_EQ(pose.pitch, -16.1f);
    EXPECT_FLOAT_EQ(pose.yaw, 1.47175f);
    EXPECT_FLOAT_EQ(pose.roll, 4.03941f);
}

TEST(PoseEstimation, ScaleIsMeasuredOnceAndReused) {
    const std::vector<short> face = zev::layout::frontal_face();
    Pose first, second;
    Scale scale;
    ASSERT_TRUE(estimate(to_points(face), first, scale));
    EXPECT_TRUE(scale.bRatio);
    EXPECT_FLOAT_EQ(scale.w, zev::layout::kPoseExtent);
    EXPECT_FLOAT_EQ(scale.h, zev::layout::kPoseExtent);

    // The same head pose on a face twice as large: the old extent divides offsets twice as large.
    ASSERT_TRUE(estimate(to_points(zev::layout::scaled(face, 2.0f)), second, scale));
    EXPECT_FLOAT_EQ(scale.h, zev::layout::kPoseExtent) << "the scale is kept";
    EXPECT_NEAR(second.pitch + 16.1f, 2 * (first.pitch + 16.1f), 1e-3);
    EXPECT_NEAR(second.yaw - 1.47175f, 2 * (first.yaw - 1.47175f), 1e-3);
    EXPECT_NEAR(second.roll - 4.03941f, 2 * (first.roll - 4.03941f), 1e-3);
}

TEST(PoseEstimation, ExtentOfNegativeRowsRunsToZero) {
    Pose pose;
    Scale scale;
    ASSERT_TRUE(estimate(seven_points({{100, -300}, {160, -300}, {240, -300}, {300, -300}, {202, -224}, {140, -100},
                                        {260, -100}}),
                         pose, scale));
    // y runs from -300 to -100, yet h is 300, because the extent reaches from the smallest y up to
    // 0.
    EXPECT_FLOAT_EQ(scale.h, 300.0f) << "from the smallest y to 0, not to the largest y";
}

TEST(PoseEstimation, NoseTipMovesYawAndPitch) {
    const std::vector<cv::Point> base = to_points(zev::layout::frontal_face());
    Scale scale;
    Pose at_rest;
    ASSERT_TRUE(estimate(base, at_rest, scale));
    const struct {
        int dx, dy;
    } moves[] = {{10, 0}, {-10, 0}, {0, 10}, {0, -10}, {7, -3}};
    for (const auto& m : moves) {
        SCOPED_TRACE(testing::Message() << "dx " << m.dx << " dy " << m.dy);
        std::vector<cv::Point> moved = base;
        moved[32] += cv::Point(m.dx, m.dy);
        Pose pose;
        ASSERT_TRUE(estimate(moved, pose, scale));
        // The coefficients of each axis sum to about zero, so the shifted mean hardly matters.
        EXPECT_NEAR(pose.yaw - at_rest.yaw, (-103.832f * m.dx + 0.666896f * m.dy) / 200, 0.01);
        EXPECT_NEAR(pose.pitch - at_rest.pitch, (0.306761f * m.dx + 67.239f * m.dy) / 200, 0.01);
    }
}

TEST(PoseEstimation, ScriptedLayoutsReadTheirPose) {
    const struct {
        float yaw, pitch;
    } poses[] = {{0, 0}, {20, 0}, {-20, 0}, {0, 15}, {0, -15}, {10, 10}};
    for (const auto& p : poses) {
        SCOPED_TRACE(testing::Message() << "yaw " << p.yaw << " pitch " << p.pitch);
        Pose pose;
        Scale scale;
        ASSERT_TRUE(estimate(to_points(zev::layout::face_with_pose(p.yaw, p.pitch)), pose, scale));
        EXPECT_NEAR(pose.yaw, p.yaw, 0.5);
        EXPECT_NEAR(pose.pitch, p.pitch, 0.5);
    }
}

TEST(PoseEstimation, NoPoseLeavesEverythingUntouched) {
    const struct {
        const char* name;
        std::vector<cv::Point> points;
        bool xy;
    } cases[] = {
        {"empty list", {}, false},
        {"one point", {cv::Point(3, 4)}, false},
        {"49 points (index 49 missing)", std::vector<cv::Point>(49, cv::Point(10, 20)), false},
        {"seven points on one row", seven_points({{100, 50}, {160, 50}, {240, 50}, {300, 50}, {200, 50}, {140, 50},
                                                   {260, 50}}),
         false},
        {"seven points on one column, x and y scales",
         seven_points({{90, 200}, {90, 210}, {90, 220}, {90, 230}, {90, 280}, {90, 400}, {90, 410}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pose pose;
        Scale scale;
        EXPECT_FALSE(estimate(c.points, pose, scale, c.xy));
        EXPECT_FALSE(scale.bRatio);
        EXPECT_EQ(scale.w, -7);
        EXPECT_EQ(scale.h, -7);
        EXPECT_EQ(pose.pitch, -99);
        EXPECT_EQ(pose.yaw, -99);
        EXPECT_EQ(pose.roll, -99);
    }
}

TEST(PoseEstimation, FlatFrameDoesNotSpoilTheScale) {
    // A frame whose scale cannot be measured is skipped; the next face measures it properly.
    Pose pose;
    Scale scale;
    // The flat frame is refused and bRatio stays false, so the next call still measures the
    // extent, here 200.
    EXPECT_FALSE(estimate(seven_points({{100, 50}, {160, 50}, {240, 50}, {300, 50}, {200, 50}, {140, 50}, {260, 50}}),
                          pose, scale));
    ASSERT_TRUE(estimate(to_points(zev::layout::frontal_face()), pose, scale));
    EXPECT_TRUE(scale.bRatio);
    EXPECT_FLOAT_EQ(scale.h, 200.0f);
    EXPECT_NEAR(pose.pitch, 0.144562f, 2e-4);
}

TEST(PoseEstimation, FiftyPointsAreEnough) {
    std::vector<cv::Point> points = to_points(zev::layout::frontal_face());
    points.resize(50);
    Pose pose;
    Scale scale;
    ASSERT_TRUE(estimate(points, pose, scale));
    EXPECT_NEAR(pose.yaw, -0.047772f, 2e-4);
}

}  // namespace
