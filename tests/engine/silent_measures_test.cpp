/*
 * Tests the silent road's measures on their own: the brightness of a face crop and its score, the
 * mean grey level used as face quality, and the area ordering of face rectangles.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "log_capture.h"
#include "roads/silent/silent_road.h"
#include "tracker/facealign.h"

namespace {

// The crop splits into a 3 x 3 grid whose cells are each side divided by 3, rounded down, and the
// brightness is the largest cell mean. A crop with a side under 3 has no cell and gives the floor
// 0.000001.
TEST(SilentBrightness, LargestCellMeanOfTheGrid) {
    const struct {
        int cols, rows;
        cv::Scalar fill;
        float brightness;
    } cases[] = {
        {150, 150, {155, 155, 155}, 155.0f},
        {150, 150, {100, 100, 100}, 100.0f},
        {2, 50, {200, 200, 200}, 0.000001f},  // too narrow for any cell
        {50, 2, {200, 200, 200}, 0.000001f},
        {0, 0, {0, 0, 0}, 0.000001f},
        // Blue carries the large weight: pure blue 100 gives (4899 * 100 + 8192) / 16384 = 30.
        {9, 9, {100, 0, 0}, 30.0f},
    };
    for (const auto& c : cases) {
        cv::Mat crop(c.rows, c.cols, CV_8UC3, c.fill);
        EXPECT_FLOAT_EQ(silent_brightness(crop), c.brightness) << c.cols << "x" << c.rows;
    }
}

// A 151 x 152 crop gives 50 x 50 cells over the first 150 columns and rows. The white last column
// and row never count, and the 120 cell beats the cells at 50.
TEST(SilentBrightness, BrightestCellWinsAndLeftoverPixelsDoNotCount) {
    cv::Mat crop(152, 151, CV_8UC3, cv::Scalar(50, 50, 50));
    crop(cv::Rect(50, 100, 50, 50)).setTo(cv::Scalar(120, 120, 120));  // bottom middle cell
    crop.row(151).setTo(cv::Scalar(255, 255, 255));                    // rows beyond the grid
    crop.col(150).setTo(cv::Scalar(255, 255, 255));
    EXPECT_FLOAT_EQ(silent_brightness(crop), 120.0f);
}

TEST(SilentBrightness, ScoreIsClosenessTo155) {
    EXPECT_FLOAT_EQ(silent_bright_score(155.0f), 1.0f);
    EXPECT_FLOAT_EQ(silent_bright_score(154.0f), 0.5f);
    EXPECT_FLOAT_EQ(silent_bright_score(156.0f), 0.5f);
    EXPECT_FLOAT_EQ(silent_bright_score(100.0f), 1.0f / 56.0f);
    EXPECT_FLOAT_EQ(silent_bright_score(0.000001f), 1.0f / 156.0f);
}

// Quality is the mean grey level over the whole image, so 2 x 2 with one row at 100 and one at 0
// gives 50. An empty image or a 4-channel one gives -1, and the 4-channel one also logs an error.
TEST(EvalFaceQuality, MeanGrayLevel) {
    zev::LogCapture log;
    EXPECT_FLOAT_EQ(eval_face_quality(cv::Mat(10, 10, CV_8UC3, cv::Scalar(40, 40, 40))), 40.0f);
    EXPECT_FLOAT_EQ(eval_face_quality(cv::Mat(4, 4, CV_8UC1, cv::Scalar(210))), 210.0f);
    cv::Mat half(2, 2, CV_8UC1, cv::Scalar(0));
    half.row(0).setTo(100);
    EXPECT_FLOAT_EQ(eval_face_quality(half), 50.0f);
    EXPECT_EQ(eval_face_quality(cv::Mat()), -1.0f);
    EXPECT_EQ(eval_face_quality(cv::Mat(4, 4, CV_8UC4, cv::Scalar(1, 2, 3, 4))), -1.0f);
    EXPECT_TRUE(log.contains("image channal must be 1 or 3!"));
    EXPECT_TRUE(log.contains("ILLU: 40.000000"));
}

// Order is by area alone, width times height: 100 beats 80 despite its lower score. Equal
// rectangles compare false, so the ordering is strict.
TEST(CompareVector, LargerAreaFirst) {
    FaceRect big{0, 0, 10, 10, 0.9f};
    FaceRect small{5, 5, 4, 20, 0.99f};
    EXPECT_TRUE(compareVector(big, small));
    EXPECT_FALSE(compareVector(small, big));
    EXPECT_FALSE(compareVector(big, big));
}

}  // namespace
