// Identity-card road: the rectangle arithmetic, the card-shape check and the face guard, on their
// own and on the road.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "idcard_road_fixture.h"
#include "roads/card/idcard_face_guard.h"
#include "roads/card/idcard_rect.h"

namespace {

using namespace idcard_road_fixture;

// ---- rectangle arithmetic ---------------------------------------------------------------------

TEST(IdcardRect, FromEdgePointsWidenedAndClippedToTheRegion) {
    // Each case names a region and the card's four edges as fractions of it, then the three
    // rectangles expected back. In the first case the big rectangle is 0.25 × 640 = 160, 0.25 ×
    // 480 = 120, and a width of 320 by a height of 240. Widened moves each side 30 pixels out,
    // giving 130, 90, 380 by 300. The card is the widened rectangle cut to the region.
    struct Case {
        const char* what;
        cv::Rect region;
        float left, top, right, bottom;  // edge fractions of the region
        cv::Rect big, widened, card;
    };
    // The offset case adds the region's corner: 100 + 0.25 × 400 = 200 and 50 + 0.2 × 300 = 110.
    // In the truncation case, 0.1 × 641 = 64.1 becomes 64. A card wholly outside the region, or
    // one with a negative size, keeps its big and widened values but leaves an empty card.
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
        // Only the edge fractions vary here. The leading three values are the same in every case.
        const std::vector<float> o = card_output(0, 1, 0, c.left, c.top, c.right, c.bottom);
        // The function reads the edges straight from the raw output pointer and scales them by the
        // region's position and size.
        const zev::CardRects r = zev::card_rects_from_points(o.data(), c.region);
        EXPECT_EQ(r.big, c.big);
        EXPECT_EQ(r.widened, c.widened);
        // All three rectangles are checked, so a change that moves the margin or the clipping
        // shows up even when the final card is unchanged.
        EXPECT_EQ(r.card, c.card);
    }
}

TEST(IdcardRect, AveragesTheTwoEndsOfEachEdge) {
    // A tilted card: each edge is the mean of its two end points.
    std::vector<float> o(zev::kIdcardOutputs, 0.0f);
    // Binary fractions, so the expected values are exact in single precision.
    const float pts[8][2] = {{0.25f, 0.125f}, {0.75f, 0.375f}, {0.75f, 0.375f}, {0.875f, 0.875f},
                             {0.875f, 0.875f}, {0.125f, 0.625f}, {0.125f, 0.625f}, {0.25f, 0.125f}};
    // Point k's x goes at index 3 + 2k and its y at 4 + 2k, so the eight points fill indexes 3 to
    // 18 after the three leading values.
    for (int k = 0; k < 8; ++k) {
        o[3 + 2 * k] = pts[k][0];
        o[4 + 2 * k] = pts[k][1];
    }
    // A 1000-pixel square region at the origin makes each fraction read directly as thousandths.
    const zev::CardRects r = zev::card_rects_from_points(o.data(), cv::Rect(0, 0, 1000, 1000));
    // left 500 * (0.125 + 0.25) = 187.5, top 250, right 812.5, bottom 750; truncated toward zero
    EXPECT_EQ(r.big, cv::Rect(187, 250, 625, 500));
}

// Multiplying ±3e38 by a side of 640 or 480 goes past the range of both float and int. The card
// must still come out as the whole region, not a wrapped or garbage rectangle.
TEST(IdcardRect, HugeFiniteValuesSaturateInsteadOfOverflowing) {
    const std::vector<float> o = card_output(0, 1, 0, -3e38f, -3e38f, 3e38f, 3e38f);
    const zev::CardRects r = zev::card_rects_from_points(o.data(), cv::Rect(0, 0, 640, 480));
    EXPECT_EQ(r.card, cv::Rect(0, 0, 640, 480)) << "a card larger than the region is clipped to it";
}

TEST(IdcardRect, CardShapeCheckTable) {
    // Each case holds a region size, four edge fractions of it, and whether the rectangle counts
    // as card-shaped.
    struct Case {
        const char* what;
        cv::Size region;
        float left, top, right, bottom;  // edge fractions of the region
        bool shaped;
    };
    // The aspect is the longer pixel side over the shorter. At 1000 × 1000 with a height of 500, a
    // right edge of 0.795 gives 695 / 500 = 1.39 (refused) and 0.805 gives 1.41 (accepted). With a
    // height of 400, 0.895 gives 1.99 and 0.905 gives 2.01. The passport page is 400 / 281.6 =
    // 1.42. The 640 × 360 case is 384 / 324 = 1.19 in pixels, though its fractions are 0.6 by 0.9.
    // An edge at 0 or 1 or beyond is refused, while 0.011 in from each border passes.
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
        // A NaN edge or a zero or inverted size must give false, not a shape computed from
        // garbage.
        EXPECT_EQ(zev::card_shaped(o.data(), c.region), c.shaped);
    }
}

// ---- card-shape check on the road ------------------------------------------------------------

TEST_F(IdcardRoad, ASideOnARectangleThatIsNotCardShapedIsNeverReported) {
    // Each case is refused for a different reason. The half card touches the left, right and
    // bottom borders. The square's aspect is 1.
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
        // The road's timers and queue outlive a detect call, so each case starts from a cleared
        // state and an empty log.
        reset_card_state();
        log_.clear();
        const double start = clock_.now();
        // Each case feeds five frames over 3000 clock units, each with high side scores. Every one
        // must be refused on its own.
        for (double at : {0.0, 1000.0, 2000.0, 2600.0, 3000.0}) {
            SCOPED_TRACE(at);
            clock_.set(start + at);
            net_->output = card_output(0, 0.99f, 0.99f, c.left, c.top, c.right, c.bottom);
            IDcard card;
            EXPECT_EQ(detect(&card), IDCARD_ERROR_NULL);
            EXPECT_EQ(card.card_flag, 0);
            // A refused shape must leave the timers at zero, as a low-scoring frame would, rather
            // than start a hold.
            EXPECT_EQ(zev::testing::card_run_fields().g_idcard_time1, 0) << "the frame counts as below the threshold";
            EXPECT_EQ(zev::testing::card_run_fields().g_idcard_time2, 0);
        }
        EXPECT_TRUE(zev::testing::card_run_fields().g_idcard_queue.empty());
        // The refusal is logged once per frame, five in all.
        EXPECT_EQ(log_.count("#1 card shape refused: not ID-1 shaped or on the region's border"), 5);
    }
}

// The card frames at 0 and 1000 must not carry over past the strip at 1500. Counted from 2000, the
// hold still gives -4 at 4400 (2400 later) and reports 1 at 4500 (2500 later).
TEST_F(IdcardRoad, ANotCardShapedFrameRestartsTheHold) {
    const double start = clock_.now();
    const std::vector<float> card = card_output(0, 0.95f, 0);
    // The strip spans 0.8 of the width but only 0.15 of the height, a long thin band that the
    // shape check refuses.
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

// A face counts as too wide when its width passes half the card's longer side. For an 856-wide
// card the limit is 428, so 427 passes and 429 is refused. For a 540 × 856 card the longer side
// 856 is used, so 300 passes and 450 is refused. No face, a card of zero, negative or NaN size all
// give false.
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
    // The pixel positions below come from the 512 × 512 photo, so the test is skipped without it.
    if (picture_.size() != cv::Size(512, 512)) GTEST_SKIP() << "the test photo is missing";
    struct Case {
        const char* what;
        cv::Rect region;  // empty: the whole frame
        float left, top, right, bottom;  // the card the network draws, as fractions of the region
        int expected;
    };
    // In a 150-wide region, a card drawn from 0.05 to 0.95 is 135 pixels wide. The face of about
    // 95 is over half of that. Across the whole frame the card is about 461 wide, so the same face
    // is under half. In the last case the card spans about 307–461 by 358–456, clear of the face,
    // and the frame is still accepted.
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
        // An empty region keeps the whole frame, so no guide is set.
        if (!c.region.empty()) {
            ASSERT_EQ(ZEVORAN_IDcard_SetFrame(c.region.x, c.region.y, c.region.width, c.region.height), 0);
        }
        net_->output = card_output(0, 0.99f, 0, c.left, c.top, c.right, c.bottom);
        const double start = clock_.now();
        int code = IDCARD_ERROR_NULL;
        // Four frames over 2600 clock units give the accepted cases time to report. A refused case
        // logs one refusal per frame, four in all.
        for (double at : {0.0, 1000.0, 2000.0, 2600.0}) {
            clock_.set(start + at);
            IDcard card;
            code = detect(&card);
        }
        EXPECT_EQ(code, c.expected);
        const int refusals = log_.count("#1 card refused: a face wider than a card's portrait fills the region");
        if (c.expected == IDCARD_ERROR_NULL) {
            EXPECT_EQ(refusals, 4);
            // A frame refused for a face must leave the hold timer at zero and queue nothing.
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
    // The same 150-pixel guide over the face holds for every case, and the road state is not reset
    // between them.
    ASSERT_EQ(ZEVORAN_IDcard_SetFrame(150, 30, 150, 150), 0);
    struct Case {
        const char* what;
        std::vector<float> output;
        bool looks_for_faces;
    };
    // The middle case's edges make a square 150 × 150 × 0.8 region, so it fails the shape check
    // before any face search.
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
        // The "ncnnssd detect" line shows whether the face network ran for the frame.
        EXPECT_EQ(log_.contains("ncnnssd detect"), c.looks_for_faces);
        EXPECT_EQ(log_.count("#1 card refused: a face wider than a card's portrait fills the region"),
                  c.looks_for_faces ? 1 : 0);
    }
}

TEST_F(IdcardRoad, TheNetworkSeesTheRegionAsAConvertedCropWould) {
    // The road shrinks the camera pixels before dropping their fourth byte; the network's input
    // must be exactly what shrinking the converted region would give.
    const cv::Rect regions[] = {{13, 7, 401, 255}, {1, 1, 112, 112}, {3, 9, 60, 50}};
    // Zero means and a 1/255 scale turn 8-bit values into fractions, as the road is expected to
    // feed its network.
    const float mean[3] = {0, 0, 0};
    const float norm[3] = {1 / 255.f, 1 / 255.f, 1 / 255.f};
    for (const cv::Rect& r : regions) {
        SCOPED_TRACE(r);
        ASSERT_EQ(ZEVORAN_IDcard_SetFrame(r.x, r.y, r.width, r.height), 0);
        // The network's answer does not matter here. Only the input it was given is compared.
        net_->output = card_output(1, 0, 0);
        detect();
        // Cloning the crop makes a continuous matrix of just the region. This reference is then
        // converted the same way, shrunk to 112 × 112, and compared element by element with an
        // infinity norm of exactly 0.
        const cv::Mat expected = zev::make_input_blob(picture_(r).clone(), 112, 112, false, mean, norm);
        // The element counts are checked first, so a size mismatch fails clearly instead of inside
        // the norm.
        ASSERT_EQ(net_->last_input.total(), expected.total());
        EXPECT_EQ(cv::norm(net_->last_input, expected, cv::NORM_INF), 0.0);
    }
}

}  // namespace
