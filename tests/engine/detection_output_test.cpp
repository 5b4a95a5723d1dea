/*
 * Checks zev::detection_output on hand-built candidate matrices, where each row is a label, a
 * score and the corners x1, y1, x2, y2. The function returns the kept boxes with the best score
 * first. The cases cover the confidence cut, overlap suppression, the default limit of five
 * results, the hundred-best cut, and rejection of background rows, non-finite values and matrices
 * of the wrong width or depth.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "networks/detection_output.h"

namespace {

using Rows = std::vector<std::vector<float>>;

// Builds an N x 6 CV_32F matrix in the row layout detection_output reads. Each row needs at least
// six values, and any extra values are ignored.
cv::Mat candidates(const Rows& rows) {
    cv::Mat m(static_cast<int>(rows.size()), 6, CV_32F);
    for (size_t i = 0; i < rows.size(); ++i)
        for (int j = 0; j < 6; ++j) m.at<float>(static_cast<int>(i), j) = rows[i][static_cast<size_t>(j)];
    return m;
}

// A face box of side 0.05 on a grid cell, far from every other cell.
std::vector<float> cell(int i, float score) {
    // Cell i sits at column i % 10 and row i / 10 of a 0.1 grid, so i = 23 gives (0.3, 0.2)-(0.35,
    // 0.25). Boxes 0.05 wide with 0.05 gaps never overlap, so suppression never removes them.
    const float x = 0.1f * static_cast<float>(i % 10), y = 0.1f * static_cast<float>(i / 10);
    return {1, score, x, y, x + 0.05f, y + 0.05f};
}

TEST(DetectionOutput, KeepsScoresAboveTheConfidenceBestFirst) {
    const auto out = zev::detection_output(candidates({cell(0, 0.5f), cell(1, 0.45f), cell(2, 0.9f), cell(3, 0.2f)}));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0].score, 0.9f);
    EXPECT_FLOAT_EQ(out[1].score, 0.5f);  // 0.45 itself is not above the threshold
    // Cell 2's left edge of 0.2 shows that the first result is the 0.9 candidate and that its
    // coordinates pass through unchanged.
    EXPECT_FLOAT_EQ(out[0].x1, 0.2f);
}

TEST(DetectionOutput, SuppressesOverlapsAboveTheThreshold) {
    struct Case {
        float shift;  // second box moved right by this much (boxes 0.1 wide)
        size_t kept;
    };
    // IoU of two 0.1 x 0.1 boxes shifted by s: (0.1 - s) / (0.1 + s)
    for (const Case& c : {Case{0.0f, 1}, Case{0.07f, 1}, Case{0.075f, 2}, Case{0.2f, 2}}) {
        // The IoU formula gives 0.03 / 0.17 ≈ 0.176 at shift 0.07, which is suppressed, and 0.025
        // / 0.175 ≈ 0.143 at shift 0.075, which is kept. The default threshold therefore lies
        // between these two values.
        const auto out = zev::detection_output(
            candidates({{1, 0.9f, 0.3f, 0.3f, 0.4f, 0.4f}, {1, 0.8f, 0.3f + c.shift, 0.3f, 0.4f + c.shift, 0.4f}}));
        EXPECT_EQ(out.size(), c.kept) << "shift " << c.shift;
        EXPECT_FLOAT_EQ(out.at(0).score, 0.9f);
    }
}

TEST(DetectionOutput, KeepsAtMostFive) {
    Rows rows;
    // The scores run 0.5, 0.55 … 0.85 on separate cells, all above the confidence. Only the count
    // limit drops the three lowest.
    for (int i = 0; i < 8; ++i) rows.push_back(cell(i, 0.5f + 0.05f * static_cast<float>(i)));
    const auto out = zev::detection_output(candidates(rows));
    ASSERT_EQ(out.size(), 5u);
    EXPECT_FLOAT_EQ(out[0].score, 0.85f);
    EXPECT_FLOAT_EQ(out[4].score, 0.65f);
}

TEST(DetectionOutput, OnlyTheBestHundredEnterTheSuppression) {
    Rows rows;
    for (int i = 0; i < 150; ++i) {
        auto r = cell(i % 100, 0.5f + 0.003f * static_cast<float>(i));
        r[2] += static_cast<float>(i / 100) * 0.01f;  // the same cells again, slightly moved
        rows.push_back(r);
    }
    zev::DetectionOutputParams p;
    p.keep_top_k = 1000;
    p.nms_threshold = 1.0f;  // nothing suppressed: only the top-k cut shows
    // Only i = 50..149 survive the hundred-best cut. Their shifted copies cover 0.04 of the 0.05
    // width, which is IoU 0.8, yet a 1.0 threshold keeps them, and 1000 does not bind.
    EXPECT_EQ(zev::detection_output(candidates(rows), p).size(), 100u);
}

TEST(DetectionOutput, IgnoresBackgroundNonFiniteAndMisshapenInput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The candidates are one background row (label 0), a NaN score, a NaN corner, an infinite
    // corner and one valid face. Only the last one may survive.
    const auto out = zev::detection_output(candidates(
        {{0, 0.9f, 0.1f, 0.1f, 0.2f, 0.2f}, {1, nan, 0.3f, 0.3f, 0.4f, 0.4f}, {1, 0.9f, nan, 0.5f, 0.6f, 0.6f},
         {1, 0.9f, 0.5f, 0.5f, inf, 0.6f}, {1, 0.7f, 0.7f, 0.7f, 0.8f, 0.8f}}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].score, 0.7f);
    // A width of 7, an empty matrix and CV_64F depth each give no detections.
    EXPECT_TRUE(zev::detection_output(cv::Mat(1, 7, CV_32F, cv::Scalar(0.9))).empty());
    EXPECT_TRUE(zev::detection_output(cv::Mat()).empty());
    EXPECT_TRUE(zev::detection_output(cv::Mat(1, 6, CV_64F, cv::Scalar(0.9))).empty());
}

}  // namespace
