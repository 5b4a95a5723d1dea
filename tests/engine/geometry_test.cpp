/*
 * Unit tests for the image-geometry helpers: quarter-turn rotation, resizing to a side limit,
 * rectangle intersection, offset and clipping, and cropping with black padding. Each test builds a
 * small matrix or rectangle by hand and compares the helper's output with it, case by case from a
 * table where there are several inputs.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "core/tool.h"
#include "interface/facedet_backend.h"

namespace {

// Distinct values 1 to 6 make every turn of this 2 x 3 matrix a different layout, so a wrong turn
// cannot pass by accident.
cv::Mat two_by_three() { return (cv::Mat_<uchar>(2, 3) << 1, 2, 3, 4, 5, 6); }

// The comparison mask holds a nonzero value wherever elements differ, so a count of zero together
// with equal size and type means identical contents.
bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

enum class Turn { None, Clockwise, Half, CounterClockwise };

// Clockwise puts the bottom row 4 5 6 into the first column, giving rows (4,1), (5,2), (6,3).
// Counter-clockwise puts the last column 3 6 first. A half turn reverses all six values.
cv::Mat expected_turn(Turn t) {
    switch (t) {
        case Turn::None: return two_by_three();
        case Turn::Clockwise: return (cv::Mat_<uchar>(3, 2) << 4, 1, 5, 2, 6, 3);
        case Turn::Half: return (cv::Mat_<uchar>(2, 3) << 6, 5, 4, 3, 2, 1);
        case Turn::CounterClockwise: return (cv::Mat_<uchar>(3, 2) << 3, 6, 2, 5, 1, 4);
    }
    // Reached for no enumerator; an empty matrix would fail same() on its size.
    return {};
}

// Angles reduce by whole turns, so -270 and 450 act as 90, and -540 acts as 180. The table also
// fixes which turn is taken for angles that are not quarter turns: 45, 135 and 181.
TEST(RotateImage90n, TurnsByWholeQuarterTurns) {
    const struct {
        int angle;
        Turn turn;
    } cases[] = {
        {90, Turn::Clockwise},         {-270, Turn::Clockwise}, {180, Turn::Half},
        {270, Turn::CounterClockwise}, {-90, Turn::CounterClockwise}, {0, Turn::None},
        {360, Turn::None},             {720, Turn::None},       {450, Turn::Clockwise},
        {-540, Turn::Half},            {45, Turn::None},        {135, Turn::Clockwise},
        {181, Turn::CounterClockwise},
    };
    for (const auto& c : cases) {
        // Source and destination are the same matrix here, so the rotation must cope when they
        // alias.
        cv::Mat in_place = two_by_three();
        rotate_image_90n(in_place, in_place, c.angle);
        EXPECT_TRUE(same(in_place, expected_turn(c.turn))) << "angle " << c.angle << "\n" << in_place;

        cv::Mat src = two_by_three();
        cv::Mat dst;
        rotate_image_90n(src, dst, c.angle);
        EXPECT_TRUE(same(dst, expected_turn(c.turn))) << "angle " << c.angle << " into a new image";
        EXPECT_TRUE(same(src, two_by_three())) << "the source stays as it was";
    }
}

// The longer side becomes the limit and the other side scales by the same factor, truncated. For
// 1280 x 720 with limit 300 the factor is 1280/300, about 4.267, and 720 / 4.267 = 168.75 gives
// 168. A picture already within the limit keeps its size and reports factor 1.0.
TEST(ResizeImage, ShrinksTheLongerSideAndReportsTheFactor) {
    const struct {
        int cols, rows, limit;
        int out_cols, out_rows;
        double factor;
    } cases[] = {
        {640, 480, 300, 300, 225, 640.0 / 300},
        {480, 640, 300, 225, 300, 640.0 / 300},
        {1280, 720, 300, 300, 168, 1280.0 / 300},
        {300, 300, 300, 300, 300, 1.0},
        {200, 100, 300, 200, 100, 1.0},
    };
    for (const auto& c : cases) {
        cv::Mat image(c.rows, c.cols, CV_8UC3, cv::Scalar(10, 20, 30));
        // A factor that is not 1 or more would show the output was never written.
        double factor = -1;
        cv::Mat out = CZevoranFaceDetBackend::ResizeImage(image, c.limit, &factor);
        EXPECT_EQ(out.cols, c.out_cols) << c.cols << "x" << c.rows;
        EXPECT_EQ(out.rows, c.out_rows) << c.cols << "x" << c.rows;
        EXPECT_DOUBLE_EQ(factor, c.factor);
        EXPECT_NE(out.data, image.data) << "always a picture of its own";
    }
    cv::Mat image(100, 50, CV_8UC3);
    // A null factor pointer is accepted.
    EXPECT_NO_THROW(CZevoranFaceDetBackend::ResizeImage(image, 300, nullptr));
}

TEST(ResizeImage, RefusesAPictureThatWouldShrinkToNothing) {
    cv::Mat thin(1, 1000, CV_8UC3);  // 1000 wide, 1 high: the height would become 0
    // The height becomes 1 * 300 / 1000 = 0.3, which truncates to 0.
    EXPECT_THROW(CZevoranFaceDetBackend::ResizeImage(thin, 300, nullptr), cv::Exception);
}

TEST(Rectangles, IntersectOffsetAndStrip) {
    EXPECT_EQ(get_intersect_rect({0, 0, 10, 10}, {20, 20, 5, 5}), cv::Rect(0, 0, 0, 0));
    // Touching rectangles keep the shared edge's position with a zero width; disjoint ones give
    // all zeros.
    EXPECT_EQ(get_intersect_rect({0, 0, 10, 10}, {10, 0, 5, 5}), cv::Rect(10, 0, 0, 5)) << "touching";
    EXPECT_EQ(get_intersect_rect({0, 0, 10, 10}, {5, 5, 10, 10}), cv::Rect(5, 5, 5, 5));
    EXPECT_EQ(get_intersect_rect({0, 0, 10, 10}, {0, 10, 10, 3}), cv::Rect(0, 10, 10, 0)) << "touching below";

    // The second rectangle's position relative to the first: 7 - 5 = 2 and 9 - 5 = 4, with the
    // size unchanged.
    EXPECT_EQ(get_offset_rect({5, 5, 10, 10}, {7, 9, 3, 4}), cv::Rect(2, 4, 3, 4));

    const cv::Size size(100, 100);
    // The far edge is clipped to the last pixel index and the width measured to it: 10 + 20 - 1 =
    // 29 gives 19, and 90 + 20 clipped to 99 gives 9.
    EXPECT_EQ(strip_rect(size, {10, 10, 20, 20}), cv::Rect(10, 10, 19, 19));
    EXPECT_EQ(strip_rect(size, {-5, -5, 20, 20}), cv::Rect(0, 0, 14, 14));
    EXPECT_EQ(strip_rect(size, {90, 90, 20, 20}), cv::Rect(90, 90, 9, 9));
    EXPECT_EQ(strip_rect(size, {-50, 0, 20, 10}), cv::Rect(-31, 0, 31, 9));
    EXPECT_EQ(strip_rect(size, {0, 0, 100, 100}), cv::Rect(0, 0, 99, 99));
}

TEST(CropWithBlack, PadsEveryEdgeWithBlack) {
    cv::Mat image(100, 100, CV_8UC3);
    // Fills all three channels with values in the range 1 to 254.
    cv::randu(image, 1, 255);  // no zero pixels, so black padding is unmistakable

    const cv::Rect rects[] = {{-10, -10, 20, 20}, {90, -10, 20, 20}, {-10, 90, 20, 20},
                              {90, 90, 20, 20},   {-5, 40, 110, 10}, {40, -5, 10, 110}};
    // The rectangles cover each corner and both axes straddling the image. Every crop pixel must
    // equal the source pixel it maps to, or black where it falls outside the 100 x 100 image.
    for (const cv::Rect& r : rects) {
        cv::Mat crop = crop_with_black(image, r);
        ASSERT_EQ(crop.size(), r.size());
        ASSERT_EQ(crop.type(), CV_8UC3);
        for (int y = 0; y < r.height; ++y) {
            for (int x = 0; x < r.width; ++x) {
                const int sx = r.x + x;
                const int sy = r.y + y;
                const bool inside = sx >= 0 && sy >= 0 && sx < 100 && sy < 100;
                const cv::Vec3b expected = inside ? image.at<cv::Vec3b>(sy, sx) : cv::Vec3b(0, 0, 0);
                ASSERT_EQ(crop.at<cv::Vec3b>(y, x), expected) << r << " at " << x << "," << y;
            }
        }
    }
    cv::Mat outside = crop_with_black(image, {200, 200, 5, 5});
    EXPECT_EQ(outside.size(), cv::Size(5, 5));
    // reshape(1) views the three channels as one so that countNonZero can check every byte.
    EXPECT_EQ(cv::countNonZero(outside.reshape(1)), 0);
}

TEST(CropWithBlack, KeepsGrayAndRefusesOtherChannelCounts) {
    cv::Mat gray(10, 10, CV_8UC1, cv::Scalar(7));
    // Only the top-left 5 x 5 of this crop lies inside the image. Crop (0,0) maps to image (5,5),
    // which is 7, and crop (9,9) maps to (14,14), which is outside and so black.
    cv::Mat crop = crop_with_black(gray, {5, 5, 10, 10});
    EXPECT_EQ(crop.type(), CV_8UC1);
    EXPECT_EQ(crop.at<uchar>(0, 0), 7);
    EXPECT_EQ(crop.at<uchar>(9, 9), 0);

    cv::Mat bgra(10, 10, CV_8UC4, cv::Scalar(1, 2, 3, 4));
    // Four channels are refused, and so is a negative width.
    EXPECT_THROW(crop_with_black(bgra, {0, 0, 5, 5}), cv::Exception);
    EXPECT_THROW(crop_with_black(gray, {0, 0, -1, 5}), cv::Exception);
}

}  // namespace
