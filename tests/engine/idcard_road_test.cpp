// Identity-card road with a scripted network: dwell timers on a manual clock, the card rectangle,
// the kept crop and its JPEG, the record zeroing and refused input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "frames.h"
#include "idcard_face_guard.h"
#include "idcard_network.h"
#include "idcard_rect.h"
#include "jpeg_codec.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "net_slot.h"
#include "run_state.h"
#include "test_data.h"
#include "zevoran_facedet_interface.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Answers every inference with the output the test set last; counts calls.
class ScriptedCardNet : public zev::Network {
public:
    std::vector<float> output = std::vector<float>(zev::kIdcardOutputs, 0.0f);
    int calls = 0;
    cv::Size input_size;
    cv::Mat last_input;

    std::vector<cv::Mat> forward(const cv::Mat& input, const std::vector<std::string>& names) override {
        ++calls;
        input_size = cv::Size(input.size[3], input.size[2]);
        last_input = input.clone();
        EXPECT_EQ(names, std::vector<std::string>{"34"});
        return {cv::Mat(1, static_cast<int>(output.size()), CV_32F, output.data()).clone()};
    }
};

// Output with the given probabilities and a card whose edges lie at the given fractions of the region.
// The default card is ID-1 shaped (aspect 1.58) on the square test picture.
std::vector<float> card_output(float none, float front, float back, float left = 0.2f, float top = 0.31f,
                               float right = 0.8f, float bottom = 0.69f) {
    std::vector<float> o(zev::kIdcardOutputs, 0.0f);
    o[0] = none;
    o[1] = front;
    o[2] = back;
    const float pts[8][2] = {{left, top}, {right, top}, {right, top}, {right, bottom},
                             {right, bottom}, {left, bottom}, {left, bottom}, {left, top}};
    for (int k = 0; k < 8; ++k) {
        o[3 + 2 * k] = pts[k][0];
        o[4 + 2 * k] = pts[k][1];
    }
    return o;
}

void reset_card_state() {
    std::memset(zev::testing::card_run_fields().g_idcard_frame, 0, sizeof zev::testing::card_run_fields().g_idcard_frame);
    zev::testing::card_run_fields().g_idcard_time1 = 0;
    zev::testing::card_run_fields().g_idcard_time2 = 0;
    zev::clear_queue(zev::testing::card_run_fields().g_idcard_queue);
}

cv::Mat test_picture() {
    cv::Mat picture = zev::read_bgr(zev::testdata::astronaut_png());
    if (picture.empty()) {  // still a square picture with structure, so crops can be compared
        picture.create(512, 512, CV_8UC3);
        cv::randu(picture, 0, 255);
    }
    return picture;
}

class IdcardRoad : public ::testing::Test {
public:
    void SetUp() override {
        reset_card_state();
        auto net = std::make_unique<ScriptedCardNet>();
        net_ = net.get();
        zev::idcard_network().install(std::move(net));
        picture_ = test_picture();
        frame_ = zev::make_frame(picture_);
    }
    void TearDown() override {
        zev::idcard_network().clear();
        reset_card_state();
    }

    int detect(IDcard* card) { return ZEVORAN_IDcard_Detect(frame_.get(), 0, card, 0); }
    int detect() {
        IDcard card;
        return detect(&card);
    }

    zev::ManualClock clock_;
    zev::LogCapture log_;
    ScriptedCardNet* net_ = nullptr;
    cv::Mat picture_;
    zev::OwnedFrame frame_;
};

// ---- dwell timers ---------------------------------------------------------------------------

struct Step {
    double at_ms;  // since the first frame
    float front;
    float back;
    int expected;
    bool release_before = false;
};

struct DwellCase {
    const char* what;
    std::vector<Step> steps;
};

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
            EXPECT_EQ(card.card_flag, s.expected > 0 ? 4 : 0);
        }
    }
}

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

// ---- rectangle arithmetic ---------------------------------------------------------------------

TEST(IdcardRect, FromEdgePointsWidenedAndClippedToTheRegion) {
    struct Case {
        const char* what;
        cv::Rect region;
        float left, top, right, bottom;  // edge fractions of the region
        cv::Rect big, widened, card;
    };
    const Case cases[] = {
        {"inside the whole frame", {0, 0, 640, 480}, 0.25f, 0.25f, 0.75f, 0.75f,
         {160, 120, 320, 240}, {130, 90, 380, 300}, {130, 90, 380, 300}},
        {"offset region moves the card", {100, 50, 400, 300}, 0.25f, 0.2f, 0.75f, 0.8f,
         {200, 110, 200, 180}, {170, 80, 260, 240}, {170, 80, 260, 240}},
        {"margin clipped at the region's border", {100, 50, 400, 300}, 0.0f, 0.0f, 1.0f, 1.0f,
         {100, 50, 400, 300}, {70, 20, 460, 360}, {100, 50, 400, 300}},
        {"truncated toward zero", {0, 0, 641, 481}, 0.1f, 0.1f, 0.9f, 0.9f,
         {64, 48, 512, 384}, {34, 18, 572, 444}, {34, 18, 572, 444}},
        {"card beyond the region: nothing left", {0, 0, 640, 480}, 1.2f, 1.2f, 1.5f, 1.5f,
         {768, 576, 192, 144}, {738, 546, 252, 204}, {0, 0, 0, 0}},
        {"inverted edges give a negative size", {0, 0, 640, 480}, 0.8f, 0.5f, 0.2f, 0.5f,
         {512, 240, -384, 0}, {482, 210, -324, 60}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> o = card_output(0, 1, 0, c.left, c.top, c.right, c.bottom);
        const zev::CardRects r = zev::card_rects_from_points(o.data(), c.region);
        EXPECT_EQ(r.big, c.big);
        EXPECT_EQ(r.widened, c.widened);
        EXPECT_EQ(r.card, c.card);
    }
}

TEST(IdcardRect, AveragesTheTwoEndsOfEachEdge) {
    // A tilted card: each edge is the mean of its two end points.
    std::vector<float> o(zev::kIdcardOutputs, 0.0f);
    // Binary fractions, so the expected values are exact in single precision.
    const float pts[8][2] = {{0.25f, 0.125f}, {0.75f, 0.375f}, {0.75f, 0.375f}, {0.875f, 0.875f},
                             {0.875f, 0.875f}, {0.125f, 0.625f}, {0.125f, 0.625f}, {0.25f, 0.125f}};
    for (int k = 0; k < 8; ++k) {
        o[3 + 2 * k] = pts[k][0];
        o[4 + 2 * k] = pts[k][1];
    }
    const zev::CardRects r = zev::card_rects_from_points(o.data(), cv::Rect(0, 0, 1000, 1000));
    // left 500 * (0.125 + 0.25) = 187.5, top 250, right 812.5, bottom 750; truncated toward zero
    EXPECT_EQ(r.big, cv::Rect(187, 250, 625, 500));
}

TEST(IdcardRect, HugeFiniteValuesSaturateInsteadOfOverflowing) {
    const std::vector<float> o = card_output(0, 1, 0, -3e38f, -3e38f, 3e38f, 3e38f);
    const zev::CardRects r = zev::card_rects_from_points(o.data(), cv::Rect(0, 0, 640, 480));
    EXPECT_EQ(r.card, cv::Rect(0, 0, 640, 480)) << "a card larger than the region is clipped to it";
}

TEST(IdcardRect, CardShapeCheckTable) {
    struct Case {
        const char* what;
        cv::Size region;
        float left, top, right, bottom;  // edge fractions of the region
        bool shaped;
    };
    const Case cases[] = {
        {"ID-1 card in a guide region", {428, 270}, 0.08f, 0.08f, 0.92f, 0.92f, true},
        {"ID-1 card in an upright whole frame", {540, 960}, 0.1f, 0.35f, 0.9f, 0.6f, true},
        {"card standing on its short side", {540, 960}, 0.3f, 0.3f, 0.7f, 0.66f, true},
        {"small card far from the border", {1280, 720}, 0.4f, 0.4f, 0.5f, 0.5f, true},
        {"passport-page aspect 1.42 still passes: the network tells pages apart", {500, 352}, 0.1f, 0.1f, 0.9f,
         0.9f, true},
        {"square, as a face filling the region", {400, 400}, 0.1f, 0.1f, 0.9f, 0.9f, false},
        {"aspect 1.34, as the rectangle the network draws on some faces", {400, 400}, 0.1f, 0.2f, 0.9f, 0.797f, false},
        {"just below the lowest aspect", {1000, 1000}, 0.1f, 0.2f, 0.795f, 0.7f, false},
        {"just above the lowest aspect", {1000, 1000}, 0.1f, 0.2f, 0.805f, 0.7f, true},
        {"standing on its short side, just below the lowest aspect", {1000, 1000}, 0.2f, 0.1f, 0.7f, 0.795f, false},
        {"just below the highest aspect", {1000, 1000}, 0.1f, 0.3f, 0.895f, 0.7f, true},
        {"just above the highest aspect", {1000, 1000}, 0.1f, 0.3f, 0.905f, 0.7f, false},
        {"nearly square in pixels though not in fractions", {640, 360}, 0.2f, 0.05f, 0.8f, 0.95f, false},
        {"lower 40 % of a card: a long strip", {428, 270}, 0.05f, 0.4f, 0.95f, 0.62f, false},
        {"four times as long as high", {900, 300}, 0.1f, 0.2f, 0.9f, 0.8f, false},
        {"left edge on the region's border", {428, 270}, 0.0f, 0.1f, 0.85f, 0.9f, false},
        {"top edge past the border", {428, 270}, 0.1f, -0.2f, 0.9f, 0.8f, false},
        {"right edge on the border", {428, 270}, 0.15f, 0.1f, 1.0f, 0.9f, false},
        {"bottom edge past the border", {428, 270}, 0.1f, 0.2f, 0.9f, 1.05f, false},
        {"just inside the border tolerance", {1000, 630}, 0.011f, 0.011f, 0.989f, 0.989f, true},
        {"inverted edges", {428, 270}, 0.9f, 0.9f, 0.1f, 0.1f, false},
        {"no height", {428, 270}, 0.1f, 0.5f, 0.9f, 0.5f, false},
        {"not a number", {428, 270}, kNaN, 0.1f, 0.9f, 0.9f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> o = card_output(0, 1, 0, c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(zev::card_shaped(o.data(), c.region), c.shaped);
    }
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
    EXPECT_EQ(log_.count("image_color_small: 300(H) 400(W) 3(C)"), 2);

    ASSERT_EQ(zev::testing::card_run_fields().g_idcard_queue.size(), 1u);
    const ImageElem& kept = zev::testing::card_run_fields().g_idcard_queue.top();
    EXPECT_EQ(kept.frame_size[0], 0);
    EXPECT_EQ(kept.type, 0);
    ASSERT_EQ(kept.image.size(), cv::Size(260, 180));
    EXPECT_EQ(cv::norm(kept.image, picture_(cv::Rect(50, 60, 260, 180)), cv::NORM_INF), 0.0)
        << "the crop comes from the whole frame, unturned and unmirrored";
}

TEST_F(IdcardRoad, CardCloseToTheRegionBorderNeverLeavesTheRegion) {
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
    EXPECT_EQ(ZEVORAN_IDcard_GetImage(&out, 0), IDCARD_ERROR_NULL);
    EXPECT_EQ(out.data, nullptr);
}

// ---- kept crop and JPEG --------------------------------------------------------------------------

TEST_F(IdcardRoad, GetImageHandsTheCropOutOnceThenReportsNothing) {
    net_->output = card_output(0, 0.95f, 0);
    detect();
    clock_.advance(2600);
    ASSERT_EQ(detect(), IDCARD_FRONT_SUCCESS);
    const cv::Mat kept = zev::testing::card_run_fields().g_idcard_queue.top().image.clone();

    Image out{};
    ASSERT_EQ(ZEVORAN_IDcard_GetImage(&out, 0), 0);
    ASSERT_NE(out.data, nullptr);
    const cv::Mat decoded = zev::decode_jpeg(out.data, static_cast<size_t>(out.size));
    ASSERT_EQ(decoded.size(), kept.size()) << "width 0 keeps the crop's own size";
    EXPECT_LT(cv::norm(decoded, kept, cv::NORM_L1) / kept.total() / 3, 4.0) << "quality 95 stays close";
    EXPECT_TRUE(log_.contains("ZEVORAN_IDcard_GetImage is OK! "));

    Image second{};
    EXPECT_EQ(ZEVORAN_IDcard_GetImage(&second, 0), IDCARD_ERROR_NULL);
    EXPECT_EQ(second.data, nullptr) << "the record is left untouched";
    EXPECT_EQ(ZEVORAN_IDcard_ReleaseImage(&out), 0);
    EXPECT_EQ(out.data, nullptr);
}

TEST_F(IdcardRoad, GetImageScalesToTheAskedWidth) {
    struct Case {
        int width;
        cv::Size expected;
    };
    // The default card of card_output on the 512 x 512 portrait (or 640 x 480 stand-in).
    const Case cases[] = {{100, {100, 0}}, {1000, {1000, 0}}, {-5, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        reset_card_state();
        net_->output = card_output(0, 0.95f, 0);
        detect();
        clock_.advance(2600);
        ASSERT_EQ(detect(), IDCARD_FRONT_SUCCESS);
        const cv::Size crop = zev::testing::card_run_fields().g_idcard_queue.top().image.size();
        Image out{};
        ASSERT_EQ(ZEVORAN_IDcard_GetImage(&out, c.width), 0);
        const cv::Mat decoded = zev::decode_jpeg(out.data, static_cast<size_t>(out.size));
        if (c.width >= 1) {
            const int height = static_cast<int>(std::trunc(static_cast<double>(crop.height) * c.width / crop.width));
            EXPECT_EQ(decoded.size(), cv::Size(c.width, height));
        } else {
            EXPECT_EQ(decoded.size(), crop);
        }
        ZEVORAN_IDcard_ReleaseImage(&out);
    }
}

TEST_F(IdcardRoad, KeptCropSurvivesSilentFramesAndIsReplacedByANewReport) {
    net_->output = card_output(0, 0.95f, 0, 0.1f, 0.1f, 0.5f, 0.35f);
    detect();
    clock_.advance(2600);
    ASSERT_EQ(detect(), IDCARD_FRONT_SUCCESS);
    const cv::Size first = zev::testing::card_run_fields().g_idcard_queue.top().image.size();
    net_->output = card_output(0.9f, 0.05f, 0.05f);
    EXPECT_EQ(detect(), IDCARD_ERROR_NULL);
    ASSERT_EQ(zev::testing::card_run_fields().g_idcard_queue.size(), 1u);
    EXPECT_EQ(zev::testing::card_run_fields().g_idcard_queue.top().image.size(), first);

    net_->output = card_output(0, 0, 0.95f, 0.2f, 0.2f, 0.9f, 0.64f);
    detect();
    clock_.advance(2600);
    ASSERT_EQ(detect(), IDCARD_BACK_SUCCESS);
    ASSERT_EQ(zev::testing::card_run_fields().g_idcard_queue.size(), 1u);
    EXPECT_NE(zev::testing::card_run_fields().g_idcard_queue.top().image.size(), first);
}

// ---- card-shape check on the road ------------------------------------------------------------

TEST_F(IdcardRoad, ASideOnARectangleThatIsNotCardShapedIsNeverReported) {
    struct Case {
        const char* what;
        float left, top, right, bottom;
    };
    const Case cases[] = {
        {"half a card along the region's bottom", 0.0f, 0.55f, 1.0f, 1.0f},
        {"a face-like square", 0.15f, 0.15f, 0.85f, 0.85f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_card_state();
        log_.clear();
        const double start = clock_.now();
        for (double at : {0.0, 1000.0, 2000.0, 2600.0, 3000.0}) {
            SCOPED_TRACE(at);
            clock_.set(start + at);
            net_->output = card_output(0, 0.99f, 0.99f, c.left, c.top, c.right, c.bottom);
            IDcard card;
            EXPECT_EQ(detect(&card), IDCARD_ERROR_NULL);
            EXPECT_EQ(card.card_flag, 0);
            EXPECT_EQ(zev::testing::card_run_fields().g_idcard_time1, 0) << "the frame counts as below the threshold";
            EXPECT_EQ(zev::testing::card_run_fields().g_idcard_time2, 0);
        }
        EXPECT_TRUE(zev::testing::card_run_fields().g_idcard_queue.empty());
        EXPECT_EQ(log_.count("#1 card shape refused: not ID-1 shaped or on the region's border"), 5);
    }
}

TEST_F(IdcardRoad, ANotCardShapedFrameRestartsTheHold) {
    const double start = clock_.now();
    const std::vector<float> card = card_output(0, 0.95f, 0);
    const std::vector<float> strip = card_output(0, 0.95f, 0, 0.1f, 0.45f, 0.9f, 0.6f);
    const struct {
        double at;
        const std::vector<float>* output;
        int expected;
    } steps[] = {{0, &card, -4}, {1000, &card, -4}, {1500, &strip, -4}, {2000, &card, -4},
                 {4400, &card, -4}, {4500, &card, 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        clock_.set(start + step.at);
        net_->output = *step.output;
        EXPECT_EQ(detect(), step.expected);
    }
}

TEST(IdcardFaceGuard, FaceWidthShareTable) {
    struct Case {
        const char* what;
        float face_width, card_width, card_height;
        bool too_wide;
    };
    const Case cases[] = {
        {"a card's own portrait face, a quarter of the card", 214, 856, 540, false},
        {"the widest ID-1 portrait, 35 of 85.6 mm", 350, 856, 540, false},
        {"just under half the card", 427, 856, 540, false},
        {"just over half the card", 429, 856, 540, true},
        {"a face filling a region the card spans", 700, 856, 540, true},
        {"card on its short side: measured along its longer side", 300, 540, 856, false},
        {"card on its short side, face over half its longer side", 450, 540, 856, true},
        {"no face", 0, 856, 540, false},
        {"a card of no size", 300, 0, 0, false},
        {"inverted card", 300, -856, -540, false},
        {"not a number", 300, kNaN, kNaN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(zev::face_too_wide_for_card(c.face_width, c.card_width, c.card_height), c.too_wide);
    }
}

// The face of the test picture (a real photo) lies at about x 177-272, y 66-161.
TEST_F(IdcardRoad, AFaceFillingTheRegionIsNeverReportedAsACard) {
    if (picture_.size() != cv::Size(512, 512)) GTEST_SKIP() << "the test photo is missing";
    struct Case {
        const char* what;
        cv::Rect region;  // empty: the whole frame
        float left, top, right, bottom;  // the card the network draws, as fractions of the region
        int expected;
    };
    const Case cases[] = {
        {"the face filling the region", {150, 30, 150, 150}, 0.05f, 0.21f, 0.95f, 0.78f, IDCARD_ERROR_NULL},
        {"a guide cutting the face across", {150, 80, 150, 95}, 0.05f, 0.1f, 0.95f, 0.9f, IDCARD_ERROR_NULL},
        {"a portrait-sized face on a card across the whole frame", {}, 0.05f, 0.21f, 0.95f, 0.78f,
         IDCARD_FRONT_SUCCESS},
        {"a wide face beside a small card: the holder's", {}, 0.6f, 0.7f, 0.9f, 0.89f, IDCARD_FRONT_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_card_state();
        log_.clear();
        if (!c.region.empty()) {
            ASSERT_EQ(ZEVORAN_IDcard_SetFrame(c.region.x, c.region.y, c.region.width, c.region.height), 0);
        }
        net_->output = card_output(0, 0.99f, 0, c.left, c.top, c.right, c.bottom);
        const double start = clock_.now();
        int code = IDCARD_ERROR_NULL;
        for (double at : {0.0, 1000.0, 2000.0, 2600.0}) {
            clock_.set(start + at);
            IDcard card;
            code = detect(&card);
        }
        EXPECT_EQ(code, c.expected);
        const int refusals = log_.count("#1 card refused: a face wider than a card's portrait fills the region");
        if (c.expected == IDCARD_ERROR_NULL) {
            EXPECT_EQ(refusals, 4);
            EXPECT_EQ(zev::testing::card_run_fields().g_idcard_time1, 0) << "the frame counts as below the threshold";
            EXPECT_TRUE(zev::testing::card_run_fields().g_idcard_queue.empty());
        } else {
            EXPECT_EQ(refusals, 0);
        }
    }
}

TEST_F(IdcardRoad, TheFaceTestRunsOnlyOnFramesThatWouldCount) {
    // Below the threshold, or not card-shaped: the frame does not count, and no face is looked for.
    if (picture_.size() != cv::Size(512, 512)) GTEST_SKIP() << "the test photo is missing";
    ASSERT_EQ(ZEVORAN_IDcard_SetFrame(150, 30, 150, 150), 0);
    struct Case {
        const char* what;
        std::vector<float> output;
        bool looks_for_faces;
    };
    const Case cases[] = {
        {"below the threshold", card_output(0.2f, 0.8f, 0, 0.05f, 0.21f, 0.95f, 0.78f), false},
        {"not card-shaped", card_output(0, 0.99f, 0, 0.1f, 0.1f, 0.9f, 0.9f), false},
        {"a card-shaped side above the threshold", card_output(0, 0, 0.99f, 0.05f, 0.21f, 0.95f, 0.78f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_.clear();
        net_->output = c.output;
        EXPECT_EQ(detect(), IDCARD_ERROR_NULL);
        EXPECT_EQ(log_.contains("ncnnssd detect"), c.looks_for_faces);
        EXPECT_EQ(log_.count("#1 card refused: a face wider than a card's portrait fills the region"),
                  c.looks_for_faces ? 1 : 0);
    }
}

TEST_F(IdcardRoad, TheNetworkSeesTheRegionAsAConvertedCropWould) {
    // The road shrinks the camera pixels before dropping their fourth byte; the network's input
    // must be exactly what shrinking the converted region would give.
    const cv::Rect regions[] = {{13, 7, 401, 255}, {1, 1, 112, 112}, {3, 9, 60, 50}};
    const float mean[3] = {0, 0, 0};
    const float norm[3] = {1 / 255.f, 1 / 255.f, 1 / 255.f};
    for (const cv::Rect& r : regions) {
        SCOPED_TRACE(r);
        ASSERT_EQ(ZEVORAN_IDcard_SetFrame(r.x, r.y, r.width, r.height), 0);
        net_->output = card_output(1, 0, 0);
        detect();
        const cv::Mat expected = zev::make_input_blob(picture_(r).clone(), 112, 112, false, mean, norm);
        ASSERT_EQ(net_->last_input.total(), expected.total());
        EXPECT_EQ(cv::norm(net_->last_input, expected, cv::NORM_INF), 0.0);
    }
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
    for (size_t i = offsetof(IDcard, card_flag) + sizeof(short); i < sizeof card; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

// ---- frame region and bad input ------------------------------------------------------------------

TEST_F(IdcardRoad, RegionIsInForceOnlyWhenAllFourValuesArePositive) {
    struct Case {
        float x, y, w, h;
        int set_result;
        const char* searched;  // the region line the call logs
    };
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
        net_->output = card_output(1, 0, 0);
        EXPECT_EQ(detect(), IDCARD_ERROR_NULL);
        char expected[128];
        std::snprintf(expected, sizeof expected, c.searched, picture_.rows, picture_.cols);
        EXPECT_EQ(log_.count(expected), 1) << expected;
        EXPECT_EQ(net_->input_size, cv::Size(112, 112));
    }
}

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
    EXPECT_TRUE(log_.contains("#1...........(ZEVORAN_IDcard_SetFrame x y w h: -1.00, 0.00, 10.00, 10.00 invalid).........."));
}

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
                                                         zev::testing::card_run_fields().g_idcard_frame[2] = 0.5f; zev::testing::card_run_fields().g_idcard_frame[3] = 10; },
         "Image Read Empty!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_card_state();
        zev::testing::card_run_fields().g_idcard_time1 = 123;
        zev::testing::card_run_fields().g_idcard_time2 = 456;
        zev::testing::card_run_fields().g_idcard_queue.push(ImageElem());
        frame_ = zev::make_frame(picture_);
        c.spoil(*frame_.get());
        log_.clear();
        const int calls = net_->calls;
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
    EXPECT_EQ(ZEVORAN_IDcard_Detect(nullptr, 0, &card, 0), IDCARD_ERROR_NULL);
    EXPECT_FALSE(log_.contains("input image:")) << "refused before its fields are read";
    EXPECT_EQ(ZEVORAN_IDcard_Detect(frame_.get(), 0, nullptr, 0), IDCARD_ERROR_NULL);
    EXPECT_EQ(log_.count(" Input idcard:   Null  "), 1);
    EXPECT_EQ(net_->calls, 0);

    zev::testing::card_run_fields().g_idcard_queue.push(ImageElem());
    EXPECT_EQ(ZEVORAN_IDcard_GetImage(nullptr, 0), IDCARD_ERROR_NULL);
    EXPECT_EQ(zev::testing::card_run_fields().g_idcard_queue.size(), 1u) << "a null record is refused before the queue is touched";
}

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
        if (at < expected_order.size() && m == expected_order[at]) ++at;
    }
    EXPECT_EQ(at, expected_order.size()) << "missing or out of order: " << expected_order[std::min(at, expected_order.size() - 1)];
    for (const std::string& line : log_.lines()) {
        EXPECT_EQ(line.rfind("[int ZEVORAN_IDcard_Detect(Image *, int, IDcard *, int)] [zevoran_facedet_interface.cpp:", 0), 0u)
            << line;
    }
}

}  // namespace
