/*
 * Tests how the engine keeps face pictures. It covers the crop around a face and its shrink, the
 * single-slot queue that keeps the best-rated picture, the collected and processed keepers run on
 * a real backend, handing pictures out as JPEG records and releasing them, and encoding raw
 * frames. The Keepers fixture installs a CheckedNetwork as the backend's m_iqaNet and sets its
 * fallback answer to pick the sharpness class. Each frame_step sets the frame count and then
 * offers the frame to the collected keeper before the processed one. Retrieval extends the fixture
 * with one picture already kept in each queue from frame 2, and releases its records on teardown.
 */
#include <gtest/gtest.h>

#include <climits>
#include <iterator>

#include <cstring>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "checked_network.h"
#include "core/frame_encode.h"
#include "core/jpeg_codec.h"
#include "core/output_size.h"
#include "frames.h"
#include "interface/facedet_backend.h"
#include "log_capture.h"
#include "roads/action/kept_crop.h"
#include "test_data.h"
#include "testing/backend_probe.h"
#include "testing/run_state_fields.h"

namespace {

using zev::CheckedNetwork;

// ---- crop geometry ----

struct CropCase {
    // cv::Size is (width, height), so {720, 1280} is a portrait frame 720 wide and 1280 tall.
    cv::Size frame;
    cv::Rect face;
    cv::Rect crop;
};

class KeptCropRect : public testing::TestWithParam<CropCase> {};

TEST_P(KeptCropRect, EnlargedByFourTenthsOfTheShorterSide) {
    EXPECT_EQ(zev::kept_crop_rect(GetParam().frame, GetParam().face), GetParam().crop);
}

// The margin `e` is 0.4 times the face's shorter side, added on every side, rounded, then clamped
// to the frame. For the 100 x 100 face, e = 40: the left edge -10 and the top edge -30 both clamp
// to 0, and the far edges land at 170 and 150.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeptCropRect,
    testing::Values(
        // e = 80 on every side.
        CropCase{{720, 1280}, {100, 120, 200, 250}, {20, 40, 360, 410}},
        // Near the top-left corner the crop starts at 0.
        CropCase{{720, 1280}, {30, 10, 100, 100}, {0, 0, 170, 150}},
        // Touching the right and bottom edges: the crop stops at W - 1 and H - 1 as its far edge,
        // so its last column and row are W - 2 and H - 2.
        CropCase{{720, 1280}, {600, 1100, 120, 180}, {552, 1052, 167, 227}},
        // e = 0.4 x 7 = 2.8: corners 7.2 -> 7 and 19.8 -> 20 (nearest).
        CropCase{{100, 100}, {10, 20, 7, 9}, {7, 17, 13, 15}}));

// Zeroes the whole Info, then stores the points interleaved as x, y pairs in land_mark and sets
// the count to the number of points. Each coordinate must fit in a short.
Info info_with_points(const std::vector<cv::Point>& points) {
    Info info;
    std::memset(&info, 0, sizeof info);
    for (size_t i = 0; i < points.size(); ++i) {
        info.land_mark[2 * i] = static_cast<short>(points[i].x);
        info.land_mark[2 * i + 1] = static_cast<short>(points[i].y);
    }
    info.land_mark_count = static_cast<short>(points.size());
    return info;
}

// 82 points spread over the face rectangle.
std::vector<cv::Point> points_in(const cv::Rect& face) {
    // Produces 82 points, the count the keepers require (one fewer is refused below). The modulo
    // keeps every point inside the face rectangle.
    std::vector<cv::Point> p;
    for (int i = 0; i < 82; ++i) p.emplace_back(face.x + (i * 37) % face.width, face.y + (i * 53) % face.height);
    return p;
}

// The 200 x 250 face gives the crop (20, 40, 360, 410). Inside the crop, the face starts at (80,
// 80), and every key point moves by the crop origin (-20, -40). For example, point 5 is
// land_mark[10] and land_mark[11]. The eye centre copies key point 33, and the mouth top copies
// key point 52's y.
TEST(KeptCrop, GeometryFollowsTheCropAndItsShrink) {
    cv::Mat frame(1280, 720, CV_8UC3);
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(255));
    const cv::Rect face(100, 120, 200, 250);
    const Info info = info_with_points(points_in(face));
    const cv::Rect rect = zev::kept_crop_rect(frame.size(), face);
    const ImageElem e = zev::make_kept_crop(frame, rect, face, info);
    EXPECT_EQ(e.image.size(), cv::Size(360, 410));
    EXPECT_EQ(cv::norm(e.image, frame(rect), cv::NORM_INF), 0) << "an exact copy when nothing shrinks";
    // The crop is a separate copy, not a view into the frame.
    EXPECT_FALSE(e.image.data == frame.data);
    EXPECT_EQ(std::vector<float>(e.face_rect, e.face_rect + 4), (std::vector<float>{80, 80, 200, 250}));
    EXPECT_EQ(e.key_points[5][0], info.land_mark[10] - 20);
    EXPECT_EQ(e.key_points[5][1], info.land_mark[11] - 40);
    EXPECT_EQ(e.eye_center[0], e.key_points[33][0]);
    EXPECT_EQ(e.mouth_top[1], e.key_points[52][1]);
    EXPECT_EQ(e.frame_size[0], 720);
    EXPECT_EQ(e.frame_size[1], 1280);
    EXPECT_EQ(e.type, 1);
    EXPECT_EQ(e.name[0], 0);

    // A face of 1000 pixels: a 1800-pixel crop shrunk by 3.6 to 500.
    cv::Mat big(2000, 2000, CV_8UC3, cv::Scalar(1, 2, 3));
    // The face's shorter side is 1000, so e = 400 and the crop runs from 100 to 1900, which is
    // 1800 pixels. It is shrunk to 500, a factor of 1800 / 500 = 3.6, and every coordinate is
    // taken relative to 100 and divided by 3.6.
    const cv::Rect big_face(500, 500, 1000, 1000);
    const Info big_info = info_with_points(points_in(big_face));
    const ImageElem b = zev::make_kept_crop(big, zev::kept_crop_rect(big.size(), big_face), big_face, big_info);
    EXPECT_EQ(b.image.size(), cv::Size(500, 500));
    EXPECT_NEAR(b.face_rect[0], 400 / 3.6, 1e-3);
    EXPECT_NEAR(b.face_rect[2], 1000 / 3.6, 1e-3);
    EXPECT_NEAR(b.key_points[7][0], (big_info.land_mark[14] - 100) / 3.6, 1e-3);
}

// ---- replacement rule ----

TEST(KeptQueue, BestClassWinsAndATieKeepsTheNewer) {
    struct Step {
        int score;
        bool kept;
        float held;  // score held afterwards, -1 for an empty queue
    };
    // Trace: -1 is refused on an empty queue; 2 is kept; 1 is lower and refused; -1 is refused; 2
    // equals the held score and replaces it, keeping the newer; 3 is kept; 0 is refused.
    const Step steps[] = {{-1, false, -1}, {2, true, 2}, {1, false, 2}, {-1, false, 2},
                          {2, true, 2},    {3, true, 3}, {0, false, 3}};
    ImageQueue queue;
    zev::LogCapture log;
    int serial = 0;
    for (const Step& s : steps) {
        ImageElem e;
        e.type = 1;
        // frame_size[0] carries a serial number, so the check below can tell which offer is the
        // one in the queue.
        e.frame_size[0] = ++serial;
        EXPECT_EQ(zev::offer_kept(queue, e, s.score, {"test", "sig"}, "last score: %d"), s.kept) << serial;
        ASSERT_LE(queue.size(), 1u);
        EXPECT_EQ(queue.empty() ? -1.0f : queue.top().score, s.held) << serial;
        if (s.kept) {
            EXPECT_EQ(queue.top().frame_size[0], serial);
        }
    }
    // Four of the offers log a score of 2.
    EXPECT_EQ(log.count("last score: 2"), 4);
}

// ---- the keepers on a backend ----

// 5 class scores that make the sharpness rating answer `cls`.
cv::Mat sharpness_scores(int cls) {
    // All classes score -10 except `cls`, which scores 10, so `cls` is the clear maximum.
    std::vector<float> v(5, -10.0f);
    v[static_cast<size_t>(cls)] = 10.0f;
    return zev::values(v);
}

class Keepers : public testing::Test {
protected:
    // The run-wide g_pic_alive value is saved here and restored in the destructor, because tests
    // change it. The backend takes ownership of the network, and `iqa` keeps a raw pointer so
    // tests can read its call count and change its answer. By default the answer is class 2, so a
    // kept picture scores 2. If the astronaut picture cannot be read, a flat 512 x 512 frame is
    // used instead.
    Keepers() : pic_alive_(zev::testing::action_run_fields().g_pic_alive) {
        auto net = std::make_unique<CheckedNetwork>(std::vector<int>{1, 3, 160, 160}, "63", -2.2f, 2.7f);
        iqa = net.get();
        zev::testing::backend_fields(backend).m_iqaNet.install(std::move(net));
        iqa->fallback = sharpness_scores(2);
        const cv::Mat astronaut = zev::read_bgr(zev::testdata::astronaut_png());
        frame = astronaut.empty() ? cv::Mat(512, 512, CV_8UC3, cv::Scalar(90, 120, 160)) : astronaut;
        record = zev::make_frame(frame);
        info = info_with_points(points_in(face));
    }
    ~Keepers() override { zev::testing::action_run_fields().g_pic_alive = pic_alive_; }

    // One frame through both keepers, as the road does.
    void frame_step(int number, int alive_result, int code) {
        // m_frameCount must be set before the keepers run, because they act on the frame number.
        zev::testing::backend_fields(backend).m_frameCount = number;
        // Both counts are reset so that after the step they hold only what the keepers wrote; a
        // count left unwritten reads 0.
        info.collected_image_count = info.processed_image_count = 0;
        zev::KeptImages& kept = zev::testing::backend_parts(backend).kept;
        // Collect runs first, then processed, in the same order the road uses.
        kept.facedet_alive_collect(record.get(), frame, alive_result, face, number, &info);
        kept.facedet_processed_img(record.get(), frame, code, face, number, &info);
    }

    CZevoranFaceDetBackend backend;
    CheckedNetwork* iqa = nullptr;
    cv::Mat frame;
    zev::OwnedFrame record;
    cv::Rect face{170, 60, 150, 170};  // the astronaut's face
    Info info{};
    zev::LogCapture log;

private:
    int pic_alive_;
};

// Frame 1 is odd, so nothing is collected, yet it is offered to the processed queue. Frame 2 is
// even and is collected with the fallback class, 2.
TEST_F(Keepers, OnlyEvenFramesAreCollected) {
    frame_step(1, 0, FACE_NO_READY);
    EXPECT_EQ(info.collected_image_count, 0);
    EXPECT_EQ(info.processed_image_count, 1) << "the first frame is always offered";
    frame_step(2, 0, FACE_PROCESS);
    EXPECT_EQ(info.collected_image_count, 1);
    EXPECT_EQ(zev::testing::backend_fields(backend).collected_image_queue_.top().score, 2);
    EXPECT_EQ(log.count("collecting score: 2"), 1);
}

TEST_F(Keepers, ProcessedOffersFollowFrameNumberAndCode) {
    struct Offer {
        int frame, code;
        bool offered;
    };
    // Under FACE_PROCESS, frame 1 and even frames are offered to the processed queue, and odd
    // frame 3 is not. FACE_NO_READY on frame 5 is not offered. FACE_ONE_SUCCESS, FACE_ERROR_NULL
    // and FACE_SUCCESS are offered even on odd frames.
    const Offer offers[] = {{1, FACE_PROCESS, true},  {3, FACE_PROCESS, false},     {4, FACE_PROCESS, true},
                            {5, FACE_NO_READY, false}, {7, FACE_ONE_SUCCESS, true}, {9, FACE_ERROR_NULL, true},
                            {11, FACE_SUCCESS, true}};
    for (const Offer& o : offers) {
        const int calls = iqa->calls;
        frame_step(o.frame, 0, o.code);
        // Even frames also cost one rating for the collected keeper, which is subtracted to leave
        // only the processed offer's rating.
        const int rated = iqa->calls - calls - (o.frame % 2 == 0 ? 1 : 0);  // minus the collected rating
        EXPECT_EQ(rated, o.offered ? 1 : 0) << o.frame;
        EXPECT_EQ(info.processed_image_count, o.offered ? 1 : 0) << "unwritten counts read 0, frame " << o.frame;
    }
}

// The test checks only the name's length, its ".jpg" suffix and a dash at index 4.
TEST_F(Keepers, ProcessedPictureIsNamedAfterTheTime) {
    frame_step(1, 0, FACE_NO_READY);
    const std::string name = zev::testing::backend_fields(backend).processed_image_queue_.top().name;
    ASSERT_EQ(name.size(), 30u) << name;
    EXPECT_EQ(name.substr(26), ".jpg");
    EXPECT_EQ(name[4], '-');
}

// An alive result of -1 empties the collected queue, while the processed queue keeps the picture
// from frame 2.
TEST_F(Keepers, ARestartEmptiesTheCollectedQueue) {
    frame_step(2, 0, FACE_PROCESS);
    ASSERT_EQ(info.collected_image_count, 1);
    frame_step(4, -1, FACE_ERROR_NULL);
    EXPECT_EQ(info.collected_image_count, 0);
    EXPECT_TRUE(zev::testing::backend_fields(backend).collected_image_queue_.empty());
    EXPECT_EQ(info.processed_image_count, 1) << "the processed queue keeps its picture";
}

// Class 3 replaces the class-2 picture and moves g_pic_alive from 1 to 2. Class 1 then fails to
// replace it, and "collecting last score: 3" is logged once.
TEST_F(Keepers, AReplacementMarksTheRunAndALowerClassDoesNotReplace) {
    zev::testing::action_run_fields().g_pic_alive = 1;
    frame_step(2, 0, FACE_PROCESS);
    EXPECT_EQ(zev::testing::action_run_fields().g_pic_alive, 1) << "a first picture is no replacement";
    iqa->fallback = sharpness_scores(3);
    frame_step(4, 0, FACE_PROCESS);
    EXPECT_EQ(zev::testing::action_run_fields().g_pic_alive, 2);
    EXPECT_EQ(zev::testing::backend_fields(backend).collected_image_queue_.top().score, 3);
    iqa->fallback = sharpness_scores(1);
    frame_step(6, 0, FACE_PROCESS);
    EXPECT_EQ(zev::testing::backend_fields(backend).collected_image_queue_.top().score, 3);
    EXPECT_EQ(log.count("collecting last score: 3"), 1);
}

// With 81 landmarks the frame is never rated. A face at x = 0 is skipped by the collected keeper
// but still reaches the processed one.
TEST_F(Keepers, FramesWithoutAllPointsOrAFaceAreNotOffered) {
    info.land_mark_count = 81;
    frame_step(2, 0, FACE_PROCESS);
    EXPECT_EQ(iqa->calls, 0);
    info.land_mark_count = 82;
    face = cv::Rect(0, 60, 150, 170);  // x 0: not collected, yet offered to the processed queue
    frame_step(2, 0, FACE_PROCESS);
    EXPECT_EQ(info.collected_image_count, 0);
    EXPECT_EQ(info.processed_image_count, 1);
}

TEST_F(Keepers, ATooSmallCropIsNeverKept) {
    // A 60 x 60 face has e = 24, which gives a 108 x 108 crop. Neither keeper rates it or keeps
    // it.
    face = cv::Rect(200, 100, 60, 60);  // crop 108 pixels: the rating refuses it
    frame_step(2, 0, FACE_PROCESS);
    EXPECT_EQ(info.collected_image_count, 0);
    EXPECT_EQ(info.processed_image_count, 0);
    EXPECT_EQ(iqa->calls, 0);
}

TEST_F(Keepers, AFailureInsideTheGuardedBlockIsCaught) {
    frame_step(2, 0, FACE_PROCESS);
    // A face outside the frame makes the crop copy throw, and each keeper logs its exception once.
    face = cv::Rect(2000, 2000, 100, 100);  // outside the frame: the copy fails
    frame_step(4, 0, FACE_PROCESS);
    EXPECT_EQ(log.count("Image Read Exception!"), 1);
    EXPECT_EQ(log.count("processed Image Read Exception!"), 1);
    // The count of 1 comes from frame 2's picture still in the queue, not from this step.
    EXPECT_EQ(info.collected_image_count, 1) << "the count is the queue's size";
    EXPECT_EQ(info.processed_image_count, 1);
}

// ---- retrieval and release ----

class Retrieval : public Keepers {
protected:
    // Records start zeroed, so teardown can release every record whether or not it was filled;
    // releasing a record with no data returns 0.
    Retrieval() {
        std::memset(records, 0, sizeof records);
        frame_step(2, 0, FACE_PROCESS);
    }
    ~Retrieval() override {
        for (Image& r : records) ZEVORAN_Face_ReleaseImage(&backend, &r);
    }
    Image records[2];
};

// The scale factor is 200 divided by the crop's width. The returned height is the crop's height
// times that factor, truncated, and every coordinate is multiplied by the same factor.
TEST_F(Retrieval, RequestedWidthScalesPictureAndGeometry) {
    const ImageElem kept = zev::testing::backend_fields(backend).collected_image_queue_.top();
    ASSERT_EQ(ZEVORAN_Face_GetCollectedImages(&backend, 200, 1, records), 1);
    const double f = 200.0 / kept.image.cols;
    const cv::Mat jpeg = zev::decode_jpeg(records[0].data, static_cast<size_t>(records[0].size));
    ASSERT_FALSE(jpeg.empty());
    EXPECT_EQ(jpeg.cols, 200);
    EXPECT_EQ(jpeg.rows, static_cast<int>(kept.image.rows * 200.0 / kept.image.cols));
    EXPECT_FLOAT_EQ(records[0].face_rect[2], static_cast<float>(kept.face_rect[2] * f));
    EXPECT_FLOAT_EQ(records[0].key_points[81][1], static_cast<float>(kept.key_points[81][1] * f));
    EXPECT_FLOAT_EQ(records[0].eye_center[0], static_cast<float>(kept.eye_center[0] * f));
    EXPECT_EQ(records[0].height, 1);
    EXPECT_EQ(records[0].width, 1);
    EXPECT_EQ(records[0].channels, 1);
    EXPECT_EQ(records[0].type, 1) << "liveness is off";
    // The face rectangle lies inside the returned picture.
    EXPECT_GE(records[0].face_rect[0], 0);
    EXPECT_LE(records[0].face_rect[0] + records[0].face_rect[2], jpeg.cols);
    EXPECT_LE(records[0].face_rect[1] + records[0].face_rect[3], jpeg.rows);
    // The picture shows the face crop: it matches the kept crop closely.
    cv::Mat expected;
    cv::resize(kept.image, expected, jpeg.size(), 0, 0, cv::INTER_LINEAR);
    // The mean absolute difference per channel must stay below 4, which allows for JPEG loss.
    EXPECT_LT(cv::norm(jpeg, expected, cv::NORM_L1) / jpeg.total() / 3, 4.0);

    // Retrieval empties the queue, so a second call finds nothing.
    EXPECT_EQ(ZEVORAN_Face_GetCollectedImages(&backend, 200, 1, records + 1), 0) << "each picture is returned once";
}

// A width of 0 returns the crop unscaled and copies its name; the queue is left empty.
TEST_F(Retrieval, NoWidthKeepsTheCropsOwnSize) {
    const ImageElem kept = zev::testing::backend_fields(backend).processed_image_queue_.top();
    ASSERT_EQ(ZEVORAN_Face_GetProcessedImages(&backend, 0, 1, records), 1);
    const cv::Mat jpeg = zev::decode_jpeg(records[0].data, static_cast<size_t>(records[0].size));
    EXPECT_EQ(jpeg.size(), kept.image.size());
    EXPECT_EQ(records[0].face_rect[0], kept.face_rect[0]);
    EXPECT_STREQ(records[0].name, kept.name);
    EXPECT_TRUE(zev::testing::backend_fields(backend).processed_image_queue_.empty());
}

// However large the width, both queues hand their picture out, at most the bound on either side
// (the kept face crop is taller than wide, so the height meets the bound first); nothing is lost.
TEST_F(Retrieval, WidthsBeyondTheBoundGiveThePictureAtTheBound) {
    // For i > 0 the queues were already drained, so frames 4 and 6 refill both of them before the
    // next width is tried.
    const int widths[] = {ZEVORAN_MAX_IMAGE_SIDE + 1, 100000, INT_MAX};
    for (int i = 0; i < static_cast<int>(std::size(widths)); ++i) {
        const int width = widths[i];
        SCOPED_TRACE(width);
        if (i > 0) frame_step(2 + 2 * i, 0, FACE_PROCESS);
        auto fields = zev::testing::backend_fields(backend);
        const ImageElem kept = fields.collected_image_queue_.top();
        ASSERT_GT(kept.image.rows, kept.image.cols);
        Image got[2] = {};
        ASSERT_EQ(ZEVORAN_Face_GetCollectedImages(&backend, width, 1, &got[0]), 1);
        ASSERT_EQ(ZEVORAN_Face_GetProcessedImages(&backend, width, 1, &got[1]), 1);
        EXPECT_TRUE(fields.collected_image_queue_.empty());
        EXPECT_TRUE(fields.processed_image_queue_.empty());
        for (Image& record : got) {
            const cv::Mat jpeg = zev::decode_jpeg(record.data, static_cast<size_t>(record.size));
            ASSERT_FALSE(jpeg.empty()) << "the engine reads back what it hands out";
            // The bound is met on the height, so the height lands between ZEVORAN_MAX_IMAGE_SIDE -
            // 2 and the bound, and the width follows output_size.
            EXPECT_EQ(jpeg.size(), zev::output_size(kept.image.size(), width));
            EXPECT_LE(jpeg.rows, ZEVORAN_MAX_IMAGE_SIDE);
            EXPECT_GE(jpeg.rows, ZEVORAN_MAX_IMAGE_SIDE - 2) << "the largest picture within the bound";
            const double f = static_cast<double>(jpeg.cols) / kept.image.cols;
            EXPECT_FLOAT_EQ(record.face_rect[2], static_cast<float>(kept.face_rect[2] * f));
            EXPECT_LE(record.face_rect[1] + record.face_rect[3], jpeg.rows);
            // These records are not in `records`, so each is released here.
            ZEVORAN_Face_ReleaseImage(&backend, &record);
        }
    }
}

// A max count of 0, or a null array, still drains the queue but writes nothing.
TEST_F(Retrieval, MaxCountZeroDrainsWithoutWriting) {
    EXPECT_EQ(ZEVORAN_Face_GetCollectedImages(&backend, 0, 0, records), 0);
    EXPECT_TRUE(zev::testing::backend_fields(backend).collected_image_queue_.empty());
    EXPECT_EQ(records[0].data, nullptr);
    EXPECT_EQ(ZEVORAN_Face_GetProcessedImages(&backend, 0, 1, nullptr), 0) << "no array: drained, nothing written";
    EXPECT_TRUE(zev::testing::backend_fields(backend).processed_image_queue_.empty());
}

// Turning liveness on empties the collected queue, and frame 4 refills it. With m_aliveCount at 3
// the record's type is 0, the count is logged and reset to 0, and the record's name is left as the
// caller set it.
TEST_F(Retrieval, CollectedTypeDependsOnLivenessAndTheAliveCount) {
    std::strcpy(records[0].name, "mine");
    backend.set_alive_detection(1);  // empties the collected queue
    frame_step(4, 0, FACE_PROCESS);
    zev::testing::backend_fields(backend).m_aliveCount = 3;
    ASSERT_EQ(ZEVORAN_Face_GetCollectedImages(&backend, 0, 1, records), 1);
    EXPECT_EQ(records[0].type, 0);
    EXPECT_STREQ(records[0].name, "mine") << "the collected retrieval writes no name";
    EXPECT_EQ(log.count("Discard all images type, 3"), 1);
    EXPECT_EQ(zev::testing::backend_fields(backend).m_aliveCount, 0);

    EXPECT_EQ(ZEVORAN_Face_GetCollectedImages(&backend, 0, 1, records + 1), 0);
    EXPECT_EQ(log.count("Discard all images type, 0"), 1) << "logged also for an empty queue";

    // With liveness off, the collected type goes back to 1.
    backend.set_alive_detection(0);
    frame_step(6, 0, FACE_PROCESS);
    ASSERT_EQ(ZEVORAN_Face_GetCollectedImages(&backend, 0, 1, records + 1), 1);
    EXPECT_EQ(records[1].type, 1);
}

// Release frees the data and zeroes height, width, channels and size; face_rect and type are left
// as they were.
TEST_F(Retrieval, ReleaseFreesAndZeroesTheSizesOnly) {
    ASSERT_EQ(ZEVORAN_Face_GetProcessedImages(&backend, 0, 1, records), 1);
    const float x = records[0].face_rect[0];
    EXPECT_EQ(ZEVORAN_Face_ReleaseImage(&backend, &records[0]), 0);
    EXPECT_EQ(records[0].data, nullptr);
    EXPECT_EQ(records[0].height + records[0].width + records[0].channels + records[0].size, 0);
    EXPECT_EQ(records[0].face_rect[0], x);
    EXPECT_EQ(records[0].type, 1);
    EXPECT_EQ(ZEVORAN_Face_ReleaseImage(&backend, &records[0]), 0) << "again: nothing to free";
    EXPECT_EQ(ZEVORAN_Face_ReleaseImage(&backend, nullptr), FACE_ERROR_NULL);
}

// Each call with a null handle logs one banner, in call order. The processed retrieval's banner
// names GetLogImages.
TEST(RetrievalNullHandle, AnswersMinusFourWithItsBanner) {
    zev::LogCapture log;
    Image r{};
    EXPECT_EQ(ZEVORAN_Face_GetCollectedImages(nullptr, 0, 1, &r), FACE_ERROR_NULL);
    EXPECT_EQ(ZEVORAN_Face_GetProcessedImages(nullptr, 0, 1, &r), FACE_ERROR_NULL);
    EXPECT_EQ(ZEVORAN_Face_ReleaseImage(nullptr, &r), FACE_ERROR_NULL);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"#1..............(ZEVORAN_Face_GetCollectedImages pHandle NULL)...............",
                                        "#1..............(ZEVORAN_Face_GetLogImages pHandle NULL)...............",
                                        "#1.............(ZEVORAN_Face_ReleaseImage pHandle NULL)................"}));
}

// ---- frame encoding ----

TEST(FrameEncode, MirroredJpegOfTheFramesSizeWithTheFourthByteIgnored) {
    cv::Mat picture(120, 160, CV_8UC3, cv::Scalar(0, 0, 255));
    // BGR order: the left half is blue and the right half is red.
    picture(cv::Rect(0, 0, 80, 120)).setTo(cv::Scalar(255, 0, 0));  // blue left half, red right half
    zev::OwnedFrame frame = zev::make_frame(picture);
    // Frame pixels take four bytes, and the fourth is filled with changing values to show the
    // encoder ignores it.
    for (size_t i = 3; i < frame.pixels.size(); i += 4) frame.pixels[i] = static_cast<unsigned char>(i);
    std::vector<char> out(ZEVORAN_ENCODE_CAPACITY(160, 120));
    // Rotation 0 still mirrors the frame, so the colours swap sides; rotation 90 swaps width and
    // height.
    const int n = ZEVORAN_Face_Encode(frame.get(), 0, out.data());
    ASSERT_GT(n, 0);
    const cv::Mat jpeg = zev::decode_jpeg(reinterpret_cast<unsigned char*>(out.data()), static_cast<size_t>(n));
    ASSERT_EQ(jpeg.size(), cv::Size(160, 120));
    const cv::Vec3b left = jpeg.at<cv::Vec3b>(60, 20);
    const cv::Vec3b right = jpeg.at<cv::Vec3b>(60, 140);
    EXPECT_GT(left[2], 200) << "red now on the left";
    EXPECT_GT(right[0], 200) << "blue now on the right";

    const int turned = ZEVORAN_Face_Encode(frame.get(), 90, out.data());
    ASSERT_GT(turned, 0);
    EXPECT_EQ(zev::decode_jpeg(reinterpret_cast<unsigned char*>(out.data()), static_cast<size_t>(turned)).size(),
              cv::Size(120, 160));
}

TEST(FrameEncode, NeverWritesPastTheCapacity) {
    cv::Mat picture(64, 64, CV_8UC3);
    cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
    // A width of 1 << 20 by a height of 1 << 20 claims far more pixels than the 256 bytes the
    // record holds, and a negative width is refused outright.
    zev::OwnedFrame frame = zev::make_frame(picture);
    std::vector<char> out(ZEVORAN_ENCODE_CAPACITY(64, 64), 'x');
    // encode_frame takes an explicit capacity. An output one byte short of what is needed gives 0
    // and leaves the buffer untouched, while exactly enough gives the full length.
    const int full = zev::encode_frame(frame.get(), 0, out.data(), out.size());
    ASSERT_GT(full, 0);
    std::fill(out.begin(), out.end(), 'x');
    EXPECT_EQ(zev::encode_frame(frame.get(), 0, out.data(), static_cast<size_t>(full - 1)), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'x'), static_cast<long>(out.size())) << "nothing written";
    EXPECT_EQ(zev::encode_frame(frame.get(), 0, out.data(), static_cast<size_t>(full)), full);

    // A 1 x 1 frame's JPEG is larger than its pixels: the bound leaves room for the headers.
    zev::OwnedFrame tiny = zev::make_frame(cv::Mat(1, 1, CV_8UC3, cv::Scalar(1, 2, 3)));
    std::vector<char> small(ZEVORAN_ENCODE_CAPACITY(1, 1));
    EXPECT_GT(ZEVORAN_Face_Encode(tiny.get(), 0, small.data()), 0);
}

TEST(FrameEncode, UnreadableFramesGiveZero) {
    zev::OwnedFrame frame = zev::make_frame(cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(9)));
    std::vector<char> out(ZEVORAN_ENCODE_CAPACITY(8, 8));
    Image bad = *frame.get();
    bad.data = nullptr;
    EXPECT_EQ(ZEVORAN_Face_Encode(&bad, 0, out.data()), 0);
    bad = *frame.get();
    // The record needs 8 * 8 * 4 = 256 bytes, so 255 is one short and is refused.
    bad.size = 8 * 8 * 4 - 1;
    EXPECT_EQ(ZEVORAN_Face_Encode(&bad, 0, out.data()), 0);
    bad = *frame.get();
    bad.width = 1 << 20;
    bad.height = 1 << 20;
    EXPECT_EQ(ZEVORAN_Face_Encode(&bad, 0, out.data()), 0);
    bad = *frame.get();
    bad.width = -8;
    EXPECT_EQ(ZEVORAN_Face_Encode(&bad, 0, out.data()), 0);
    EXPECT_EQ(ZEVORAN_Face_Encode(nullptr, 0, out.data()), 0);
    EXPECT_EQ(ZEVORAN_Face_Encode(frame.get(), 0, nullptr), 0);
}

}  // namespace
