/*
 * Feeds the two shake detectors and the nod detector synthetic landmark frames through Processing
 * under a manual clock, then checks the return value, the error flag, the captured log lines and
 * the detectors' internal state. The Probe structs lift protected members into public view with
 * using-declarations, so tests can read fields such as lost, bRatio and the machines' counters.
 * DetectorTest gives each test a fresh clock and log capture, a grey 640x480 frame, and a
 * RunStateGuard that puts the module-level flags back afterwards. feed advances the clock 100 ms
 * before every frame, so frames are 100 ms apart unless a test adds more time. The shake tests are
 * typed and run once per shake detector.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "face_layout.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "roads/action/LivDetProcess.h"
#include "testing/run_state_fields.h"

namespace {

using zev::layout::face_with_pose;

// The build fails if either detector becomes copyable.
static_assert(!std::is_copy_constructible_v<CLivLeftShake> && !std::is_copy_assignable_v<CLivLeftShake>);
static_assert(!std::is_copy_constructible_v<CLivDetectNode> && !std::is_copy_assignable_v<CLivDetectNode>);

// Opens the detector's state to the tests.
template <class Detector>
struct Probe : Detector {
    using Detector::angle_params;
    using Detector::bRatio;
    using Detector::calib_count;
    using Detector::fFaceH;
    using Detector::fFaceW;
    using Detector::lost;
    using Detector::nod_;
    using Detector::processing_time;
    using Detector::started;
    using Detector::time_set;
    using Detector::use_xy_scale;
};

// Adds the shake machine member shake_ on top of the common fields; NodeProbe adds five_state_ in
// the same way.
struct LeftShakeProbe : Probe<CLivLeftShake> {
    using CLivLeftShake::shake_;
};
struct RightShakeProbe : Probe<CLivRightShake> {
    using CLivRightShake::shake_;
};
struct NodeProbe : Probe<CLivDetectNode> {
    using CLivDetectNode::five_state_;
};

// Keeps the module-level run state of each test to itself.
class RunStateGuard {
public:
    // Snapshots both module-level fields at construction, and the destructor writes them back on
    // any exit from the test, including a failed ASSERT.
    RunStateGuard() : checking_(zev::testing::action_run_fields().g_isCheckingEnv), pic_alive_(zev::testing::action_run_fields().g_pic_alive) {}
    ~RunStateGuard() {
        zev::testing::action_run_fields().g_isCheckingEnv = checking_;
        zev::testing::action_run_fields().g_pic_alive = pic_alive_;
    }

private:
    // Value of g_isCheckingEnv when the test began.
    bool checking_;
    // Value of g_pic_alive when the test began.
    int pic_alive_;
};

// Frames 100 ms apart; Info is cleared before each frame, so the error flag starts at 0.
class DetectorTest : public testing::Test {
protected:
    // Members are built before this body runs, so the guard has already saved the old flag. With
    // environment checking off, the lost-face give-up logic is active in every test unless a test
    // turns it back on.
    DetectorTest() { zev::testing::action_run_fields().g_isCheckingEnv = false; }

    // Returns Processing's result and copies its flag into error when asked. Because flag starts
    // at 0, a test sees only what Processing writes.
    int feed(CLivDetective& detector, const std::vector<short>& points, int* error = nullptr) {
        clock.advance(100);
        int flag = 0;
        // An empty list is passed as a null pointer, which is how a frame with no face is fed. The
        // count is in points, not shorts: 100 shorts become 50 points.
        const int result = detector.Processing(points.empty() ? nullptr : points.data(),
                                               static_cast<int>(points.size() / 2), frame, &flag);
        if (error != nullptr) *error = flag;
        return result;
    }
    // A frame without a face.
    int feed_nothing(CLivDetective& detector) { return feed(detector, {}); }

    // Declared first, so it is destroyed last, after the other members.
    RunStateGuard guard;
    zev::ManualClock clock;
    zev::LogCapture log;
    // Passed by reference as the image for every frame.
    cv::Mat frame = cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(90));
};

// ---- the two shake detectors: the same behaviour, their own words ----

template <class Detector>
class ShakeDetector : public DetectorTest {
protected:
    // With an explicit budget of 8000 ms the detector does not calibrate its own (see
    // BudgetCalibrationWithoutAGivenBudget). The 3000 ms miss time is what the lost-face tests
    // count against.
    ShakeDetector() {
        detector.SetProcessingTime(8000);
        detector.SetMissFrame(3000);
    }
    // Builds an expected log message, for example text(" :SUCCESS") gives "ActionProcess Left
    // Shake :SUCCESS" for the left detector.
    static std::string text(const std::string& rest) {
        const char* word = std::is_same_v<Detector, LeftShakeProbe> ? "Left" : "Right";
        return std::string("ActionProcess ") + word + " Shake" + rest;
    }
    Detector detector;
};

using ShakeDetectors = testing::Types<LeftShakeProbe, RightShakeProbe>;
// Every TYPED_TEST below runs once with LeftShakeProbe and once with RightShakeProbe.
TYPED_TEST_SUITE(ShakeDetector, ShakeDetectors);

// Centre, turn, centre: the third frame is expected to return 1 with error 0, log SUCCESS then
// Normal, and leave both machines idle.
TYPED_TEST(ShakeDetector, TurnToEitherSideAndBackSucceeds) {
    // The side asked for plays no part: both detectors take a turn either way.
    for (float side : {20.0f, -20.0f}) {
        SCOPED_TRACE(testing::Message() << "yaw " << side);
        // A fresh detector for each side, so the first side's success does not affect the second.
        TypeParam detector;
        detector.SetProcessingTime(8000);
        this->log.clear();
        EXPECT_EQ(this->feed(detector, face_with_pose(0, 0)), 0);
        EXPECT_EQ(this->feed(detector, face_with_pose(side, 0)), 0);
        int error = -1;
        EXPECT_EQ(this->feed(detector, face_with_pose(0, 0), &error), 1);
        EXPECT_EQ(error, 0);
        const auto messages = this->log.messages();
        ASSERT_GE(messages.size(), 2u);
        // The success line comes just before the Normal line.
        EXPECT_EQ(messages[messages.size() - 2], this->text(" :SUCCESS"));
        EXPECT_EQ(messages.back(), this->text(" Normal"));
        EXPECT_EQ(detector.shake_.counter().current_mode(), -1) << "machines reset after success";
        EXPECT_EQ(detector.nod_.counter().current_mode(), -1);
    }
}

// The first line logged for a frame is the pose report, and it must carry the concrete class's
// Processing signature and the source file name.
TYPED_TEST(ShakeDetector, LinesCarryTheDetectorsSignatureAndSource) {
    this->feed(this->detector, face_with_pose(0, 0));
    const std::string name = std::is_same_v<TypeParam, LeftShakeProbe> ? "CLivLeftShake" : "CLivRightShake";
    const auto lines = this->log.lines();
    ASSERT_FALSE(lines.empty());
    const std::string& pose_line = lines.front();
    EXPECT_NE(pose_line.find("int " + name + "::Processing(const short int*, int, cv::Mat&, int*)]"), std::string::npos)
        << pose_line;
    EXPECT_NE(pose_line.find("] [LivDetProcess.cpp:"), std::string::npos) << pose_line;
    // message_of strips the prefix. The shake detectors print yaw before pitch, while the nod
    // detector's pose line (see BudgetCalibrationWithoutAGivenBudget) prints pitch first with a
    // different spacing.
    EXPECT_EQ(zev::message_of(pose_line),
              "yaw,pitch,roll,bRatio,fFaceW,fFaceH: -0.05, 0.14, 0.30, 1, 200.000000, 200.000000");
}

// A pitch change of 20 during a shake counts as the wrong action. It is reported only on the frame
// that returns to the centre, as error 1 with three log lines, and the shake machine never sees
// these frames.
TYPED_TEST(ShakeDetector, NodDuringShakeIsAWrongAction) {
    int error = -1;
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0), &error), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 20), &error), 0);
    EXPECT_EQ(error, 0);
    this->log.clear();
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0), &error), 0);
    EXPECT_EQ(error, 1) << "reported on the frame of the second change";
    const auto messages = this->log.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1], "ActionProcess ErrorAction");
    EXPECT_EQ(messages[2], this->text(" :Node"));
    EXPECT_EQ(this->detector.shake_.counter().current_mode(), -1) << "the shake machine was not fed";

    // The action goes on from scratch.
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0), &error), 0);
    // After the wrong action the machines start over, so a new centre, turn, centre sequence
    // completes on its third frame.
    EXPECT_EQ(error, 0);
    EXPECT_EQ(this->feed(this->detector, face_with_pose(20, 0), &error), 0);
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0), &error), 1);
}

// The frame after a success seeds the extremes instead of counting as a turn, so the next success
// needs frames 4 to 6.
TYPED_TEST(ShakeDetector, SuccessNeedsAWholeNewMovementAfterwards) {
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0)), 0);
    EXPECT_EQ(this->feed(this->detector, face_with_pose(20, 0)), 0);
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0)), 1);
    EXPECT_EQ(this->feed(this->detector, face_with_pose(20, 0)), 0) << "first frame seeds the extremes";
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0)), 0);
    EXPECT_EQ(this->feed(this->detector, face_with_pose(20, 0)), 1);
}

// The frames come 0, 4100 and 8200 ms after the first, so the return to the centre falls past the
// 8000 ms budget.
TYPED_TEST(ShakeDetector, SlowShakeDoesNotSucceed) {
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0)), 0);
    this->clock.advance(4000);
    EXPECT_EQ(this->feed(this->detector, face_with_pose(20, 0)), 0);
    this->clock.advance(4000);
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0)), 0) << "second change past the budget";
}

// The first frame without a face logs "start lose face" and sets lost. At 2800 ms the frame is
// still Normal. At 3000 ms Processing returns -1, clears lost and resets the machines.
TYPED_TEST(ShakeDetector, LostFaceGivesUpAfterTheMissTime) {
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0)), 0);
    EXPECT_EQ(this->feed(this->detector, face_with_pose(20, 0)), 0);  // one change counted
    this->log.clear();
    EXPECT_EQ(this->feed_nothing(this->detector), 0);
    EXPECT_EQ(this->log.messages(), std::vector<std::string>{this->text(" :start lose face")});
    EXPECT_TRUE(this->detector.lost);
    // 2700 plus the 100 that feed adds.
    this->clock.advance(2700);  // 2800 ms since the first frame without a face
    EXPECT_EQ(this->feed_nothing(this->detector), 0);
    EXPECT_EQ(this->log.messages().back(), this->text(" Normal"));
    this->clock.advance(100);  // 3000 ms
    EXPECT_EQ(this->feed_nothing(this->detector), -1);
    EXPECT_EQ(this->log.messages().back(), this->text(" :lost many face"));
    EXPECT_FALSE(this->detector.lost);
    EXPECT_EQ(this->detector.shake_.counter().current_mode(), -1) << "machines reset on giving up";
}

// While g_isCheckingEnv is set, even gaps of 1e6 ms never give up. Once it is cleared, the next
// frame without a face returns -1 because the loss is still timed from the first frame.
TYPED_TEST(ShakeDetector, NeverGivesUpWhileCheckingTheEnvironment) {
    zev::testing::action_run_fields().g_isCheckingEnv = true;
    EXPECT_EQ(this->feed_nothing(this->detector), 0);
    for (int i = 0; i < 5; ++i) {
        // 1e6 ms plus feed's 100 ms on each pass.
        this->clock.advance(1e6);
        EXPECT_EQ(this->feed_nothing(this->detector), 0);
    }
    EXPECT_EQ(this->log.count(this->text(" :lost many face")), 0);
    zev::testing::action_run_fields().g_isCheckingEnv = false;
    EXPECT_EQ(this->feed_nothing(this->detector), -1);
}

// The loss starts at 0 and a face at 2000 clears it. The new loss starts at 2100 and logs again.
// At 3700 (1600 after the second loss) the frame still returns 0, and at 5100, exactly 3000 after
// 2100, it returns -1.
TYPED_TEST(ShakeDetector, FaceBetweenLossesRestartsTheLostClock) {
    EXPECT_EQ(this->feed_nothing(this->detector), 0);
    this->clock.advance(1900);
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0)), 0);  // 2000 ms after the first loss
    EXPECT_FALSE(this->detector.lost);
    EXPECT_EQ(this->feed_nothing(this->detector), 0);
    EXPECT_EQ(this->log.count(this->text(" :start lose face")), 2);
    this->clock.advance(1500);  // 3700 ms after the first loss, 1600 after the second
    EXPECT_EQ(this->feed_nothing(this->detector), 0);
    this->clock.advance(1300);
    EXPECT_EQ(this->feed_nothing(this->detector), -1);
}

// Lists of 1, 20 or 49 points are treated as frames without a face: only "start lose face" is
// logged and bRatio stays false. A list of 50 points is enough for a pose.
TYPED_TEST(ShakeDetector, ShortPointListsAreFramesWithoutAFace) {
    const std::vector<short> face = face_with_pose(0, 0);
    for (int count : {1, 20, 49}) {
        SCOPED_TRACE(testing::Message() << count << " points");
        TypeParam detector;
        detector.SetProcessingTime(8000);
        this->log.clear();
        // Exactly `count` pairs: a read past them would show under the address sanitizer.
        const std::vector<short> points(face.begin(), face.begin() + 2 * count);
        EXPECT_EQ(this->feed(detector, points), 0);
        EXPECT_EQ(this->log.messages(), std::vector<std::string>{this->text(" :start lose face")});
        EXPECT_FALSE(detector.bRatio);
    }
    TypeParam detector;
    detector.SetProcessingTime(8000);
    EXPECT_EQ(this->feed(detector, std::vector<short>(face.begin(), face.begin() + 100)), 0);
    EXPECT_TRUE(detector.bRatio) << "50 points carry every pose point";
}

// For 101 points only "FACE ERROR" is logged and the frame returns 0. The nod detector reads such
// a list instead (see MoreThanHundredPointsAreReportedAndRead).
TYPED_TEST(ShakeDetector, MoreThanHundredPointsAreRefused) {
    std::vector<short> points = face_with_pose(0, 0);
    points.resize(2 * 101, 0);
    EXPECT_EQ(this->feed(this->detector, points), 0);
    EXPECT_EQ(this->log.messages(), std::vector<std::string>{this->text(" : FACE ERROR")});
    EXPECT_FALSE(this->detector.bRatio) << "the points were not read";
}

// Sets the y coordinate of seven landmarks to one value. The detector is expected to derive no
// pose from this frame: it logs only Normal, keeps bRatio false and resets both machines. The next
// normal face takes the scale again, with fFaceH 200.
TYPED_TEST(ShakeDetector, FlatFaceGivesNoPoseAndKeepsNoScale) {
    std::vector<short> flat = face_with_pose(0, 0);
    for (int i : {16, 20, 24, 28, 32, 43, 49}) flat[2 * i + 1] = 250;
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0)), 0);
    // Clearing bRatio makes the flat frame the one whose scale would be taken, which is what the
    // test checks does not happen.
    this->detector.bRatio = false;  // as on the detector's first face frame
    this->log.clear();
    EXPECT_EQ(this->feed(this->detector, flat), 0);
    EXPECT_EQ(this->log.messages(), std::vector<std::string>{this->text(" Normal")});
    EXPECT_FALSE(this->detector.bRatio);
    EXPECT_EQ(this->detector.shake_.counter().current_mode(), -1) << "both machines reset";
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0)), 0);
    EXPECT_TRUE(this->detector.bRatio);
    EXPECT_FLOAT_EQ(this->detector.fFaceH, 200.0f);
}

// The first frame is at 0 and the next at 7900, still within the budget. The three frames at 8000,
// 8100 and 8200 each log TIMEOUT. Two more frames log two more, and after ReSetAction three
// further frames log three more, 8 in all. ReSetAction therefore restarts the machines but not the
// detector's own timer.
TYPED_TEST(ShakeDetector, TimeoutIsLoggedOnEveryFramePastTheBudget) {
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0)), 0);
    this->clock.advance(7800);  // 7900 ms after the first frame
    this->feed(this->detector, face_with_pose(0, 0));
    EXPECT_EQ(this->log.count(this->text(" :TIMEOUT")), 0);
    for (int i = 0; i < 3; ++i) this->feed(this->detector, face_with_pose(0, 0));
    EXPECT_EQ(this->log.count(this->text(" :TIMEOUT")), 3);
    // The machines' attempt that began with the first frame is out of time as well...
    EXPECT_EQ(this->feed(this->detector, face_with_pose(20, 0)), 0);
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0)), 0);
    // ...but the action goes on: a fresh attempt still succeeds.
    this->detector.ReSetAction();
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0)), 0);
    EXPECT_EQ(this->feed(this->detector, face_with_pose(20, 0)), 0);
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0)), 1);
    EXPECT_EQ(this->log.count(this->text(" :TIMEOUT")), 8);
}

// With these parameters a turn to yaw 7, well short of the 20 used elsewhere, completes the
// action.
TYPED_TEST(ShakeDetector, SetParamChangesTheThresholds) {
    this->detector.SetParam(-5, 5, 13, -13);
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0)), 0);
    EXPECT_EQ(this->feed(this->detector, face_with_pose(7, 0)), 0);
    EXPECT_EQ(this->feed(this->detector, face_with_pose(0, 0)), 1);
}

// GetVersion reports "1.0.0". ReSetAction idles both machines. ReSetAll clears started,
// calib_count and lost and sets use_xy_scale, while bRatio survives.
TYPED_TEST(ShakeDetector, ResetOperations) {
    EXPECT_STREQ(this->detector.GetVersion(), "1.0.0");
    this->feed(this->detector, face_with_pose(0, 0));
    this->feed(this->detector, face_with_pose(20, 0));
    // One transition is recorded first, so that the reset has something to clear.
    ASSERT_EQ(this->detector.shake_.counter().transitions(), 1);
    this->detector.ReSetAction();
    EXPECT_EQ(this->detector.shake_.counter().current_mode(), -1);
    EXPECT_EQ(this->detector.nod_.counter().current_mode(), -1);

    this->feed_nothing(this->detector);
    ASSERT_TRUE(this->detector.lost);
    this->detector.ReSetAll();
    EXPECT_FALSE(this->detector.started);
    EXPECT_EQ(this->detector.calib_count, 0);
    EXPECT_TRUE(this->detector.use_xy_scale);
    EXPECT_FALSE(this->detector.lost);
    EXPECT_TRUE(this->detector.bRatio) << "the face scale stays";
}

// ---- the shared clock ----

TEST_F(DetectorTest, BudgetCalibrationWithoutAGivenBudget) {
    // No budget is given, so after three frames the detector derives one from the interval. The
    // table shows the budget as two intervals times a multiplier: 30 up to 150 ms (100 gives 200 ×
    // 30 = 6000), 35 from 151 to 230 ms, and 40 at 231 ms.
    const struct {
        double interval, budget;
    } cases[] = {{100, 6000}, {150, 9000}, {151, 302 * 35}, {230, 460 * 35}, {231, 462 * 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "interval " << c.interval);
        Probe<CLivDetectNode> detector;
        log.clear();
        const std::vector<short> face = face_with_pose(0, 0);
        int results[3];
        for (int i = 0; i < 3; ++i) {
            if (i > 0) clock.advance(c.interval);
            int error = 0;
            results[i] = detector.Processing(face.data(), 82, frame, &error);
        }
        // The first two frames only calibrate; the single pose line counted below comes from the
        // third frame.
        EXPECT_EQ(results[0], 0);
        EXPECT_EQ(results[1], 0);
        EXPECT_DOUBLE_EQ(detector.processing_time, c.budget);
        EXPECT_TRUE(detector.started);
        // The budget was calibrated, not set, so time_set stays false.
        EXPECT_FALSE(detector.time_set);
        EXPECT_EQ(log.count("pitch,yaw,roll,bRatio,fFaceW,fFaceH: 0.14, -0.05, 0.30 ,1, 200.000000, 200.000000"), 1)
            << "only the third frame is looked at";
    }
}

// testtime returns 1 only on its third call, after two 300 ms intervals. It sets the budget to 600
// × 40 = 24000 and puts calib_count back to 0.
TEST_F(DetectorTest, TesttimeCountsTwoIntervals) {
    Probe<CLivLeftShake> detector;
    EXPECT_EQ(detector.testtime(), 0);
    clock.advance(300);
    EXPECT_EQ(detector.testtime(), 0);
    clock.advance(300);
    EXPECT_EQ(detector.testtime(), 1);
    EXPECT_DOUBLE_EQ(detector.processing_time, 600 * 40);
    EXPECT_EQ(detector.calib_count, 0);
}

// A frame without a face leaves g_pic_alive at 0, a face frame turns 0 into 1, and a value of 2 is
// left unchanged.
TEST_F(DetectorTest, FaceFrameMarksThePictureAlive) {
    CLivLeftShake detector;
    detector.SetProcessingTime(8000);
    zev::testing::action_run_fields().g_pic_alive = 0;
    feed_nothing(detector);
    EXPECT_EQ(zev::testing::action_run_fields().g_pic_alive, 0);
    feed(detector, face_with_pose(0, 0));
    EXPECT_EQ(zev::testing::action_run_fields().g_pic_alive, 1);
    zev::testing::action_run_fields().g_pic_alive = 2;
    feed(detector, face_with_pose(0, 0));
    EXPECT_EQ(zev::testing::action_run_fields().g_pic_alive, 2) << "only 0 becomes 1";
}

// ---- the nod detector ----

class NodeDetector : public DetectorTest {
protected:
    // The same budget and miss time as the shake fixture.
    NodeDetector() {
        detector.SetProcessingTime(8000);
        detector.SetMissFrame(3000);
    }
    NodeProbe detector;
};

// A pitch of 15 down or up and back completes a nod on the third frame, with error 0 and the
// SUCCESS then Normal lines.
TEST_F(NodeDetector, NodDownOrUpAndBackSucceeds) {
    for (float pitch : {15.0f, -15.0f}) {
        SCOPED_TRACE(testing::Message() << "pitch " << pitch);
        log.clear();
        int error = -1;
        EXPECT_EQ(feed(detector, face_with_pose(0, 0), &error), 0);
        EXPECT_EQ(feed(detector, face_with_pose(0, pitch), &error), 0);
        EXPECT_EQ(feed(detector, face_with_pose(0, 0), &error), 1);
        EXPECT_EQ(error, 0);
        const auto messages = log.messages();
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages[messages.size() - 2], "ActionProcess Node :SUCCESS");
        EXPECT_EQ(messages.back(), "ActionProcess Node Normal");
        EXPECT_EQ(detector.nod_.counter().current_mode(), -1);
    }
    // The log was cleared at the start of each pass, so it holds only the last attempt, whose two
    // centre frames each log this line.
    EXPECT_EQ(log.count("pitch,yaw,roll,bRatio,fFaceW,fFaceH: 0.14, -0.05, 0.30 ,1, 200.000000, 200.000000"), 2);
}

// A yaw of 15 is outside the default window, so the return frame reports the wrong action with
// ":Shake". Both machines end idle, and the nod machine is never fed.
TEST_F(NodeDetector, SidewaysTurnIsAWrongAction) {
    int error = -1;
    EXPECT_EQ(feed(detector, face_with_pose(0, 0), &error), 0);
    EXPECT_EQ(feed(detector, face_with_pose(15, 0), &error), 0);
    EXPECT_EQ(error, 0);
    log.clear();
    EXPECT_EQ(feed(detector, face_with_pose(0, 0), &error), 0);
    EXPECT_EQ(error, 1);
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1], "ActionProcess ErrorAction");
    EXPECT_EQ(messages[2], "ActionProcess Node :Shake");
    EXPECT_EQ(detector.five_state_.counter().current_mode(), -1);
    EXPECT_EQ(detector.nod_.counter().current_mode(), -1) << "the nod machine was not fed";
}

// Yaws of plus or minus 10 stay inside the window and raise no error.
TEST_F(NodeDetector, SmallTurnsInsideTheWindowAreNoWrongAction) {
    int error = 0;
    for (float yaw : {0.0f, 10.0f, -10.0f, 10.0f, 0.0f}) {
        EXPECT_EQ(feed(detector, face_with_pose(yaw, 0), &error), 0);
        EXPECT_EQ(error, 0);
    }
}

// Frames without a face come at 0, 1100 and 3000 ms. The last one gives up. The next such frame
// starts a new loss, so lost was cleared on giving up.
TEST_F(NodeDetector, LostFaceAndGiveUp) {
    EXPECT_EQ(feed_nothing(detector), 0);
    EXPECT_EQ(log.messages().back(), "ActionProcess Node :start lose face");
    clock.advance(1000);
    EXPECT_EQ(feed_nothing(detector), 0);
    EXPECT_EQ(log.messages().back(), "ActionProcess Node Normal");
    clock.advance(1800);  // 3000 ms since the first loss
    EXPECT_EQ(feed_nothing(detector), -1);
    EXPECT_EQ(log.messages().back(), "ActionProcess Node :lost many face");
    EXPECT_EQ(feed_nothing(detector), 0) << "a new loss starts";
    EXPECT_EQ(log.messages().back(), "ActionProcess Node :start lose face");
}

// Unlike the shake detectors, the nod detector logs "FACE ERROR" but still reads the points, so
// the pose line and Normal follow.
TEST_F(NodeDetector, MoreThanHundredPointsAreReportedAndRead) {
    std::vector<short> points = face_with_pose(0, 0);
    points.resize(2 * 101, 0);
    EXPECT_EQ(feed(detector, points), 0);
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "ActionProcess Node : FACE ERROR");
    EXPECT_EQ(messages[1], "pitch,yaw,roll,bRatio,fFaceW,fFaceH: 0.14, -0.05, 0.30 ,1, 200.000000, 200.000000");
    EXPECT_EQ(messages[2], "ActionProcess Node Normal");
}

// 49 points count as no face, as in the shake detectors.
TEST_F(NodeDetector, ShortPointListIsAFrameWithoutAFace) {
    const std::vector<short> face = face_with_pose(0, 0);
    EXPECT_EQ(feed(detector, std::vector<short>(face.begin(), face.begin() + 2 * 49)), 0);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ActionProcess Node :start lose face"});
}

// The second frame, 8100 ms after the first, logs one TIMEOUT. A frame with pitch 15 records one
// transition, and ReSetAction idles both machines. ReSetAll clears started and sets use_xy_scale.
TEST_F(NodeDetector, TimeoutAndResets) {
    EXPECT_STREQ(detector.GetVersion(), "1.0.0");
    feed(detector, face_with_pose(0, 0));
    clock.advance(8000);
    feed(detector, face_with_pose(0, 0));
    EXPECT_EQ(log.count("ActionProcess Node :TIMEOUT"), 1);

    feed(detector, face_with_pose(0, 15));
    ASSERT_EQ(detector.nod_.counter().transitions(), 1);
    detector.ReSetAction();
    EXPECT_EQ(detector.nod_.counter().current_mode(), -1);
    EXPECT_EQ(detector.five_state_.counter().current_mode(), -1);

    feed_nothing(detector);
    detector.ReSetAll();
    EXPECT_FALSE(detector.started);
    EXPECT_TRUE(detector.use_xy_scale);
    EXPECT_TRUE(detector.lost) << "the nod detector's ReSetAll keeps the lost state";
}

// The frames 0, 7 and 0 in pitch therefore finish the nod without a wrong action.
TEST_F(NodeDetector, SetParamChangesTheThresholds) {
    detector.SetParam(-30, 30, 5, -5);  // window -30..30, nod threshold 5
    EXPECT_EQ(feed(detector, face_with_pose(0, 0)), 0);
    EXPECT_EQ(feed(detector, face_with_pose(20, 7)), 0) << "yaw 20 is inside the wider window";
    EXPECT_EQ(feed(detector, face_with_pose(0, 0)), 1);
}

}  // namespace
