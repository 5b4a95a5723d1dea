#include <gtest/gtest.h>

#include <climits>
#include <opencv2/imgproc.hpp>

#include "frames.h"
#include "test_data.h"
#include "tool.h"

namespace {

using zev::FrameCheck;

cv::Mat astronaut() {
    cv::Mat picture = zev::read_bgr(zev::testdata::astronaut_png());
    return picture;
}

TEST(PrepareFrame, ConvertsAndMirrorsARealPortrait) {
    cv::Mat picture = astronaut();
    if (picture.empty()) GTEST_SKIP() << "astronaut.png (Debian python3-skimage) is not installed";
    zev::OwnedFrame frame = zev::make_frame(picture);

    cv::Mat out;
    ASSERT_EQ(zev::prepare_frame(frame.get(), 0, false, true, out), FrameCheck::Ok);
    cv::Mat mirrored;
    cv::flip(picture, mirrored, 1);
    ASSERT_EQ(out.type(), CV_8UC3);
    EXPECT_EQ(cv::norm(out, mirrored, cv::NORM_INF), 0.0);

    // The frame is copied: changing the caller's pixels afterwards changes nothing.
    frame.pixels.assign(frame.pixels.size(), 0);
    EXPECT_EQ(cv::norm(out, mirrored, cv::NORM_INF), 0.0);
}

TEST(PrepareFrame, TurnsBeforeMirroringAndOnlyWhenAsked) {
    cv::Mat picture(48, 64, CV_8UC3);
    cv::randu(picture, 0, 255);
    zev::OwnedFrame frame = zev::make_frame(picture);

    cv::Mat expected;
    cv::rotate(picture, expected, cv::ROTATE_90_CLOCKWISE);
    cv::flip(expected, expected, 1);
    cv::Mat out;
    ASSERT_EQ(zev::prepare_frame(frame.get(), 90, true, true, out), FrameCheck::Ok);
    EXPECT_EQ(out.size(), cv::Size(48, 64));
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0.0);

    ASSERT_EQ(zev::prepare_frame(frame.get(), 90, false, false, out), FrameCheck::Ok);
    EXPECT_EQ(cv::norm(out, picture, cv::NORM_INF), 0.0) << "no turn, no mirror: the picture itself";
}

TEST(PrepareFrame, RefusesBadRecordsWithoutReadingPastTheBuffer) {
    cv::Mat picture(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
    struct Case {
        const char* what;
        void (*spoil)(Image&);
        FrameCheck expected;
    };
    const Case cases[] = {
        {"null pixels", [](Image& f) { f.data = nullptr; }, FrameCheck::Empty},
        {"zero width", [](Image& f) { f.width = 0; }, FrameCheck::Empty},
        {"zero height", [](Image& f) { f.height = 0; }, FrameCheck::Empty},
        {"negative width", [](Image& f) { f.width = -4; }, FrameCheck::Invalid},
        {"negative height", [](Image& f) { f.height = -1; }, FrameCheck::Invalid},
        {"size one byte short", [](Image& f) { f.size -= 1; }, FrameCheck::Invalid},
        {"size zero", [](Image& f) { f.size = 0; }, FrameCheck::Invalid},
        {"byte count overflows", [](Image& f) { f.width = 1 << 16; f.height = 1 << 16; f.size = INT_MAX; },
         FrameCheck::Invalid},
        {"width times four overflows", [](Image& f) { f.width = INT_MAX; f.height = 1; f.size = INT_MAX; },
         FrameCheck::Invalid},
        {"taller than the buffer", [](Image& f) { f.height = 5; }, FrameCheck::Invalid},
    };
    for (const Case& c : cases) {
        zev::OwnedFrame frame = zev::make_frame(picture);
        c.spoil(*frame.get());
        cv::Mat out;
        EXPECT_EQ(zev::prepare_frame(frame.get(), 0, true, true, out), c.expected) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
    cv::Mat out;
    EXPECT_EQ(zev::prepare_frame(nullptr, 0, true, true, out), FrameCheck::Invalid);
}

TEST(PrepareFrame, AcceptsOnePixelAndALargerBuffer) {
    cv::Mat pixel(1, 1, CV_8UC3, cv::Scalar(9, 8, 7));
    zev::OwnedFrame frame = zev::make_frame(pixel);
    cv::Mat out;
    ASSERT_EQ(zev::prepare_frame(frame.get(), 270, true, true, out), FrameCheck::Ok);
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(9, 8, 7));

    frame.pixels.resize(64, 0xEE);  // extra bytes after the picture are ignored
    frame.record->data = frame.pixels.data();
    frame.record->size = 64;
    ASSERT_EQ(zev::prepare_frame(frame.get(), 0, false, false, out), FrameCheck::Ok);
    EXPECT_EQ(out.size(), cv::Size(1, 1));
}

}  // namespace
