// Identity-card road: the frame region, refused input, failing networks and the road's log lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "idcard_road_fixture.h"

namespace {

using namespace idcard_road_fixture;

// ---- frame region and bad input ------------------------------------------------------------------

TEST_F(IdcardRoad, RegionIsInForceOnlyWhenAllFourValuesArePositive) {
    struct Case {
        float x, y, w, h;
        int set_result;
        // A printf template; the whole-frame cases fill their %d fields with the picture's rows
        // and columns at the snprintf call.
        const char* searched;  // the region line the call logs
    };
    // The region applies only when x, y, w and h are all positive. A zero x or a zero size falls
    // back to the whole frame. Fractions truncate, so 300.9 x 200.9 searches 300 x 200.
    const Case cases[] = {
        {0, 0, 300, 200, 0, "image_color_small: %d(H) %d(W) 3(C)"},  // x = 0: whole frame
        {10, 20, 300, 200, 0, "image_color_small: 200(H) 300(W) 3(C)"},
        {10.9f, 20.9f, 300.9f, 200.9f, 0, "image_color_small: 200(H) 300(W) 3(C)"},
        {5, 5, 0, 0, 0, "image_color_small: %d(H) %d(W) 3(C)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        log_.clear();
        EXPECT_EQ(ZEVORAN_IDcard_SetFrame(c.x, c.y, c.w, c.h), c.set_result);
        // A scripted output with the first probability at 1 reports no side. The call still logs
        // the region it searched.
        net_->output = card_output(1, 0, 0);
        EXPECT_EQ(detect(), IDCARD_ERROR_NULL);
        char expected[128];
        std::snprintf(expected, sizeof expected, c.searched, picture_.rows, picture_.cols);
        EXPECT_EQ(log_.count(expected), 1) << expected;
        // The network input stays 112 x 112 whatever the region's size.
        EXPECT_EQ(net_->input_size, cv::Size(112, 112));
    }
}

// A negative or non-finite value is refused with IDCARD_ERROR_NULL and logged with "invalid". The
// region stored by the earlier valid call, 1 2 3 4, stays in force.
TEST_F(IdcardRoad, SetFrameRefusesNegativeAndNonFiniteValues) {
    ASSERT_EQ(ZEVORAN_IDcard_SetFrame(1, 2, 3, 4), 0);
    EXPECT_TRUE(log_.contains("#1...........(ZEVORAN_IDcard_SetFrame x y w h: 1.00, 2.00, 3.00, 4.00 ).........."));
    const float bad[][4] = {{-1, 0, 10, 10}, {0, 0, -0.5f, 10}, {kNaN, 0, 10, 10},
                            {0, 0, 10, kNaN}, {kInf, 0, 10, 10}, {0, 0, 10, -kInf}};
    for (const auto& v : bad) {
        EXPECT_EQ(ZEVORAN_IDcard_SetFrame(v[0], v[1], v[2], v[3]), IDCARD_ERROR_NULL);
        EXPECT_EQ(zev::testing::card_run_fields().g_idcard_frame[0], 1);
        EXPECT_EQ(zev::testing::card_run_fields().g_idcard_frame[3], 4) << "the stored region is kept";
    }
    // Only the first refused call, the one with -1, is looked for in the log.
    EXPECT_TRUE(log_.contains("#1...........(ZEVORAN_IDcard_SetFrame x y w h: -1.00, 0.00, 10.00, 10.00 invalid).........."));
}

// Each case spoils the frame or the stored region. The call must log exactly one refusal line and
// return before the network runs, leaving both timers, the kept queue and the end banner
// untouched.
TEST_F(IdcardRoad, BadInputIsRefusedWithoutTouchingTimersOrQueue) {
    struct Case {
        const char* what;
        void (*spoil)(Image&);
        const char* line;  // the refusal's log line, empty for none
    };
    const Case cases[] = {
        {"null pixels", [](Image& f) { f.data = nullptr; }, "Image Read Empty!"},
        {"zero width", [](Image& f) { f.width = 0; }, "Image Read Empty!"},
        {"negative height", [](Image& f) { f.height = -3; }, "Image Read Exception!"},
        {"size shorter than the pixels", [](Image& f) { f.size -= 1; }, "Image Read Exception!"},
        {"byte count overflowing int", [](Image& f) { f.width = 1 << 20; f.height = 1 << 12; }, "Image Read Exception!"},
        {"region partly outside", [](Image&) { zev::testing::card_run_fields().g_idcard_frame[0] = 10; zev::testing::card_run_fields().g_idcard_frame[1] = 10;
                                               zev::testing::card_run_fields().g_idcard_frame[2] = 100000; zev::testing::card_run_fields().g_idcard_frame[3] = 10; },
         "Image Read Exception!"},
        {"infinite region", [](Image&) { zev::testing::card_run_fields().g_idcard_frame[0] = 1; zev::testing::card_run_fields().g_idcard_frame[1] = 1;
                                         zev::testing::card_run_fields().g_idcard_frame[2] = kInf; zev::testing::card_run_fields().g_idcard_frame[3] = 10; },
         "Image Read Exception!"},
        {"region truncating to zero width", [](Image&) { zev::testing::card_run_fields().g_idcard_frame[0] = 1; zev::testing::card_run_fields().g_idcard_frame[1] = 1;
                                                         // A width of 0.5 truncates to 0, so this is reported
                                                         // as empty rather than as an exception.
                                                         zev::testing::card_run_fields().g_idcard_frame[2] = 0.5f; zev::testing::card_run_fields().g_idcard_frame[3] = 10; },
         "Image Read Empty!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh state and a fresh frame for each case, since every spoil changes the frame or
        // the stored region.
        reset_card_state();
        zev::testing::card_run_fields().g_idcard_time1 = 123;
        zev::testing::card_run_fields().g_idcard_time2 = 456;
        zev::testing::card_run_fields().g_idcard_queue.push(ImageElem());
        frame_ = zev::make_frame(picture_);
        c.spoil(*frame_.get());
        log_.clear();
        const int calls = net_->calls;
        // Both side scores are above the threshold, so a network run would have started a timer.
        net_->output = card_output(0, 0.99f, 0.99f);
        IDcard card;
        EXPECT_EQ(detect(&card), IDCARD_ERROR_NULL);
        EXPECT_EQ(log_.count(c.line), 1);
        EXPECT_EQ(net_->calls, calls) << "the network does not run";
        EXPECT_EQ(zev::testing::card_run_fields().g_idcard_time1, 123);
        EXPECT_EQ(zev::testing::card_run_fields().g_idcard_time2, 456);
        EXPECT_EQ(zev::testing::card_run_fields().g_idcard_queue.size(), 1u);
        EXPECT_FALSE(log_.contains("ZEVORAN_IDcard_Detect end")) << "no end banner on refusals";
    }
}

TEST_F(IdcardRoad, NullRecordsAreRefused) {
    IDcard card;
    // The image is checked before any of its fields is read, so no "input image:" line is logged.
    EXPECT_EQ(ZEVORAN_IDcard_Detect(nullptr, 0, &card, 0), IDCARD_ERROR_NULL);
    EXPECT_FALSE(log_.contains("input image:")) << "refused before its fields are read";
    EXPECT_EQ(ZEVORAN_IDcard_Detect(frame_.get(), 0, nullptr, 0), IDCARD_ERROR_NULL);
    EXPECT_EQ(log_.count(" Input idcard:   Null  "), 1);
    EXPECT_EQ(net_->calls, 0);

    zev::testing::card_run_fields().g_idcard_queue.push(ImageElem());
    // GetImage refuses a null record before it pops the queue.
    EXPECT_EQ(ZEVORAN_IDcard_GetImage(nullptr, 0), IDCARD_ERROR_NULL);
    EXPECT_EQ(zev::testing::card_run_fields().g_idcard_queue.size(), 1u) << "a null record is refused before the queue is touched";
}

// A non-finite value at any listed output index fails the frame. Here the front run, begun 2600 ms
// earlier, would otherwise report on this frame; instead its timer drops to 0 and nothing is kept.
TEST_F(IdcardRoad, NonFiniteNetworkOutputIsAFailedFrame) {
    struct Case {
        int index;
        float value;
    };
    const Case cases[] = {{1, kNaN}, {2, kInf}, {0, -kInf}, {3, kNaN}, {18, kInf}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        reset_card_state();
        net_->output = card_output(0, 0.95f, 0);
        detect();
        clock_.advance(2600);
        // The value is poisoned only after the first frame has started the run.
        net_->output[static_cast<size_t>(c.index)] = c.value;
        IDcard card;
        EXPECT_EQ(detect(&card), IDCARD_ERROR_NULL);
        EXPECT_EQ(card.card_flag, 0);
        EXPECT_EQ(zev::testing::card_run_fields().g_idcard_time1, 0) << "the frame breaks the run";
        EXPECT_TRUE(zev::testing::card_run_fields().g_idcard_queue.empty());
    }
}

TEST_F(IdcardRoad, MissingNetworkFailsTheFrame) {
    zev::idcard_network().install(nullptr);
    // An empty slot loads the embedded model; make that fail by keeping the slot scripted-empty.
    class Failing : public zev::Network {
        std::vector<cv::Mat> forward(const cv::Mat&, const std::vector<std::string>&) override {
            // Every forward call throws, so the frame fails, the running timer set to 5 is cleared
            // and the return line is logged once.
            throw cv::Exception(0, "boom", "forward", __FILE__, __LINE__);
        }
    };
    zev::idcard_network().install(std::make_unique<Failing>());
    zev::testing::card_run_fields().g_idcard_time1 = 5;
    EXPECT_EQ(detect(), IDCARD_ERROR_NULL);
    EXPECT_EQ(zev::testing::card_run_fields().g_idcard_time1, 0);
    EXPECT_EQ(log_.count("#1 return IDCARD_ERROR_NULL"), 1);
}

// ---- log lines ---------------------------------------------------------------------------------

TEST_F(IdcardRoad, WritesItsLinesUnderTheInterfaceSignature) {
    // Scores of 0.1, 0.8 and 0.1 are all below the threshold, so the banners wrap a call that
    // reports nothing.
    net_->output = card_output(0.1f, 0.8f, 0.1f);
    ASSERT_EQ(detect(), IDCARD_ERROR_NULL);
    const std::vector<std::string> messages = log_.messages();
    const std::vector<std::string> expected_order = {
        "#1.............(ZEVORAN_IDcard_Detect beg)...............",
        "input image:  " + std::to_string(picture_.rows) + "(H) " + std::to_string(picture_.cols) + "(W) 4(C)",
        "#1 softmax out[0] out[1] out[2]:  0.100000  0.800000  0.100000 ",
        "#1 big_rect: x 0 y 0 w 0 h 0",
        "#1 ext_rect: x 0 y 0 w 0 h 0",
        "#1 iou_rect: x 0 y 0 w 0 h 0",
        "#1.............(ZEVORAN_IDcard_Detect end)...............",
        "#1 return IDCARD_ERROR_NULL",
    };
    size_t at = 0;
    for (const std::string& m : messages) {
        // `at` advances only on the next expected message. Other messages may come in between, but
        // the expected ones must appear in this order.
        if (at < expected_order.size() && m == expected_order[at]) ++at;
    }
    // The index is clamped so that the message names a valid entry.
    EXPECT_EQ(at, expected_order.size()) << "missing or out of order: " << expected_order[std::min(at, expected_order.size() - 1)];
    for (const std::string& line : log_.lines()) {
        // rfind with position 0 returning 0 means the line starts with the function signature and
        // source file name.
        EXPECT_EQ(line.rfind("[int ZEVORAN_IDcard_Detect(Image *, int, IDcard *, int)] [zevoran_facedet_interface.cpp:", 0), 0u)
            << line;
    }
}

}  // namespace
