// Identity-card road with a scripted network: dwell timers on a manual clock, the card rectangle,
// the kept crop and its JPEG, and the record zeroing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/jpeg_codec.h"
#include "idcard_road_fixture.h"

namespace {

using namespace idcard_road_fixture;

// ---- dwell timers ---------------------------------------------------------------------------

struct Step {
    // Offset from the clock reading taken at the start of the case.
    double at_ms;  // since the first frame
    float front;
    float back;
    int expected;
    // When set, ReleaseImage is called before this step's frame.
    bool release_before = false;
};

struct DwellCase {
    const char* what;
    std::vector<Step> steps;
};

// A side reports once its score has stayed above 0.9 for at least 2500 ms from the first such
// frame. A lower frame restarts that side's run. Example: a drop at 1000 ms and a new run at 1500
// ms means the report comes at 4000 ms, not 2600 ms. Each side times itself, front wins when both
// are ready, and a release restarts both, so 2700 + 2500 = 5200 is the next report.
TEST_F(IdcardRoad, ReportsASideOnlyAfterTwoAndAHalfSecondsAboveThreshold) {
    const DwellCase cases[] = {
        {"front after 2.5 s, then again on every such frame",
         {{0, 0.95f, 0, -4}, {1000, 0.95f, 0, -4}, {2000, 0.95f, 0, -4}, {2400, 0.95f, 0, -4},
          {2600, 0.95f, 0, 1}, {2700, 0.95f, 0, 1}, {2800, 0.97f, 0, 1}}},
        {"exactly 2500 ms counts", {{0, 0.95f, 0, -4}, {2500, 0.95f, 0, 1}}},
        {"a lower frame restarts the run",
         {{0, 0.95f, 0, -4}, {1000, 0.85f, 0, -4}, {1500, 0.95f, 0, -4}, {2600, 0.95f, 0, -4},
          {3999, 0.95f, 0, -4}, {4000, 0.95f, 0, 1}, {4100, 0.5f, 0, -4}, {4200, 0.95f, 0, -4}}},
        {"exactly 0.9 counts as below", {{0, 0.9f, 0.9f, -4}, {3000, 0.9f, 0.9f, -4}, {6000, 0.9f, 0.9f, -4}}},
        {"back side", {{0, 0, 0.95f, -4}, {2600, 0, 0.95f, 2}, {2700, 0, 0.99f, 2}}},
        {"front wins when both are ready", {{0, 0.95f, 0.95f, -4}, {2600, 0.95f, 0.95f, 1}}},
        {"each side keeps its own timer",
         {{0, 0.95f, 0, -4}, {1500, 0.95f, 0.95f, -4}, {2600, 0.2f, 0.95f, -4}, {4000, 0.2f, 0.95f, 2}}},
        {"a single frame never reports", {{0, 0.999f, 0, -4}}},
        {"release restarts both waits",
         {{0, 0.95f, 0.95f, -4}, {2600, 0.95f, 0.95f, 1}, {2700, 0.95f, 0.95f, -4, true},
          {5100, 0.95f, 0.95f, -4}, {5200, 0.95f, 0.95f, 1}}},
    };
    for (const DwellCase& c : cases) {
        SCOPED_TRACE(c.what);
        reset_card_state();
        const double start = clock_.now();
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.at_ms);
            if (s.release_before) {
                Image out{};
                EXPECT_EQ(ZEVORAN_IDcard_ReleaseImage(&out), 0);
            }
            clock_.set(start + s.at_ms);
            net_->output = card_output(0.0f, s.front, s.back);
            IDcard card;
            EXPECT_EQ(detect(&card), s.expected);
            // A report, shown by a positive code, sets the card flag to 4; otherwise the flag is
            // 0.
            EXPECT_EQ(card.card_flag, s.expected > 0 ? 4 : 0);
        }
    }
}

// The front timer holds the time of the run's first frame and is not moved while the run lasts.
// The back timer stays 0. Either release, of an empty record or of a null one, returns 0 and
// clears both timers.
TEST_F(IdcardRoad, TimersHoldTheStartOfTheRunAndReleaseClearsThem) {
    const double start = clock_.now();
    net_->output = card_output(0, 0.95f, 0);
    detect();
    EXPECT_EQ(zev::testing::card_run_fields().g_idcard_time1, start);
    EXPECT_EQ(zev::testing::card_run_fields().g_idcard_time2, 0);
    clock_.advance(1000);
    detect();
    EXPECT_EQ(zev::testing::card_run_fields().g_idcard_time1, start) << "a running timer is not moved";
    Image none{};
    EXPECT_EQ(ZEVORAN_IDcard_ReleaseImage(&none), 0) << "a record without data frees nothing";
    EXPECT_EQ(ZEVORAN_IDcard_ReleaseImage(nullptr), 0) << "a null record still resets the timers";
    EXPECT_EQ(zev::testing::card_run_fields().g_idcard_time1, 0);
    EXPECT_EQ(zev::testing::card_run_fields().g_idcard_time2, 0);
}

TEST_F(IdcardRoad, ReportsTheClippedCardRectangleAndKeepsItsPixels) {
    ASSERT_EQ(ZEVORAN_IDcard_SetFrame(40, 30, 400, 300), 0);
    net_->output = card_output(0, 0.96f, 0, 0.1f, 0.2f, 0.6f, 0.6f);
    detect();
    clock_.advance(3000);
    IDcard card;
    ASSERT_EQ(detect(&card), IDCARD_FRONT_SUCCESS);
    // big (80, 90, 200, 120) -> widened (50, 60, 260, 180) -> inside the region (40, 30, 400, 300)
    EXPECT_EQ(card.card_rect[0], 50);
    EXPECT_EQ(card.card_rect[1], 60);
    EXPECT_EQ(card.card_rect[2], 260);
    EXPECT_EQ(card.card_rect[3], 180);
    EXPECT_EQ(card.card_flag, 4);
    EXPECT_TRUE(log_.contains("#1 big_rect: x 80 y 90 w 200 h 120"));
    EXPECT_TRUE(log_.contains("#1 ext_rect: x 50 y 60 w 260 h 180"));
    EXPECT_TRUE(log_.contains("#1 iou_rect: x 50 y 60 w 260 h 180"));
    EXPECT_TRUE(log_.contains("#1 frame_rect: x 40 y 30 w 400 h 300"));
    // The region line is logged once per detect call, and there are two calls here.
    EXPECT_EQ(log_.count("image_color_small: 300(H) 400(W) 3(C)"), 2);

    ASSERT_EQ(zev::testing::card_run_fields().g_idcard_queue.size(), 1u);
    const ImageElem& kept = zev::testing::card_run_fields().g_idcard_queue.top();
    EXPECT_EQ(kept.frame_size[0], 0);
    EXPECT_EQ(kept.type, 0);
    ASSERT_EQ(kept.image.size(), cv::Size(260, 180));
    // The compared window of the whole picture must match exactly.
    EXPECT_EQ(cv::norm(kept.image, picture_(cv::Rect(50, 60, 260, 180)), cv::NORM_INF), 0.0)
        << "the crop comes from the whole frame, unturned and unmirrored";
}

TEST_F(IdcardRoad, CardCloseToTheRegionBorderNeverLeavesTheRegion) {
    // By the same arithmetic the box is (106, 106, 288, 188). Widened by 30 it becomes (76, 76,
    // 348, 248), which clipping to the region cuts back to the region itself.
    ASSERT_EQ(ZEVORAN_IDcard_SetFrame(100, 100, 300, 200), 0);
    net_->output = card_output(0, 0, 0.99f, 0.02f, 0.03f, 0.98f, 0.97f);
    detect();
    clock_.advance(2600);
    IDcard card;
    ASSERT_EQ(detect(&card), IDCARD_BACK_SUCCESS);
    EXPECT_EQ(card.card_rect[0], 100);
    EXPECT_EQ(card.card_rect[1], 100);
    EXPECT_EQ(card.card_rect[2], 300);
    EXPECT_EQ(card.card_rect[3], 200);
}

TEST_F(IdcardRoad, CardOutsideTheRegionIsNeverReported) {
    // Points beyond the region fail the card-shape check, so no side runs and nothing is kept.
    net_->output = card_output(0, 0.99f, 0, 1.5f, 1.5f, 1.9f, 1.75f);
    detect();
    clock_.advance(2600);
    IDcard card;
    EXPECT_EQ(detect(&card), IDCARD_ERROR_NULL);
    EXPECT_EQ(card.card_flag, 0);
    EXPECT_EQ(zev::testing::card_run_fields().g_idcard_time1, 0);
    Image out{};
    // With nothing kept, GetImage returns IDCARD_ERROR_NULL and leaves the record's data null.
    EXPECT_EQ(ZEVORAN_IDcard_GetImage(&out, 0), IDCARD_ERROR_NULL);
    EXPECT_EQ(out.data, nullptr);
}

// ---- kept crop and JPEG --------------------------------------------------------------------------

TEST_F(IdcardRoad, GetImageHandsTheCropOutOnceThenReportsNothing) {
    net_->output = card_output(0, 0.95f, 0);
    detect();
    clock_.advance(2600);
    ASSERT_EQ(detect(), IDCARD_FRONT_SUCCESS);
    // Cloned, because GetImage pops the queue entry this would otherwise refer to.
    const cv::Mat kept = zev::testing::card_run_fields().g_idcard_queue.top().image.clone();

    Image out{};
    ASSERT_EQ(ZEVORAN_IDcard_GetImage(&out, 0), 0);
    ASSERT_NE(out.data, nullptr);
    const cv::Mat decoded = zev::decode_jpeg(out.data, static_cast<size_t>(out.size));
    ASSERT_EQ(decoded.size(), kept.size()) << "width 0 keeps the crop's own size";
    // The L1 norm over the pixel count and 3 channels is the mean absolute difference per channel
    // value.
    EXPECT_LT(cv::norm(decoded, kept, cv::NORM_L1) / kept.total() / 3, 4.0) << "quality 95 stays close";
    EXPECT_TRUE(log_.contains("ZEVORAN_IDcard_GetImage is OK! "));

    Image second{};
    // The first GetImage popped the only kept crop.
    EXPECT_EQ(ZEVORAN_IDcard_GetImage(&second, 0), IDCARD_ERROR_NULL);
    EXPECT_EQ(second.data, nullptr) << "the record is left untouched";
    EXPECT_EQ(ZEVORAN_IDcard_ReleaseImage(&out), 0);
    EXPECT_EQ(out.data, nullptr);
}

// Positive widths are capped at ZEVORAN_MAX_IMAGE_SIDE, and the height scales with the width and
// truncates: a 260 x 180 crop asked at 100 wide would give 100 x 69. Zero or a negative width
// keeps the crop's size.
TEST_F(IdcardRoad, GetImageScalesToTheAskedWidth) {
    // The default card of card_output on the 512 x 512 portrait (or 640 x 480 stand-in) is wider than
    // tall: beyond the bound the picture is handed out at the bound's width, never lost.
    const int widths[] = {100, 1000, ZEVORAN_MAX_IMAGE_SIDE, 100000, INT_MAX, 0, -5};
    for (const int asked : widths) {
        SCOPED_TRACE(asked);
        reset_card_state();
        net_->output = card_output(0, 0.95f, 0);
        detect();
        clock_.advance(2600);
        ASSERT_EQ(detect(), IDCARD_FRONT_SUCCESS);
        const cv::Size crop = zev::testing::card_run_fields().g_idcard_queue.top().image.size();
        ASSERT_GT(crop.width, crop.height);
        Image out{};
        ASSERT_EQ(ZEVORAN_IDcard_GetImage(&out, asked), 0);
        EXPECT_TRUE(zev::testing::card_run_fields().g_idcard_queue.empty());
        const cv::Mat decoded = zev::decode_jpeg(out.data, static_cast<size_t>(out.size));
        if (asked >= 1) {
            const int width = std::min(asked, ZEVORAN_MAX_IMAGE_SIDE);
            const int height = static_cast<int>(std::trunc(static_cast<double>(crop.height) * width / crop.width));
            EXPECT_EQ(decoded.size(), cv::Size(width, height));
        } else {
            EXPECT_EQ(decoded.size(), crop);
        }
        // Frees each round's JPEG before the next round.
        ZEVORAN_IDcard_ReleaseImage(&out);
    }
}

TEST_F(IdcardRoad, KeptCropSurvivesSilentFramesAndIsReplacedByANewReport) {
    net_->output = card_output(0, 0.95f, 0, 0.1f, 0.1f, 0.5f, 0.35f);
    detect();
    clock_.advance(2600);
    ASSERT_EQ(detect(), IDCARD_FRONT_SUCCESS);
    const cv::Size first = zev::testing::card_run_fields().g_idcard_queue.top().image.size();
    // No side scores above the threshold, so this frame reports nothing and must keep the earlier
    // crop.
    net_->output = card_output(0.9f, 0.05f, 0.05f);
    EXPECT_EQ(detect(), IDCARD_ERROR_NULL);
    ASSERT_EQ(zev::testing::card_run_fields().g_idcard_queue.size(), 1u);
    EXPECT_EQ(zev::testing::card_run_fields().g_idcard_queue.top().image.size(), first);

    net_->output = card_output(0, 0, 0.95f, 0.2f, 0.2f, 0.9f, 0.64f);
    detect();
    clock_.advance(2600);
    // The new report replaces the kept crop rather than adding a second one.
    ASSERT_EQ(detect(), IDCARD_BACK_SUCCESS);
    ASSERT_EQ(zev::testing::card_run_fields().g_idcard_queue.size(), 1u);
    EXPECT_NE(zev::testing::card_run_fields().g_idcard_queue.top().image.size(), first);
}

// ---- the IDcard record ------------------------------------------------------------------------------

TEST_F(IdcardRoad, ZeroesAll532BytesOnEveryCallWithARecord) {
    struct Case {
        const char* what;
        void (*arrange)(IdcardRoad&, ScriptedCardNet&);
        int expected;
    };
    const Case cases[] = {
        {"nothing reported", [](IdcardRoad&, ScriptedCardNet& n) { n.output = card_output(1, 0, 0); }, -4},
        {"null pixels", [](IdcardRoad& t, ScriptedCardNet&) { t.frame_.get()->data = nullptr; }, -4},
        {"empty frame", [](IdcardRoad& t, ScriptedCardNet&) { t.frame_.get()->width = 0; }, -4},
        {"region outside the frame",
         [](IdcardRoad&, ScriptedCardNet&) { ZEVORAN_IDcard_SetFrame(10, 10, 5000, 10); }, -4},
        {"non-finite output", [](IdcardRoad&, ScriptedCardNet& n) { n.output[1] = kNaN; }, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_card_state();
        frame_ = zev::make_frame(picture_);
        c.arrange(*this, *net_);
        IDcard card;
        std::memset(&card, 0xAB, sizeof card);
        EXPECT_EQ(detect(&card), c.expected);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&card);
        int dirty = 0;
        for (size_t i = 0; i < sizeof card; ++i) dirty += bytes[i] != 0;
        EXPECT_EQ(dirty, 0);
    }

    // A report writes only the rectangle and the flag; the reserved space stays zero.
    reset_card_state();
    net_->output = card_output(0, 0.95f, 0);
    detect();
    clock_.advance(2600);
    IDcard card;
    std::memset(&card, 0xAB, sizeof card);
    ASSERT_EQ(detect(&card), IDCARD_FRONT_SUCCESS);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&card);
    // Everything after the short card_flag field must still be zero after a report.
    for (size_t i = offsetof(IDcard, card_flag) + sizeof(short); i < sizeof card; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

}  // namespace
