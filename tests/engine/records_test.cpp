// The records cross the interface by layout: a caller built against the header must agree with
// the engine byte for byte.
#include <gtest/gtest.h>

#include <cstddef>

#include "zevoran_facedet_interface.h"

namespace {

// These offsets and sizes are what a caller compiled against the header must reproduce. Offsets
// measured from sizeof(void*) move with the platform's pointer size, while Quality and IDcard must
// be the same size everywhere.
TEST(Records, LayoutsFollowTheirFieldOrder) {
    EXPECT_EQ(offsetof(Image, data), 0u);
    EXPECT_EQ(offsetof(Image, name), sizeof(void*));
    // A 256-byte gap follows the pointer at the start of Image.
    EXPECT_EQ(offsetof(Image, eye_center), sizeof(void*) + 256);
    EXPECT_EQ(offsetof(Image, mouth_top), offsetof(Image, eye_center) + 8);
    EXPECT_EQ(offsetof(Image, face_rect), offsetof(Image, mouth_top) + 8);
    EXPECT_EQ(offsetof(Image, key_points), offsetof(Image, face_rect) + 16);
    // The gap here is 82 pairs of 4-byte values.
    EXPECT_EQ(offsetof(Image, height), offsetof(Image, key_points) + 82 * 2 * 4);
    EXPECT_EQ(offsetof(Image, type), offsetof(Image, height) + 16);

    EXPECT_EQ(offsetof(Info, land_mark), 32u);
    EXPECT_EQ(offsetof(Info, land_mark_count), 32u + 512);
    EXPECT_EQ(offsetof(Info, face_status), 32u + 514);
    EXPECT_EQ(offsetof(Info, collected_image_count), 32u + 516);
    // debug follows a 4-byte multi_face directly, with no padding between them.
    EXPECT_EQ(offsetof(Info, debug), offsetof(Info, multi_face) + 4);

    EXPECT_EQ(sizeof(Quality), 32u);
    EXPECT_EQ(offsetof(Quality, blur), 24u);
    EXPECT_EQ(offsetof(Text, len), sizeof(void*) + 256);
    EXPECT_EQ(sizeof(IDcard), 532u);
    EXPECT_EQ(offsetof(IDcard, card_flag), 16u);
}

}  // namespace
