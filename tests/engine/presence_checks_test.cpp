/*
 * Checks the whole-face gate's mouth and eye presence tests against checked networks installed in
 * the backend's mouth and eye slots. Each test scripts the networks' outputs, either one fallback
 * answer or a queue of answers, then calls isMouthExist or isEyeExist on the scripted frontal
 * landmarks over a random picture. It then checks the verdict, the probabilities written into
 * info.debug, the logged lines and how often each network ran. The shown cases give 1 for a high
 * probability, 2 for a low one and 0 for undecided.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "checked_network.h"
#include "face_layout.h"
#include "interface/facedet_backend.h"
#include "log_capture.h"
#include "testing/backend_probe.h"

namespace {

using zev::CheckedNetwork;

// Consecutive values pair up as x then y; the i + 1 bound drops an odd trailing value instead of
// reading past the end.
std::vector<cv::Point2f> to_points(const std::vector<short>& shorts) {
    std::vector<cv::Point2f> p;
    for (size_t i = 0; i + 1 < shorts.size(); i += 2) p.emplace_back(shorts[i], shorts[i + 1]);
    return p;
}

// The scripted frontal face (x 60..340, y 160..480) on a textured 640 x 560 picture.
class Presence : public testing::Test {
protected:
    // Random texture keeps the crops from being uniform, and zeroing info lets tests compare
    // untouched debug slots with 0.
    Presence() {
        cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(255));
        mouth = zev::install_rgb64(zev::testing::backend_fields(backend).m_mouthNet);
        eyes = zev::install_rgb64(zev::testing::backend_fields(backend).m_eyeNet);
        std::memset(&info, 0, sizeof info);
    }
    // Every input the networks saw had their size and normalisation.
    void TearDown() override {
        // EmptySlotsLeaveEveryVerdictUndecided clears the slots and nulls both pointers, so
        // TearDown must not dereference them.
        if (mouth != nullptr) {
            EXPECT_EQ(mouth->refused, 0);
        }
        if (eyes != nullptr) {
            EXPECT_EQ(eyes->refused, 0);
        }
    }

    CZevoranFaceDetBackend backend;
    // Members initialise in declaration order, so backend must stay declared above this reference
    // into it.
    zev::WholeFaceGate& gate = zev::testing::backend_parts(backend).gate;
    CheckedNetwork* mouth = nullptr;
    CheckedNetwork* eyes = nullptr;
    cv::Mat image = cv::Mat(560, 640, CV_8UC3);
    std::vector<cv::Point2f> face = to_points(zev::layout::frontal_face());
    Info info{};
    zev::LogCapture log;
};

// Zero and 60 points are both too few: neither check runs a network, debug stays zero, and each
// isEyeExist call still logs its score line once, hence a count of 2.
TEST_F(Presence, TooFewPointsGiveUndecidedWithoutRunningANetwork) {
    for (size_t n : {size_t{0}, size_t{60}}) {
        std::vector<cv::Point2f> few(face.begin(), face.begin() + static_cast<long>(n));
        EXPECT_EQ(gate.isMouthExist(few, image, &info), 0) << n;
        EXPECT_EQ(gate.isEyeExist(few, image, &info), 0) << n;
    }
    EXPECT_EQ(mouth->calls + eyes->calls, 0);
    for (float d : info.debug) EXPECT_EQ(d, 0);
    EXPECT_EQ(log.count("EyeExist all score: 0"), 2);
}

struct MouthSpan {
    int left_x, right_x;    // truncated x range of the mouth points
    int box_left, box_right;
    bool rated;
};

class MouthBox : public Presence, public testing::WithParamInterface<MouthSpan> {};

TEST_P(MouthBox, MarginIsHalfTheWidthAndTheBoxNeedsTenPixels) {
    const MouthSpan s = GetParam();
    // The mouth points get x values from left_x + 0.9 to right_x + 0.9, which truncate to exactly
    // left_x..right_x.
    for (int i = 43; i <= 60; ++i) {
        // x spreads over the span (fractions are cut off), y over 200..220.
        face[static_cast<size_t>(i)] = {s.left_x + (s.right_x - s.left_x) * float(i - 43) / 17 + 0.9f,
                                        200.0f + float(i - 43) * 20 / 17};
    }
    // A score of 0.9 makes a rated box give 1, so a 0 verdict shows that an unrated box is
    // undecided.
    mouth->fallback = zev::scores_for(0.9f);
    const int verdict = gate.isMouthExist(face, image, &info);
    EXPECT_EQ(log.count("MouthExist rect " + std::to_string(s.box_left)), 1);
    EXPECT_EQ(log.count("MouthExist rect " + std::to_string(s.box_right)), 1);
    EXPECT_EQ(mouth->calls, s.rated ? 1 : 0);
    EXPECT_EQ(verdict, s.rated ? 1 : 0);
}

// Span 100..104 logs the box 98..106 and runs no network; span 100..105 logs 97..107, ten pixels
// wide, and is rated.
INSTANTIATE_TEST_SUITE_P(Spans, MouthBox,
                         testing::Values(MouthSpan{100, 104, 98, 106, false}, MouthSpan{100, 105, 97, 107, true}));

// The unmoved face first gives 1 for both parts, so the later 0 verdicts come from the clamping
// alone.
TEST_F(Presence, APartClampedToTheLeftOrTopEdgeIsNotRated) {
    mouth->fallback = zev::scores_for(0.9f);
    eyes->fallback = zev::scores_for(0.9f);
    EXPECT_EQ(gate.isMouthExist(face, image, &info), 1);
    EXPECT_EQ(gate.isEyeExist(face, image, &info), 1);

    // Moved left by 100: the left eye's box (x 40 - 100 < 0) is clamped to x 0.
    std::vector<cv::Point2f> left = face;
    for (auto& p : left) p.x -= 100;
    EXPECT_EQ(gate.isEyeExist(left, image, &info), 0);
    // Moved up by 330: the mouth box's top (325 - 330) is clamped to y 0.
    std::vector<cv::Point2f> up = face;
    for (auto& p : up) p.y -= 330;
    EXPECT_EQ(gate.isMouthExist(up, image, &info), 0);
}

struct MouthScore {
    float p;
    int verdict;
};

class MouthThreshold : public Presence, public testing::WithParamInterface<MouthScore> {};

TEST_P(MouthThreshold, VerdictAndRawProbability) {
    mouth->fallback = zev::scores_for(GetParam().p);
    EXPECT_EQ(gate.isMouthExist(face, image, &info), GetParam().verdict);
    EXPECT_NEAR(info.debug[0], GetParam().p, 1e-6);
    EXPECT_EQ(info.debug[1], 0);
}

// The pairs 0.71/0.69 and 0.21/0.19 bracket the upper and lower bounds; only the mouth probability
// lands in debug[0].
INSTANTIATE_TEST_SUITE_P(Scores, MouthThreshold,
                         testing::Values(MouthScore{0.75f, 1}, MouthScore{0.5f, 0}, MouthScore{0.1f, 2},
                                         MouthScore{0.71f, 1}, MouthScore{0.69f, 0}, MouthScore{0.19f, 2},
                                         MouthScore{0.21f, 0}));

// Two equal raw scores have a softmax of exactly 0.5, which is not high enough for a verdict of 1.
TEST_F(Presence, ThresholdsAtTheirExactValues) {
    // A two-value output of probabilities given as raw scores whose softmax is exactly the float.
    mouth->fallback = zev::values({0.0f, 0.0f});  // 0.5
    EXPECT_EQ(gate.isMouthExist(face, image, &info), 0);
    EXPECT_EQ(info.debug[0], 0.5f);
    eyes->fallback = zev::values({0.0f, 0.0f});  // exactly 0.5 for each eye is not present
    EXPECT_EQ(gate.isEyeExist(face, image, &info), 0);
}

struct EyePair {
    float left, right;
    int verdict;
};

class EyeThreshold : public Presence, public testing::WithParamInterface<EyePair> {};

// Queued answers go to the left eye, then the right, and land in debug[1] and debug[2]; the
// mouth's debug[0] stays 0.
TEST_P(EyeThreshold, BothEyesAreAlwaysRatedAndCombined) {
    eyes->answers = {zev::scores_for(GetParam().left), zev::scores_for(GetParam().right)};
    EXPECT_EQ(gate.isEyeExist(face, image, &info), GetParam().verdict);
    EXPECT_EQ(eyes->calls, 2);
    EXPECT_NEAR(info.debug[1], GetParam().left, 1e-6);
    EXPECT_NEAR(info.debug[2], GetParam().right, 1e-6);
    EXPECT_EQ(info.debug[0], 0);
    EXPECT_EQ(log.count("EyeExist all score: " + std::to_string(GetParam().verdict)), 1);
}

INSTANTIATE_TEST_SUITE_P(Pairs, EyeThreshold,
                         testing::Values(EyePair{0.9f, 0.3f, 2}, EyePair{0.9f, 0.45f, 0}, EyePair{0.6f, 0.55f, 1},
                                         EyePair{0.35f, 0.45f, 2}, EyePair{0.3f, 0.9f, 2}));

// The outputs of three and one values are refused, and the preset 7 and 8 show that a refused
// output writes no debug value.
TEST_F(Presence, AnOutputOfAnotherSizeIsUndecidedAndLeavesDebug) {
    info.debug[0] = 7;
    info.debug[1] = 8;
    mouth->fallback = zev::values({5, -5, 1});
    eyes->fallback = zev::values({5});
    EXPECT_EQ(gate.isMouthExist(face, image, &info), 0);
    EXPECT_EQ(gate.isEyeExist(face, image, &info), 0);
    EXPECT_EQ(info.debug[0], 7);
    EXPECT_EQ(info.debug[1], 8);
    EXPECT_EQ(log.count("MouthExist result: 1, 1, 3"), 1);
}

// Raw scores of ±200 would overflow exp in float if taken directly; the results must still come
// out as exactly 1 and 0.
TEST_F(Presence, ConfidentScoresDoNotOverflowTheSoftmax) {
    mouth->fallback = zev::values({200, -200});
    EXPECT_EQ(gate.isMouthExist(face, image, &info), 1);
    EXPECT_EQ(info.debug[0], 1.0f);
    mouth->fallback = zev::values({-200, 200});
    EXPECT_EQ(gate.isMouthExist(face, image, &info), 2);
    EXPECT_EQ(info.debug[0], 0.0f);
}

// The input is indexed as {batch, channel, row, column} with red as channel 0. Red 200 becomes
// (200 - 123.675) * 0.01712475 ≈ 1.307.
TEST_F(Presence, InputIsTheBoxInRgbWithImageNetNormalisation) {
    image.setTo(cv::Scalar(10, 20, 200));  // blue, green, red
    mouth->fallback = zev::scores_for(0.9f);
    gate.isMouthExist(face, image, &info);
    ASSERT_EQ(mouth->inputs.size(), 1u);
    const cv::Mat& in = mouth->inputs[0];
    const int red_px[4] = {0, 0, 5, 5};
    const int green_px[4] = {0, 1, 5, 5};
    const int blue_px[4] = {0, 2, 5, 5};
    EXPECT_NEAR(in.at<float>(red_px), (200 - 123.675f) * 0.01712475f, 1e-4);
    EXPECT_NEAR(in.at<float>(green_px), (20 - 116.28f) * 0.017507f, 1e-4);
    EXPECT_NEAR(in.at<float>(blue_px), (10 - 103.53f) * 0.0174291953f, 1e-4);

    // Only the box is seen: paint the mouth box (80..320 x 325..482) and nothing else red.
    image.setTo(cv::Scalar(0, 0, 0));
    // This rectangle is exactly the mouth box, x 80..320 and y 325..482. If the smallest red input
    // value is still 255's normalised value, no black pixel from outside the box reached the
    // network.
    image(cv::Rect(80, 325, 241, 158)).setTo(cv::Scalar(0, 0, 255));
    gate.isMouthExist(face, image, &info);
    ASSERT_EQ(mouth->inputs.size(), 2u);
    double lo = 0;
    double hi = 0;
    // This wraps the first 64 x 64 plane, the red one, of the second input without copying it.
    cv::Mat red(64, 64, CV_32F, mouth->inputs[1].ptr<float>(0, 0));
    cv::minMaxIdx(red, &lo, &hi);
    EXPECT_NEAR(lo, (255 - 123.675f) * 0.01712475f, 1e-4);
}

TEST_F(Presence, EmptySlotsLeaveEveryVerdictUndecided) {
    zev::testing::backend_fields(backend).m_mouthNet.clear();
    zev::testing::backend_fields(backend).m_eyeNet.clear();
    mouth = eyes = nullptr;
    EXPECT_EQ(gate.isMouthExist(face, image, &info), 0);
    EXPECT_EQ(gate.isEyeExist(face, image, &info), 0);
    for (float d : info.debug) EXPECT_EQ(d, 0);
}

// Both checks crop and convert for the networks, so this confirms that they work on copies and
// leave the caller's points and pixels untouched.
TEST_F(Presence, CheckingLeavesPointsAndImageAsTheyWere) {
    mouth->fallback = zev::scores_for(0.9f);
    eyes->fallback = zev::scores_for(0.9f);
    const std::vector<cv::Point2f> before = face;
    const cv::Mat copy = image.clone();
    gate.isMouthExist(face, image, &info);
    gate.isEyeExist(face, image, &info);
    EXPECT_EQ(face, before);
    EXPECT_EQ(cv::norm(image, copy, cv::NORM_INF), 0);
}

}  // namespace
