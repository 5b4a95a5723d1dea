/*
 * Drives the blink and mouth liveness detectors frame by frame with scripted CheckedNetwork
 * objects placed in their network slots. Each test checks results, error flags, log lines and
 * internal counters. ImageDetector supplies a random 640 x 480 frame, a manual clock, log capture
 * and a lifted frontal face, and it saves and restores two run-state fields. Networks answer from
 * a queue per call and otherwise return their fallback. The probes expose the protected lost flag
 * and twinkle_ machine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checked_network.h"
#include "face_layout.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "roads/action/LivDetProcess.h"
#include "testing/run_state_fields.h"

namespace {

using zev::CheckedNetwork;
using zev::layout::face_with_pose;
using zev::layout::frontal_face;

// Makes the detector's protected lost flag and twinkle_ machine readable by tests without changing
// any behaviour.
struct BlinkProbe : CLivDetectBlink {
    using CLivDetectBlink::lost;
    using CLivDetectBlink::twinkle_;
};
struct MouthProbe : CLivDetectMouth {
    using CLivDetectMouth::lost;
    using CLivDetectMouth::twinkle_;
};

// Frames 100 ms apart on a textured 640 x 480 picture with the scripted face (x 60..340, y 160..480
// would touch the bottom: the face is lifted by 40 pixels).
class ImageDetector : public testing::Test {
protected:
    // Saves g_isCheckingEnv and g_pic_alive before clearing the checking flag. The destructor puts
    // both back, so no test leaks them into the next.
    ImageDetector() : checking_(zev::testing::action_run_fields().g_isCheckingEnv), pic_alive_(zev::testing::action_run_fields().g_pic_alive) {
        zev::testing::action_run_fields().g_isCheckingEnv = false;
        // The random texture keeps crops from being uniform. Tests that need a known colour
        // overwrite it with setTo.
        cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(255));
    }
    ~ImageDetector() override {
        zev::testing::action_run_fields().g_isCheckingEnv = checking_;
        zev::testing::action_run_fields().g_pic_alive = pic_alive_;
    }

    // Subtracts 40 from every y, which sits at the odd indices of the x,y pairs. A face reaching y
    // 480 then ends at 440, inside the frame's last row of 479.
    static std::vector<short> lifted(std::vector<short> face) {
        for (size_t i = 1; i < face.size(); i += 2) face[i] = static_cast<short>(face[i] - 40);
        return face;
    }

    // The clock advances 100 ms before each frame, so timeouts move in 100 ms steps. An empty list
    // is passed as a null pointer with zero points, which the detectors treat as a lost face. The
    // result is 1 on success, -1 on giving up and otherwise 0.
    int feed(CLivDetective& detector, const std::vector<short>& points, int* error = nullptr) {
        clock.advance(100);
        int flag = 0;
        const int result = detector.Processing(points.empty() ? nullptr : points.data(),
                                               static_cast<int>(points.size() / 2), frame, &flag);
        if (error != nullptr) *error = flag;
        return result;
    }

    zev::ManualClock clock;
    zev::LogCapture log;
    cv::Mat frame = cv::Mat(480, 640, CV_8UC3);
    std::vector<short> face = lifted(frontal_face());

private:
    bool checking_;
    int pic_alive_;
};

// ---- blink ----

class Blink : public ImageDetector {
protected:
    // Sets 8000 ms processing and 3000 ms miss time. The have-eye network's fallback, with 0.95 as
    // its first probability, makes both eyes count as present unless a test changes it.
    Blink() {
        detector.SetProcessingTime(8000);
        detector.SetMissFrame(3000);
        have_eye = zev::install_gray24(detector.have_eye_net);
        blink = zev::install_gray24(detector.blink_net);
        have_eye->fallback = zev::probabilities(0.95f, 0.05f);
    }
    // Checks that every scripted network accepted all its inputs. Tests that unload the networks
    // null have_eye so these checks are skipped.
    void TearDown() override {
        if (have_eye != nullptr) {
            EXPECT_EQ(have_eye->refused, 0);
            EXPECT_EQ(blink->refused, 0);
        }
    }
    // Scripts the blink network's answers for one frame: left eye, then right eye.
    void eyes(int left, int right) {
        // Eye state 0 queues (0.9, 0.1), state 1 queues (0.1, 0.9) and any other value queues the
        // undecided (0.5, 0.5). The answers are consumed left eye first.
        for (int s : {left, right}) {
            blink->answers.push_back(s == 0 ? zev::probabilities(0.9f, 0.1f)
                                            : s == 1 ? zev::probabilities(0.1f, 0.9f) : zev::probabilities(0.5f, 0.5f));
        }
    }

    BlinkProbe detector;
    CheckedNetwork* have_eye = nullptr;
    CheckedNetwork* blink = nullptr;
};

TEST_F(Blink, ClosedOpenClosedSucceedsOnTheThirdFrame) {
    eyes(0, 0);
    eyes(1, 1);
    eyes(0, 0);
    // Each frame uses two answers, so the third frame uses the last of the six. It succeeds, and
    // the twinkle counter returns to mode -1.
    EXPECT_EQ(feed(detector, face), 0);
    EXPECT_EQ(feed(detector, face), 0);
    EXPECT_EQ(feed(detector, face), 1);
    EXPECT_EQ(log.count("ActionProcess Blink :SUCCESS"), 1);
    EXPECT_EQ(blink->calls, 6);
    EXPECT_EQ(detector.twinkle_.counter().current_mode(), -1) << "reset after success";
    EXPECT_EQ(log.count("leftEye  open Prob: 0.900000 0.100000"), 2);
    EXPECT_EQ(log.count("rightEye open Prob: 0.100000 0.900000"), 1);
    // Apart from the state machine's own lines, every line must carry
    // CLivDetectBlink::Processing's signature as ZLOG writes it.
    for (const std::string& line : log.lines()) {
        if (line.find("[FaceShakeDetector.cpp:") != std::string::npos) continue;  // the machines' own lines
        EXPECT_NE(line.find("[virtual int CLivDetectBlink::Processing(const short int*, int, cv::Mat&, int*)] [LivDetProcess.cpp:"),
                  std::string::npos)
            << line;
    }
}

TEST_F(Blink, EyesThatDisagreeOrAreUnsureFeedNothing) {
    struct Case {
        int left, right;
    };
    for (Case c : {Case{0, 1}, Case{1, 0}, Case{2, 2}, Case{0, 2}}) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.right);
        // Each case starts from a cleared machine, and each case consumes exactly its four queued
        // answers.
        detector.ReSetAction();
        eyes(0, 0);
        EXPECT_EQ(feed(detector, face), 0);
        const int transitions = detector.twinkle_.counter().transitions();
        const int repeats = detector.twinkle_.counter().repeat_count();
        eyes(c.left, c.right);
        EXPECT_EQ(feed(detector, face), 0);
        EXPECT_EQ(detector.twinkle_.counter().transitions(), transitions);
        EXPECT_EQ(detector.twinkle_.counter().repeat_count(), repeats);
    }
}

TEST_F(Blink, WithoutASureEyeTheBlinkNetworkDoesNotRun) {
    // The blink network must not run for any of these answers: a first probability of 0.79, a
    // first probability of only 0.4, or a single value instead of a pair.
    for (cv::Mat answer : {zev::probabilities(0.79f, 0.21f), zev::probabilities(0.4f, 0.6f), zev::values({0.99f})}) {
        have_eye->fallback = answer;
        blink->fallback = zev::probabilities(0.9f, 0.1f);
        const int before = blink->calls;
        EXPECT_EQ(feed(detector, face), 0);
        EXPECT_EQ(blink->calls, before);
    }
}

TEST_F(Blink, SureMeansAboveZeroPointEightAfterWideningTheFloat) {
    // 0.8f is 0.800000012 as a double: sure.
    have_eye->fallback = zev::probabilities(0.8f, 0.2f);
    blink->fallback = zev::probabilities(0.8f, 0.2f);
    EXPECT_EQ(feed(detector, face), 0);
    // Both eyes are rated, giving two blink calls. The (0.8, 0.2) answer is read as state 0, so
    // the counter enters mode 0.
    EXPECT_EQ(blink->calls, 2);
    EXPECT_EQ(detector.twinkle_.counter().current_mode(), 0) << "both eyes in state 0 were fed";
}

TEST_F(Blink, ABlinkAnswerThatIsNotAPlainPairIsUndecided) {
    const int dims[4] = {1, 2, 1, 1};
    // A 1x2x1x1 four-dimensional answer holds the same two floats as a plain pair but is treated
    // as undecided.
    cv::Mat planar(4, dims, CV_32F);
    planar.ptr<float>()[0] = 0.9f;
    planar.ptr<float>()[1] = 0.1f;
    blink->fallback = planar;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(feed(detector, face), 0);
    EXPECT_EQ(detector.twinkle_.counter().current_mode(), -1) << "nothing was fed";
    EXPECT_EQ(log.count("leftEye  open Prob: 0.900000 0.100000"), 3) << "still logged";
}

TEST_F(Blink, AnEyeBoxOfWidthFourStartsTheBlinkOver) {
    eyes(0, 0);
    EXPECT_EQ(feed(detector, face), 0);
    EXPECT_EQ(detector.twinkle_.counter().current_mode(), 0);
    // Box A's left edge from points 0 and 16, right edge from points 20 and 34: four pixels apart.
    std::vector<short> narrow = face;
    // The indices are doubled because x and y interleave, and only x values change. After this,
    // box 0 spans x 100 to 104.
    narrow[0] = narrow[2 * 16] = 100;
    narrow[2 * 20] = narrow[2 * 34] = 104;
    log.clear();
    EXPECT_EQ(feed(detector, narrow), 0);
    EXPECT_EQ(log.count("rect[0]: 100 137 4 61"), 1);
    EXPECT_EQ(log.messages().back(), "ActionProcess Blink :NORMAL");
    EXPECT_EQ(detector.twinkle_.counter().current_mode(), -1);
    // A box this narrow resets the machine and skips rating, so blink calls stay at the first
    // frame's two.
    EXPECT_EQ(blink->calls, 2) << "no eye rated on that frame";
}

TEST_F(Blink, EyeInputIsTheGrayCropTimesOneOver256) {
    frame.setTo(cv::Scalar(255, 0, 0));  // pure blue: gray 0.114 x 255 = 29 (read as red it would be 76)
    feed(detector, face);
    ASSERT_EQ(have_eye->inputs.size(), 2u);
    double lo = 0;
    double hi = 0;
    // Every value of the first have-eye input must equal 29 / 256 ≈ 0.1133, so its minimum and
    // maximum coincide.
    cv::minMaxIdx(have_eye->inputs[0], &lo, &hi);
    EXPECT_FLOAT_EQ(static_cast<float>(lo), 29 * 0.00390625f);
    EXPECT_FLOAT_EQ(static_cast<float>(hi), 29 * 0.00390625f);
}

TEST_F(Blink, LostFaceFirstLossThenGiveUpWithTheSameText) {
    eyes(0, 0);
    EXPECT_EQ(feed(detector, face), 0);
    log.clear();
    EXPECT_EQ(feed(detector, {}), 0);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ActionProcess Blink : start lost face"});
    // The next frame comes 3100 ms after the loss began, which passes the 3000 ms miss time. It
    // returns -1, repeats the loss text, clears lost and resets the machine.
    clock.advance(3000);
    EXPECT_EQ(feed(detector, {}), -1);
    EXPECT_EQ(log.count("ActionProcess Blink : start lost face"), 2);
    EXPECT_FALSE(detector.lost);
    EXPECT_EQ(detector.twinkle_.counter().current_mode(), -1);
}

TEST_F(Blink, AListTooShortForTheEyeBoxesIsAFrameWithoutAFace) {
    // A 42-point list is handled as a frame without a face. The lost flag is set and the have-eye
    // network never runs.
    const std::vector<short> short_list(face.begin(), face.begin() + 2 * 42);
    EXPECT_EQ(feed(detector, short_list), 0);
    EXPECT_TRUE(detector.lost);
    EXPECT_EQ(log.count("ActionProcess Blink : start lost face"), 1);
    EXPECT_EQ(have_eye->calls, 0);
}

TEST_F(Blink, MoreThanAHundredPointsAreIgnoredSilently) {
    // A list of 101 points returns 0 without any log line.
    std::vector<short> many(2 * 101, 100);
    EXPECT_EQ(feed(detector, many), 0);
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(Blink, HeadShakeIsAWrongActionAndTheEyesAreStillRated) {
    eyes(0, 0);
    eyes(1, 1);
    eyes(0, 0);
    int error = -1;
    // The shake is flagged on the frame after the turned one. The error stays 0 while the head is
    // turned and becomes 1 when it returns to straight.
    EXPECT_EQ(feed(detector, lifted(face_with_pose(0, 0)), &error), 0);
    EXPECT_EQ(feed(detector, lifted(face_with_pose(20, 0)), &error), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(feed(detector, lifted(face_with_pose(0, 0)), &error), 0) << "the twinkle machine was reset first";
    EXPECT_EQ(error, 1);
    EXPECT_EQ(log.count("ActionProcess ErrorAction"), 1);
    EXPECT_EQ(log.count("ActionProcess Blink :Shake"), 1);
    EXPECT_EQ(blink->calls, 6) << "the eyes of the wrong-action frame were rated";
    EXPECT_EQ(detector.twinkle_.counter().current_mode(), 0) << "and fed after the reset";
}

TEST_F(Blink, UnloadedNetworksNeverSucceed) {
    // A default-constructed detector loads its own models, and ReSetAll unloads both. After that,
    // ten frames give neither success nor an eye rating.
    CLivDetectBlink plain;  // the library's own slots, with the embedded models
    plain.SetProcessingTime(8000);
    EXPECT_TRUE(plain.have_eye_net.loaded());
    EXPECT_TRUE(plain.blink_net.loaded());
    plain.ReSetAll();
    EXPECT_FALSE(plain.have_eye_net.loaded());
    EXPECT_FALSE(plain.blink_net.loaded());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(feed(plain, face), 0);
    EXPECT_EQ(log.count("ActionProcess Blink :SUCCESS"), 0);
    EXPECT_FALSE(log.contains("open Prob:")) << "no eye was rated";

    // Clearing the pointers makes TearDown skip its refused checks once the networks are unloaded.
    detector.ReSetAll();  // unloads the scripted networks for good
    EXPECT_FALSE(detector.have_eye_net.loaded());
    EXPECT_FALSE(detector.blink_net.loaded());
    have_eye = blink = nullptr;
}

// ---- mouth ----

class Mouth : public ImageDetector {
protected:
    Mouth() {
        detector.SetProcessingTime(8000);
        detector.SetMissFrame(3000);
        // install_rgb64 places a scripted network in mouth_net. The time limits are the same as
        // for Blink.
        net = zev::install_rgb64(detector.mouth_net);
    }
    void TearDown() override {
        if (net != nullptr) {
            EXPECT_EQ(net->refused, 0);
        }
    }
    // Queues scores_for(p) as the mouth network's answer and feeds one frame, using the lifted
    // frontal face unless points are given.
    int feed_p(float p, int* error = nullptr, const std::vector<short>* points = nullptr) {
        net->answers.push_back(zev::scores_for(p));
        return feed(detector, points ? *points : face, error);
    }

    MouthProbe detector;
    CheckedNetwork* net = nullptr;
};

TEST_F(Mouth, HeldOpenForFourFramesAfterClosedSucceeds) {
    const int expected_count[5] = {1, 2, 3, 4, 0};
    const int expected_result[5] = {0, 0, 0, 0, 1};
    const float p[5] = {0.95f, 0.05f, 0.05f, 0.05f, 0.05f};
    // A 0.95 frame starts open_count at 1, and each following 0.05 frame adds one. The fifth frame
    // succeeds and resets the count to 0.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(feed_p(p[i]), expected_result[i]) << i;
        EXPECT_EQ(detector.open_count, expected_count[i]) << i;
    }
    EXPECT_EQ(log.count("ActionProcess Mouth function :SUCCESS"), 1);
}

TEST_F(Mouth, AnUnsureFrameStartsTheOpenCountAgain) {
    const float p[6] = {0.95f, 0.05f, 0.5f, 0.05f, 0.05f, 0.05f};
    const int expected_count[6] = {1, 2, 0, 0, 0, 0};
    // The unsure 0.5 frame drops the count to 0. Later 0.05 frames alone do not restart it,
    // because the count starts only after a 0.95 frame.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(feed_p(p[i]), 0) << i;
        EXPECT_EQ(detector.open_count, expected_count[i]) << i;
    }
}

TEST_F(Mouth, ClosedOpenClosedSucceedsThroughTheTwinkleMachine) {
    EXPECT_EQ(feed_p(0.95f), 0);
    EXPECT_EQ(feed_p(0.05f), 0);
    // The 0.95, 0.05, 0.95 pattern succeeds on the third frame through the twinkle machine, and
    // both counters end reset.
    EXPECT_EQ(feed_p(0.95f), 1);
    EXPECT_EQ(detector.open_count, 0);
    EXPECT_EQ(detector.twinkle_.counter().current_mode(), -1);
}

TEST_F(Mouth, BoxScalesTheCoordinatesAndInputIsRgbNormalised) {
    frame.setTo(cv::Scalar(10, 20, 200));
    feed_p(0.5f);
    // Mouth points span x 140..260 and y 345..382 (lifted by 40).
    for (int edge : {127, 328, 286, 401}) EXPECT_EQ(log.count("mouth rect " + std::to_string(edge)), 1) << edge;
    ASSERT_EQ(net->inputs.size(), 1u);
    const int red[4] = {0, 0, 30, 30};
    const int blue[4] = {0, 2, 30, 30};
    // The input is RGB-ordered: channel 0 holds red 200, giving (200 − 123.675) × 0.01712475 ≈
    // 1.307. Channel 2 holds blue 10, giving (10 − 103.53) × 0.0174291953 ≈ −1.630.
    EXPECT_NEAR(net->inputs[0].at<float>(red), (200 - 123.675f) * 0.01712475f, 1e-4);
    EXPECT_NEAR(net->inputs[0].at<float>(blue), (10 - 103.53f) * 0.0174291953f, 1e-4);
    // The logged result reads 1, 1, 2 for a two-score answer, 1, 1, 4 for four values and 0, 0, 0
    // when the network is unloaded.
    EXPECT_EQ(log.count("Mouth result: 1, 1, 2"), 1);
}

TEST_F(Mouth, ABoxOnTheFramesEdgeIsSkipped) {
    EXPECT_EQ(feed_p(0.95f), 0);
    // Moved left until the mouth's left corner is at x 0: the box starts on the frame's edge.
    std::vector<short> left = face;
    // Shifting every x left by 140 puts the mouth's leftmost point at x 0, so the box starts on
    // the frame's left edge.
    for (size_t i = 0; i < left.size(); i += 2) left[i] = static_cast<short>(left[i] - 140);
    net->answers.clear();
    EXPECT_EQ(feed(detector, left), 0);
    EXPECT_EQ(log.count("mouth rect 0"), 1);
    // The network was called only for the first frame. The edge frame resets the machine but
    // leaves open_count at 1.
    EXPECT_EQ(net->calls, 1);
    EXPECT_EQ(detector.twinkle_.counter().current_mode(), -1);
    EXPECT_EQ(detector.open_count, 1) << "unchanged";
}

TEST_F(Mouth, SixtyPointsAreAFrameWithoutAFace) {
    const std::vector<short> sixty(face.begin(), face.begin() + 2 * 60);
    // Sixty points count as no face. After 3100 more ms the detector gives up with -1 without ever
    // calling the network.
    EXPECT_EQ(feed(detector, sixty), 0);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ActionProcess Mouth : start lost face"});
    clock.advance(3000);
    EXPECT_EQ(feed(detector, sixty), -1);
    EXPECT_EQ(net->calls, 0);
}

TEST_F(Mouth, AnOutputOfAnotherSizeSkipsTheFrame) {
    net->fallback = zev::values({1, 2, 3, 4});
    EXPECT_EQ(feed(detector, face), 0);
    EXPECT_EQ(log.count("Mouth result: 1, 1, 4"), 1);
    // A four-value output skips rating for the frame, so open_count stays 0.
    EXPECT_EQ(log.messages().back(), "ActionProcess Mouth :NORMAL");
    EXPECT_EQ(detector.open_count, 0);
}

TEST_F(Mouth, HeadShakeIsAWrongActionAndTheMouthIsStillRated) {
    int error = -1;
    const auto straight = lifted(face_with_pose(0, 0));
    const auto turned = lifted(face_with_pose(20, 0));
    EXPECT_EQ(feed_p(0.95f, &error, &straight), 0);
    EXPECT_EQ(feed_p(0.95f, &error, &turned), 0);
    EXPECT_EQ(feed_p(0.05f, &error, &straight), 0);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(log.count("ActionProcess ErrorAction"), 1);
    // All three frames are rated, including the one flagged as a wrong action.
    EXPECT_EQ(net->calls, 3);
    EXPECT_EQ(detector.open_count, 2) << "rated after the reset: the open count goes on";
}

TEST_F(Mouth, ReSetAllUnloadsTheNetwork) {
    detector.ReSetAll();
    EXPECT_FALSE(detector.mouth_net.loaded());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(feed(detector, face), 0);
    // Each of the four frames logs an empty result and none succeeds. The pointer is then cleared
    // so TearDown skips its refused check.
    EXPECT_EQ(log.count("Mouth result: 0, 0, 0"), 4);
    net = nullptr;
}

}  // namespace
