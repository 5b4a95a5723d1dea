// The roads read camera frames through a view of the caller's pixels: every piece of it must equal
// the same piece of the frame converted, turned and mirrored whole, bit for bit.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "core/frame_view.h"
#include "core/linear_resize.h"
#include "core/tool.h"
#include "frames.h"
#include "interface/facedet_backend.h"
#include "test_data.h"

namespace {

// A fixed seed gives the same picture in every run; the upper bound 256 is exclusive, so the
// values cover 0 to 255.
cv::Mat noise(cv::Size size, int seed) {
    cv::Mat picture(size, CV_8UC3);
    cv::RNG rng(static_cast<uint64_t>(seed));
    rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
    return picture;
}

// A real portrait fitted into `size`, or noise when the portrait is not installed.
cv::Mat camera_picture(cv::Size size) {
    // Falls back to noise when the portrait is missing, so the test still runs without it.
    // INTER_AREA fits the portrait to any camera size.
    const std::string path = zev::testdata::astronaut_png();
    const cv::Mat portrait = zev::testdata::exists(path) ? zev::read_bgr(path) : cv::Mat();
    if (portrait.empty()) return noise(size, 7);
    cv::Mat picture;
    cv::resize(portrait, picture, size, 0, 0, cv::INTER_AREA);
    return picture;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
    // Size and type must both match; two empty matrices of the same size and type count as equal
    // without computing a norm.
    return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0.0);
}

// The picture's pixels with a fourth byte, addressed row by row.
zev::PixelGrid grid_of(const cv::Mat& bgra) {
    // col_step is 4 for the BGRA layout. row_step comes from the matrix step, so padded rows are
    // addressed correctly.
    zev::PixelGrid g;
    g.origin = bgra.data;
    g.col_step = 4;
    g.row_step = static_cast<std::ptrdiff_t>(bgra.step);
    g.cols = bgra.cols;
    g.rows = bgra.rows;
    return g;
}

TEST(LinearResize, EqualsOpenCvLinearResizeForCameraAndOddSizes) {
    const struct {
        cv::Size from, to;
    } cases[] = {
        {{640, 480}, {300, 225}},  {{1280, 720}, {300, 168}}, {{1920, 1080}, {300, 168}}, {{480, 640}, {225, 300}},
        {{640, 480}, {400, 300}},  {{1280, 720}, {400, 225}}, {{1920, 1080}, {400, 225}}, {{320, 240}, {400, 300}},
        {{300, 225}, {400, 300}},  {{200, 100}, {400, 200}},  {{900, 675}, {300, 225}},   {{601, 451}, {300, 225}},
        {{599, 449}, {300, 224}},  {{1, 1}, {5, 3}},          {{7, 1}, {3, 1}},           {{1, 9}, {1, 4}},
        {{3, 2}, {1, 1}},          {{5, 5}, {4, 6}},          {{1000, 10}, {300, 3}},     {{600, 451}, {300, 225}},
    };
    // Sizes cover camera frames shrunk to 300 or 400 along the width, enlargements, single rows
    // and columns, and sides one pixel off an exact half.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        // Every case here must be one the own resize claims to match; otherwise ASSERT stops the
        // test before any pixels are compared.
        ASSERT_TRUE(zev::resize_linear_matches_opencv(c.from, c.to));
        // Seeding with the two areas gives each case different noise.
        const cv::Mat picture = noise(c.from, c.from.area() + c.to.area());
        cv::Mat expected;
        cv::resize(picture, expected, c.to, 0, 0, cv::INTER_LINEAR);
        cv::Mat bgra;
        cv::cvtColor(picture, bgra, cv::COLOR_BGR2BGRA);
        // The result is compared against the BGR output of OpenCV, so resize_linear has to drop
        // the fourth byte and return three channels.
        EXPECT_TRUE(same(zev::resize_linear(grid_of(bgra), c.to), expected));
    }
}

TEST(LinearResize, LeavesExactHalvingAndSameSizeToOpenCv) {
    // 600 x 450 to 300 x 225 halves both sides exactly. The function also declines an unchanged
    // size and a zero side, leaving those to OpenCV.
    EXPECT_FALSE(zev::resize_linear_matches_opencv({600, 450}, {300, 225})) << "OpenCV averages 2 x 2 blocks";
    EXPECT_FALSE(zev::resize_linear_matches_opencv({800, 600}, {400, 300}));
    EXPECT_FALSE(zev::resize_linear_matches_opencv({2, 2}, {1, 1}));
    EXPECT_FALSE(zev::resize_linear_matches_opencv({640, 480}, {640, 480}));
    EXPECT_FALSE(zev::resize_linear_matches_opencv({0, 480}, {300, 225}));
    // 600 to 300 is an exact half, but 451 to 225 is not, so the function accepts this case.
    EXPECT_TRUE(zev::resize_linear_matches_opencv({600, 451}, {300, 225})) << "halved across only";
}

// The whole-frame preparation the view stands in for.
cv::Mat prepared(zev::OwnedFrame& frame, int rotation, bool turn, bool mirror) {
    // EXPECT rather than ASSERT, so a refusal is reported and an empty picture is returned.
    cv::Mat out;
    EXPECT_EQ(zev::prepare_frame(frame.get(), rotation, turn, mirror, out), zev::FrameCheck::Ok);
    return out;
}

TEST(FrameView, EveryPieceEqualsThePreparedFrameForEveryTurnAndMirror) {
    zev::OwnedFrame frame = zev::make_frame(noise({640, 480}, 11));
    // Besides the multiples of 90, the list has angles that are not multiples of 90 (45, 135, 181)
    // and angles past one turn (450, -540, 720). Whatever prepare_frame makes of them, the view
    // must match it.
    const int rotations[] = {0, 90, 180, 270, -90, -180, 45, 135, 181, 450, -540, 720};
    for (const int rotation : rotations) {
        for (const bool turn : {true, false}) {
            for (const bool mirror : {true, false}) {
                SCOPED_TRACE(testing::Message() << "rotation " << rotation << " turn " << turn << " mirror " << mirror);
                const cv::Mat whole = prepared(frame, rotation, turn, mirror);
                zev::FrameView view;
                ASSERT_EQ(zev::view_frame(frame.get(), rotation, turn, mirror, view), zev::FrameCheck::Ok);
                ASSERT_EQ(view.size(), whole.size());
                EXPECT_EQ(view.channels(), 3);
                EXPECT_TRUE(same(view.copy(), whole));

                const cv::Size s = whole.size();
                // Crops at both corners, an inner block, a full-height strip on the right, a
                // three-row band and a zero-width crop.
                const cv::Rect crops[] = {{0, 0, 1, 1},
                                          {s.width - 1, s.height - 1, 1, 1},
                                          {37, 21, 150, 173},
                                          {s.width - 90, 0, 90, s.height},
                                          {0, s.height / 2, s.width, 3},
                                          {10, 10, 0, 5}};
                for (const cv::Rect& r : crops) {
                    SCOPED_TRACE(testing::Message() << "crop " << r);
                    EXPECT_TRUE(same(view.crop(r), whole(r).clone()));
                }
                // For a 640 x 480 result the sizes are 300 x 225 for the longest side at 300, 400
                // x 300, 320 x 240 for an exact half, 657 x 483 for an enlargement and the
                // unchanged size. An exact half is one case the own resize leaves to OpenCV.
                const cv::Size sizes[] = {{s.width * 300 / std::max(s.width, s.height), s.height * 300 / std::max(s.width, s.height)},
                                          {400, s.height * 400 / s.width},
                                          {s.width / 2, s.height / 2},
                                          {s.width + 17, s.height + 3},
                                          s};
                for (const cv::Size& to : sizes) {
                    SCOPED_TRACE(testing::Message() << "resized to " << to);
                    cv::Mat expected;
                    cv::resize(whole, expected, to, 0, 0, cv::INTER_LINEAR);
                    EXPECT_TRUE(same(view.resized(to), expected));
                }
                // A region is a frame of its own: its crops and its shrunk picture.
                const cv::Rect part(s.width / 5, s.height / 7, s.width / 2 + 3, s.height / 2 + 1);
                const zev::FrameView region = view.region(part);
                ASSERT_EQ(region.size(), part.size());
                EXPECT_TRUE(same(region.copy(), whole(part).clone()));
                EXPECT_TRUE(same(region.crop({5, 9, 40, 30}), whole(part)(cv::Rect(5, 9, 40, 30)).clone()));
                cv::Mat expected;
                cv::resize(whole(part), expected, cv::Size(part.width / 3, part.height / 3), 0, 0, cv::INTER_LINEAR);
                EXPECT_TRUE(same(region.resized(cv::Size(part.width / 3, part.height / 3)), expected));
                // A region with zero width is empty.
                EXPECT_TRUE(view.region({3, 4, 0, 100}).empty());
            }
        }
    }
}

TEST(FrameView, ShrinksCameraFramesLikeTheWholeFramePath) {
    // The detection picture and the kept silent picture at the camera sizes the engine meets.
    for (const cv::Size size : {cv::Size(640, 480), cv::Size(1280, 720), cv::Size(1920, 1080), cv::Size(720, 1280)}) {
        SCOPED_TRACE(testing::Message() << size);
        zev::OwnedFrame frame = zev::make_frame(camera_picture(size));
        // Rotation 90 feeds the turned, taller picture to the same shrink.
        for (const int rotation : {0, 90}) {
            const cv::Mat whole = prepared(frame, rotation, true, true);
            zev::FrameView view;
            ASSERT_EQ(zev::view_frame(frame.get(), rotation, true, true, view), zev::FrameCheck::Ok);
            double f_whole = 0;
            double f_view = 0;
            // ResizeImage takes both a whole picture and a view, and the scale factor it reports
            // must agree exactly, not only the pixels.
            const cv::Mat small_whole = CZevoranFaceDetBackend::ResizeImage(whole, 300, &f_whole);
            const cv::Mat small_view = CZevoranFaceDetBackend::ResizeImage(view, 300, &f_view);
            EXPECT_EQ(f_view, f_whole);
            EXPECT_TRUE(same(small_view, small_whole));
        }
    }
}

TEST(KeptFrame, GivesThePictureOfTheFrameAfterTheCallersPixelsAreGone) {
    const struct {
        cv::Size frame;
        int rotation;
        cv::Size to;
    } cases[] = {
        {{640, 480}, 0, {400, 300}},   {{1280, 720}, 0, {400, 225}}, {{1920, 1080}, 0, {400, 225}},
        {{320, 240}, 0, {400, 300}},   {{800, 600}, 0, {400, 300}},  {{400, 300}, 0, {400, 300}},
        {{640, 480}, 90, {400, 533}},  {{480, 640}, 180, {400, 533}},
    };
    zev::KeptFrame kept;
    EXPECT_TRUE(kept.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame << " turned " << c.rotation << " -> " << c.to);
        zev::OwnedFrame frame = zev::make_frame(noise(c.frame, c.frame.width + c.rotation));
        zev::FrameView view;
        ASSERT_EQ(zev::view_frame(frame.get(), c.rotation, true, true, view), zev::FrameCheck::Ok);
        // Computed while the caller's pixels are still alive, to compare with what kept gives
        // after they are gone.
        const cv::Mat expected = view.resized(c.to);
        kept.keep(view, c.to);
        EXPECT_FALSE(kept.empty());
        std::fill(frame.pixels.begin(), frame.pixels.end(), 0x5a);  // the caller reuses its buffer
        frame.pixels = std::vector<unsigned char>();                // or frees it
        EXPECT_TRUE(same(kept.picture(), expected));
        EXPECT_TRUE(same(kept.picture(), expected)) << "the picture can be made again";
    }
    // After clear, kept is empty again and its picture is an empty matrix.
    kept.clear();
    EXPECT_TRUE(kept.empty());
    EXPECT_TRUE(kept.picture().empty());
}

TEST(FrameView, ReadsPixelsStartingAtAnyAddress) {
    // Odd sides, 641 x 479, so rows and columns do not halve evenly.
    zev::OwnedFrame frame = zev::make_frame(noise({641, 479}, 5));
    const cv::Mat whole = prepared(frame, 0, false, true);
    // The same pixels one byte further into a buffer of the caller's.
    std::vector<unsigned char> shifted(frame.pixels.size() + 1);
    std::copy(frame.pixels.begin(), frame.pixels.end(), shifted.begin() + 1);
    // The pixels now start one byte past the start of the vector's storage, so each four-byte
    // pixel is off its natural alignment.
    frame.record->data = shifted.data() + 1;
    zev::FrameView view;
    ASSERT_EQ(zev::view_frame(frame.get(), 0, false, true, view), zev::FrameCheck::Ok);
    cv::Mat expected;
    // 479 x 300 / 641 is 224.2, so the longest side at 300 gives 300 x 224.
    cv::resize(whole, expected, {300, 224}, 0, 0, cv::INTER_LINEAR);
    EXPECT_TRUE(same(view.resized({300, 224}), expected));
    EXPECT_TRUE(same(view.crop({100, 50, 33, 77}), whole(cv::Rect(100, 50, 33, 77)).clone()));
    zev::KeptFrame kept;
    // At width 400 the height is 479 x 400 / 641 = 298.9, taken as 298.
    kept.keep(view, {400, 298});
    cv::resize(whole, expected, {400, 298}, 0, 0, cv::INTER_LINEAR);
    EXPECT_TRUE(same(kept.picture(), expected));
}

TEST(FrameView, RefusesTheRecordsThatPreparationRefuses) {
    const cv::Mat picture(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
    const struct {
        const char* what;
        void (*spoil)(Image&);
        zev::FrameCheck expected;
    } cases[] = {
        {"null pixels", [](Image& f) { f.data = nullptr; }, zev::FrameCheck::Empty},
        {"zero width", [](Image& f) { f.width = 0; }, zev::FrameCheck::Empty},
        {"negative height", [](Image& f) { f.height = -1; }, zev::FrameCheck::Invalid},
        {"size one byte short", [](Image& f) { f.size -= 1; }, zev::FrameCheck::Invalid},
        {"taller than the buffer", [](Image& f) { f.height = 5; }, zev::FrameCheck::Invalid},
    };
    // The same spoiled records as in preparation must give the same FrameCheck and leave the view
    // empty.
    for (const auto& c : cases) {
        zev::OwnedFrame frame = zev::make_frame(picture);
        c.spoil(*frame.get());
        zev::FrameView view;
        EXPECT_EQ(zev::view_frame(frame.get(), 0, true, true, view), c.expected) << c.what;
        EXPECT_TRUE(view.empty()) << c.what;
    }
    zev::FrameView view;
    // A null record is Invalid here too.
    EXPECT_EQ(zev::view_frame(nullptr, 0, true, true, view), zev::FrameCheck::Invalid);
}

TEST(FrameView, RefusesCropsOutsideTheFrame) {
    zev::OwnedFrame frame = zev::make_frame(noise({64, 48}, 3));
    zev::FrameView view;
    // After the 90 turn the view is 48 wide by 64 tall.
    ASSERT_EQ(zev::view_frame(frame.get(), 90, true, true, view), zev::FrameCheck::Ok);
    ASSERT_EQ(view.size(), cv::Size(48, 64));
    // x 40 plus width 9 reaches 49, one past the width of 48. The next two crops start at x -1 and
    // end at y 65, past the height of 64.
    EXPECT_THROW(view.crop({40, 0, 9, 10}), cv::Exception);
    EXPECT_THROW(view.crop({-1, 0, 5, 5}), cv::Exception);
    EXPECT_THROW(view.crop({0, 60, 5, 5}), cv::Exception);
    EXPECT_NO_THROW(view.crop({0, 0, 48, 64}));
}

}  // namespace
