/*
 * Tests get_mv_box, which turns a face rectangle (x, y, width, height) into a square box around
 * the face centre, scaled by a factor and fitted to the image, using zev::kSilentBoxScale for the
 * worked cases. The cases cover shifts at the borders, boxes larger than the image, and faces too
 * small to square at the bottom edge, which must give an empty rectangle.
 */
#include <gtest/gtest.h>

#include "roads/single_image/silence_edge.h"

namespace {

TEST(GetMvBox, WorkedBoxes) {
    const struct {
        int width, height;
        float face[4];
        cv::Rect box;
        const char* why;
    } cases[] = {
        {640, 480, {300, 200, 120, 100}, {198, 88, 324, 324}, "plain 2.7 times square box"},
        {400, 533, {100, 150, 200, 240}, {-1, 70, 400, 400}, "scale lowered to 400/240, one black column"},
        {100, 200, {80, 50, 10, 40}, {23, 16, 75, 108}, "width cut by the right border, shifted left"},
        {640, 480, {5, 5, 60, 50}, {0, 0, 162, 162}, "top-left corner: moved to start at 0"},
        {200, 150, {50, 30, 100, 90}, {25, -1, 150, 150}, "box larger than the image: covers its height"},
        {640, 480, {0, 0, 639.9f, 100}, {-1, 0, 640, 100}, "as wide as the image"},
        {640, 480, {300, 100, 100, 100}, {215, 15, 270, 270}, "a tie of width and height squares on the width"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_mv_box(c.width, c.height, c.face, zev::kSilentBoxScale), c.box) << c.why;
    }
}

// The 60 x 80 face squares to 80 and, at scale 2, grows to 160; centre (330, 240) minus 80 gives
// (250, 160).
TEST(GetMvBox, TallFaceKeepsItsHeightAndScaleArgumentCaps) {
    const float face[4] = {300, 200, 60, 80};  // taller than wide
    // Squared to 80 x 80 around column 330, then scaled by 2.
    EXPECT_EQ(get_mv_box(640, 480, face, 2.0f), cv::Rect(250, 160, 160, 160));
}

TEST(GetMvBox, DegenerateBoxesComeOutEmptyNotUndefined) {
    // Faces of under two pixels at the bottom border leave no room for a squared box.
    const float flat[4] = {10, 97.9f, 1.9f, 1.9f};
    const float below[4] = {10, 98.6f, 1.8f, 1.8f};
    const cv::Rect a = get_mv_box(100, 100, flat, zev::kSilentBoxScale);
    const cv::Rect b = get_mv_box(100, 100, below, zev::kSilentBoxScale);
    // Either side below one pixel counts as empty.
    EXPECT_TRUE(a.width < 1 || a.height < 1) << a;
    EXPECT_TRUE(b.width < 1 || b.height < 1) << b;
}

}  // namespace
