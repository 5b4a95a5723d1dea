// The verification server's photo check: the silent road's box, found in the mirrored frame, is
// brought back into the photo so that the single-image check can judge every face it found.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "face_models.h"
#include "frames.h"
#include "photo_check.h"
#include "test_data.h"
#include "zevoran_facedet_interface.h"

namespace {

TEST(PhotoCheck, MirroredBoxesEndBeforeThePhotosLastColumnAndRow) {
    struct Case {
        const char* what;
        float mirrored[4];
        float photo[4];
    };
    const Case cases[] = {
        {"inside", {100, 50, 80, 90}, {220, 50, 80, 90}},
        {"at the mirrored left edge: the photo's right edge", {0, 50, 80, 90}, {320, 50, 79, 90}},
        {"at the bottom edge", {100, 443, 80, 90}, {220, 443, 80, 89}},
        {"the whole photo", {0, 0, 400, 533}, {0, 0, 399, 532}},
        {"fractional, at the right edge", {0.5f, 10.25f, 60.5f, 70}, {339, 10.25f, 60, 70}},
    };
    for (const Case& c : cases) {
        float out[4] = {-1, -1, -1, -1};
        zev::verify::photo_face_rect(c.mirrored, 400, 533, out);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], c.photo[i]) << c.what << ", value " << i;
        // The check's own rule: truncated, the box ends before the last column and row.
        EXPECT_LT(static_cast<int>(out[0]) + static_cast<int>(out[2]), 400) << c.what;
        EXPECT_LT(static_cast<int>(out[1]) + static_cast<int>(out[3]), 533) << c.what;
    }
}

TEST(PhotoCheck, AFaceTouchingThePhotosRightEdgeIsJudged) {
    ZEV_REQUIRE_FACE_MODELS();
    const cv::Mat portrait = cv::imread(zev::testdata::astronaut_png(), cv::IMREAD_COLOR);
    if (portrait.empty()) GTEST_SKIP() << "astronaut.png of python3-skimage not installed";
    // A 3:4 window whose right edge cuts the face (columns 183 to 275) at 95 % of its width, sent
    // 400 pixels wide as the kit sends it.
    const int right = 183 + 87;
    cv::Mat photo;
    cv::resize(portrait(cv::Rect(right - 240, 0, 240, 320)), photo, cv::Size(400, 533), 0, 0, cv::INTER_AREA);
    std::vector<unsigned char> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", photo, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95}));
    const cv::Mat decoded = cv::imdecode(jpeg, cv::IMREAD_COLOR);

    // What the road finds there: a box at the mirrored frame's first column.
    FACE_ENGINE_HANDLE engine = ZEVORAN_Face_Initialize(0, nullptr);
    ASSERT_NE(engine, nullptr);
    zev::OwnedFrame frame = zev::make_frame(decoded);
    Info info{};
    Quality quality{};
    int road = -1;
    for (int i = 0; i < zev::verify::PhotoCheck::kFrames; ++i) {
        road = ZEVORAN_Face_SilentDetect(engine, frame.get(), 0, &info, &quality, 0);
    }
    ZEVORAN_Face_Release(engine);
    ASSERT_EQ(road, 0);
    ASSERT_EQ(info.face_rect[0], 0.0f) << "the face reaches the photo's right edge";

    zev::verify::PhotoCheck check;
    const zev::verify::PhotoVerdict verdict = check.check(jpeg, decoded, true);
    EXPECT_EQ(verdict.code, 0) << verdict.detail;
    EXPECT_TRUE(verdict.single_image == 0 || verdict.single_image == 1)
        << "the single-image check gave a verdict: " << verdict.single_image;
}

}  // namespace
