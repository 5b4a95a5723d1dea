/*
 * Tests the preparation that copies a caller's camera record into an OpenCV picture, turning it by
 * the rotation only when asked and then mirroring it. It also tests the checks that refuse bad
 * records before any pixel is read. Helpers from frames.h build an owned record from a picture,
 * and the tests spoil single fields to see prepare_frame return Empty or Invalid and leave its
 * output empty. frame_byte_count is checked directly at the edges of int, where -1 marks a count
 * an int cannot hold. The last test drives four public entry points with INT_MAX sides and expects
 * each of them to refuse the frame.
 */
#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <opencv2/imgproc.hpp>

#include "core/tool.h"
#include "frames.h"
#include "log_capture.h"
#include "test_data.h"

namespace {

using zev::FrameCheck;

// Reads the installed test portrait as BGR; a caller that gets an empty picture skips rather than
// fails.
cv::Mat astronaut() {
    cv::Mat picture = zev::read_bgr(zev::testdata::astronaut_png());
    return picture;
}

TEST(PrepareFrame, ConvertsAndMirrorsARealPortrait) {
    cv::Mat picture = astronaut();
    if (picture.empty()) GTEST_SKIP() << "astronaut.png (Debian python3-skimage) is not installed";
    zev::OwnedFrame frame = zev::make_frame(picture);

    cv::Mat out;
    // Rotation 0, no turn and mirror only, so the output must equal the picture flipped around its
    // vertical axis (flip code 1), with the channel layout unchanged.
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
    // Random bytes on a 64 x 48 picture, so a wrong turn direction or a skipped mirror shows as a
    // mismatch.
    cv::Mat picture(48, 64, CV_8UC3);
    cv::randu(picture, 0, 255);
    zev::OwnedFrame frame = zev::make_frame(picture);

    cv::Mat expected;
    // The expected picture is turned clockwise first and mirrored second; mirroring first would
    // give a different picture.
    cv::rotate(picture, expected, cv::ROTATE_90_CLOCKWISE);
    cv::flip(expected, expected, 1);
    cv::Mat out;
    ASSERT_EQ(zev::prepare_frame(frame.get(), 90, true, true, out), FrameCheck::Ok);
    // Turning by 90 swaps the sides: 64 wide by 48 tall becomes 48 wide by 64 tall.
    EXPECT_EQ(out.size(), cv::Size(48, 64));
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0.0);

    // With turn false the rotation of 90 is ignored, and with mirror false nothing else changes.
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
    // The 4 x 4 record holds 64 bytes at four bytes a pixel, so one byte short is 63 and a height
    // of 5 needs 80. Zero sides and null pixels give Empty, while inconsistent sizes give Invalid.
    // For the overflow cases, 65536 x 65536 x 4 is 2^34. A width of INT_MAX / 4 = 536870911 makes
    // a row of 2147483644 bytes that fits in an int, but two such rows need 4294967288 bytes.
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
        {"INT_MAX sides", [](Image& f) { f.width = INT_MAX; f.height = INT_MAX; f.size = INT_MAX; },
         FrameCheck::Invalid},
        {"INT_MAX height", [](Image& f) { f.width = 4; f.height = INT_MAX; f.size = INT_MAX; }, FrameCheck::Invalid},
        {"widest row that fits, two rows", [](Image& f) { f.width = INT_MAX / 4; f.height = 2; f.size = INT_MAX; },
         FrameCheck::Invalid},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, because spoil changes the record in place.
        zev::OwnedFrame frame = zev::make_frame(picture);
        c.spoil(*frame.get());
        cv::Mat out;
        EXPECT_EQ(zev::prepare_frame(frame.get(), 0, true, true, out), c.expected) << c.what;
        // A refused record must leave the output untouched and empty.
        EXPECT_TRUE(out.empty()) << c.what;
    }
    cv::Mat out;
    // A null record counts as Invalid, not Empty.
    EXPECT_EQ(zev::prepare_frame(nullptr, 0, true, true, out), FrameCheck::Invalid);
}

TEST(PrepareFrame, AcceptsOnePixelAndALargerBuffer) {
    cv::Mat pixel(1, 1, CV_8UC3, cv::Scalar(9, 8, 7));
    zev::OwnedFrame frame = zev::make_frame(pixel);
    cv::Mat out;
    // Turning and mirroring a single pixel moves nothing, so the same channel values come out.
    ASSERT_EQ(zev::prepare_frame(frame.get(), 270, true, true, out), FrameCheck::Ok);
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(9, 8, 7));

    frame.pixels.resize(64, 0xEE);  // extra bytes after the picture are ignored
    // The pointer must be set again, because resizing the vector may move its storage.
    frame.record->data = frame.pixels.data();
    frame.record->size = 64;
    // A size larger than width x height x 4 is accepted, and the output is still 1 x 1.
    ASSERT_EQ(zev::prepare_frame(frame.get(), 0, false, false, out), FrameCheck::Ok);
    EXPECT_EQ(out.size(), cv::Size(1, 1));
}

// Byte counts of every side pair, up to INT_MAX by INT_MAX, without overflow (the sanitizer build
// stops on any signed overflow).
TEST(FrameByteCount, NeverOverflowsAndRefusesWhatAnIntCannotHold) {
    // A bytes value of -1 means refused. A zero side gives 0 even beside INT_MAX. 46340 x 11585 x
    // 4 = 2147395600 is just under INT_MAX (2147483647). (INT_MAX / 4 + 1) x 4 = 2^31 is one past
    // it.
    const struct {
        int width;
        int height;
        long long bytes;
    } cases[] = {
        {640, 480, 640LL * 480 * 4},
        {0, INT_MAX, 0},
        {INT_MAX, 0, 0},
        {INT_MAX, INT_MAX, -1},
        {INT_MAX, 1, -1},
        {1, INT_MAX, -1},
        {INT_MAX / 4, 1, INT_MAX / 4 * 4LL},
        {INT_MAX / 4 + 1, 1, -1},
        {46340, 11585, 46340LL * 11585 * 4},
        {46341, 46341, -1},
        {-1, 10, -1},
        {10, INT_MIN, -1},
    };
    for (const auto& c : cases) {
        // Only the sides are set, so the count depends on width and height alone.
        Image frame{};
        frame.width = c.width;
        frame.height = c.height;
        EXPECT_EQ(zev::frame_byte_count(frame), c.bytes) << c.width << " x " << c.height;
    }
}

// Every interface function that takes a camera frame refuses one whose sides are INT_MAX.
TEST(FrameRoads, RefuseIntMaxSides) {
    FACE_ENGINE_HANDLE handle = ZEVORAN_Face_Initialize(0, nullptr);
    ASSERT_NE(handle, nullptr);
    zev::LogCapture log;
    // Only 4096 bytes lie behind a record that claims INT_MAX, so any entry point that read the
    // claimed pixels would run past the vector.
    std::vector<unsigned char> pixels(4096, 7);
    for (const auto& [width, height] : {std::pair{INT_MAX, INT_MAX}, std::pair{INT_MAX, 1}, std::pair{1, INT_MAX}}) {
        Image frame{};
        frame.data = pixels.data();
        frame.width = width;
        frame.height = height;
        frame.size = INT_MAX;
        Info info{};
        Quality quality{};
        IDcard card{};
        std::vector<char> out(64);
        // Cleared for each side pair, so the log count below covers that pair only.
        log.clear();
        // Each entry point refuses in its own way: -4, IDCARD_ERROR_NULL, 0, and for AliveDetect,
        // whose result is not checked, an info left with no landmarks.
        EXPECT_EQ(ZEVORAN_Face_SilentDetect(handle, &frame, 0, &info, &quality, 0), -4);
        EXPECT_EQ(ZEVORAN_IDcard_Detect(&frame, 0, &card, 0), IDCARD_ERROR_NULL);
        EXPECT_EQ(ZEVORAN_Face_Encode(&frame, 0, out.data()), 0);
        ZEVORAN_Face_AliveDetect(handle, &frame, 0, &info, 0);
        EXPECT_EQ(info.land_mark_count, 0);
        EXPECT_EQ(log.count("#2 Image Read Exception!") + log.count("Image Read Exception!"), 3)
            << width << " x " << height << ": the silent, card and action roads refused the frame";
    }
    ZEVORAN_Face_Release(handle);
}

}  // namespace
