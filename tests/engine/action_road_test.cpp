// The action road driven frame by frame through the flat interface, with the face tracker and the
// networks scripted: each frame says whether a face is seen, its pose, its eye and mouth states and
// whether the mouth or the eyes are covered.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "checked_network.h"
#include "core/engine_random.h"
#include "core/status_log.h"
#include "face_layout.h"
#include "frames.h"
#include "interface/facedet_backend.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "roads/action/LivDetProcess.h"
#include "testing/backend_probe.h"
#include "testing/run_state_fields.h"

namespace {

using zev::CheckedNetwork;

// What one frame shows.
struct Shot {
    // False makes the scripted tracker report no face and return -2.
    bool face = true;
    float yaw = 0;
    float pitch = 0;
    int eyes = 0;           // eye state the blink network reports (0 or 1)
    float mouth_p = 0.95f;  // class-0 probability of the mouth-state network
    // Each covered flag drives one presence network: the mouth flag the mouth one, the eye flag
    // the eye one.
    bool mouth_covered = false;
    bool eyes_covered = false;
    short status_bits = 0;  // size and light bits the tracker reports
};

// Each helper changes one field of the default shot, which is a frontal face with uncovered eyes
// and mouth and mouth_p 0.95.
Shot no_face() {
    Shot s;
    s.face = false;
    return s;
}
Shot yaw(float y) {
    Shot s;
    s.yaw = y;
    return s;
}
Shot pitch(float p) {
    Shot s;
    s.pitch = p;
    return s;
}
Shot eyes(int state) {
    Shot s;
    s.eyes = state;
    return s;
}
Shot mouth(float p) {
    Shot s;
    s.mouth_p = p;
    return s;
}

// A network whose two outputs follow what the current shot says.
class ShotNetwork : public zev::Network {
public:
    // The kind fixes both the input side the network accepts and which shot field its output
    // follows.
    enum class Kind { Presence, Mouth, HaveEye, Blink, Sharpness };
    ShotNetwork(Kind kind, const Shot* shot, bool mouth_part = false)
        : kind_(kind), shot_(shot), mouth_part_(mouth_part) {}

    std::vector<cv::Mat> forward(const cv::Mat& input, const std::vector<std::string>&) override {
        // Eye networks take 24, sharpness 160, the rest 64; any other side throws, so a wrongly
        // sized crop shows up as a failure of the step.
        const int want = kind_ == Kind::HaveEye || kind_ == Kind::Blink ? 24 : kind_ == Kind::Sharpness ? 160 : 64;
        if (input.size[2] != want || input.size[3] != want) throw std::runtime_error("wrong input size");
        switch (kind_) {
            case Kind::Presence: {
                // One presence kind serves both the mouth and the eye network; mouth_part_ picks
                // which covered flag it reads, giving 0.05 when covered and 0.95 otherwise.
                const bool covered = mouth_part_ ? shot_->mouth_covered : shot_->eyes_covered;
                return {zev::scores_for(covered ? 0.05f : 0.95f)};
            }
            case Kind::Mouth: return {zev::scores_for(shot_->mouth_p)};
            case Kind::HaveEye: return {zev::probabilities(0.95f, 0.05f)};
            case Kind::Blink:
                return {shot_->eyes == 0 ? zev::probabilities(0.9f, 0.1f) : zev::probabilities(0.1f, 0.9f)};
            // Sharpness always answers the same five values, the third the highest.
            case Kind::Sharpness: return {zev::values({-5, -5, 5, -5, -5})};
        }
        return {};
    }

private:
    Kind kind_;
    const Shot* shot_;
    bool mouth_part_;
};

// The layout gives interleaved x, y shorts in full-frame pixels; scale 0.5 brings them to the 300
// x 300 analysis image, and a trailing odd value is dropped.
std::vector<cv::Point2f> face_points(float yaw_deg, float pitch_deg, float scale) {
    const std::vector<short> s = zev::layout::face_with_pose(yaw_deg, pitch_deg);
    std::vector<cv::Point2f> p;
    for (size_t i = 0; i + 1 < s.size(); i += 2) p.emplace_back(s[i] * scale, s[i + 1] * scale);
    return p;
}

// A 600 x 600 frame, analysed at 300 x 300: the scripted face spans x 30..170, y 80..240 there.
class ActionRoad : public testing::Test {
protected:
    // Seeding the engine's generator makes the drawn order of actions the same on every run; the
    // random picture's content is unused, since the tracker is scripted.
    void SetUp() override {
        zev::seed_engine_rng(5);
        handle = ZEVORAN_Face_Initialize(0, nullptr);
        ASSERT_NE(handle, nullptr);
        prepare(backend());
        cv::Mat picture(600, 600, CV_8UC3);
        cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
        frame = zev::make_frame(picture);
    }
    void TearDown() override {
        if (handle != nullptr) ZEVORAN_Face_Release(handle);
        // The status queue is global, so it is emptied to keep one test's lines out of the next.
        g_log_queue.clear();
    }

    CZevoranFaceDetBackend& backend() { return *static_cast<CZevoranFaceDetBackend*>(handle); }
    zev::testing::BackendFields fields() { return zev::testing::backend_fields(handle); }

    // Takes a backend rather than using the fixture's, so a second handle can be scripted the same
    // way; every scripted network reads the fixture's `shot` through a pointer.
    void prepare(CZevoranFaceDetBackend& backend) {
        const zev::testing::BackendFields b = zev::testing::backend_fields(backend);
        b.m_mouthNet.install(std::make_unique<ShotNetwork>(ShotNetwork::Kind::Presence, &shot, true));
        b.m_eyeNet.install(std::make_unique<ShotNetwork>(ShotNetwork::Kind::Presence, &shot, false));
        b.m_iqaNet.install(std::make_unique<ShotNetwork>(ShotNetwork::Kind::Sharpness, &shot));
        // Called as each action detector is made, so image detectors get scripted networks before
        // their first frame.
        b.m_detectorMade = [this](CLivDetective& detector) { script_detector(detector); };
        b.m_trackOverride = [this](const cv::Mat& image, cv::Rect* face, std::vector<cv::Point2f>* points,
                                   Info* info, float, float) {
            // Records the analysis image size the engine passes, checked against 300 x 300 and the
            // rotated sizes.
            seen_size = image.size();
            if (!shot.face) {
                if (info != nullptr) info->face_status |= FACE_STATUS_NO_FACE;
                // No face: the NO_FACE bit is set and -2 returned, leaving face and points
                // untouched.
                return -2;
            }
            *face = cv::Rect(30, 80, 140, 160);
            *points = face_points(shot.yaw, shot.pitch, 0.5f);
            // Normally 82 points; a smaller point_count truncates them to test the engine's point
            // check.
            points->resize(point_count);
            // The status is overwritten with the shot's size and light bits.
            if (info != nullptr) info->face_status = shot.status_bits;
            return 0;
        };
    }

    // The image detectors get scripted networks in place of their embedded models as they are made.
    void script_detector(CLivDetective& detector) {
        // Only the blink and mouth detectors have networks; detectors of pose actions are left as
        // made.
        if (auto* blink = dynamic_cast<CLivDetectBlink*>(&detector)) {
            blink->have_eye_net.install(std::make_unique<ShotNetwork>(ShotNetwork::Kind::HaveEye, &shot));
            blink->blink_net.install(std::make_unique<ShotNetwork>(ShotNetwork::Kind::Blink, &shot));
        } else if (auto* m = dynamic_cast<CLivDetectMouth*>(&detector)) {
            m->mouth_net.install(std::make_unique<ShotNetwork>(ShotNetwork::Kind::Mouth, &shot));
        }
    }

    // The shot must be set before the call, since the networks read it during the step; 100 ms per
    // frame makes a lost time of 1 s last ten frames; filling info with 0x5a shows any field the
    // engine leaves unwritten.
    int step(const Shot& s) {
        shot = s;
        clock.advance(100);
        std::memset(&info, 0x5a, sizeof info);
        return ZEVORAN_Face_AliveDetect(handle, frame.get(), 0, &info, 0);
    }

    // The frames that perform `action`, ending on the frame that completes it. The first frame of an
    // image detector is not rated (its networks are scripted after it), so those start with an extra
    // frame.
    static std::vector<Shot> perform(int action) {
        // Blink closes and reopens the eyes, shakes (1 and 2) turn to yaw 20 and back, the nod (3)
        // does the same in pitch, and any other action opens the mouth to 0.05 and closes it;
        // blink and mouth start with the extra unrated frame.
        switch (action) {
            case 0: return {eyes(0), eyes(0), eyes(1), eyes(0)};
            case 1:
            case 2: return {yaw(0), yaw(20), yaw(0)};
            case 3: return {pitch(0), pitch(20), pitch(0)};
            default: return {mouth(0.95f), mouth(0.95f), mouth(0.05f), mouth(0.95f)};
        }
    }

    // Runs a whole sequence of `actions` actions, checking the code of every frame; returns the
    // actions asked, in order.
    std::vector<int> run_sequence(int actions) {
        std::vector<int> asked;
        for (int a = 0; a < actions; ++a) {
            // The first frame of an action tells which one is asked.
            const int first = step(Shot{});
            EXPECT_EQ(first, FACE_PROCESS);
            const int action = info.alive_action;
            asked.push_back(action);
            const std::vector<Shot> shots = perform(action);
            for (size_t i = 0; i < shots.size(); ++i) {
                const int code = step(shots[i]);
                EXPECT_EQ(info.alive_action, action);
                const bool last = i + 1 == shots.size();
                // Frames before the last answer FACE_PROCESS; the last answers FACE_ONE_SUCCESS
                // unless it ends the final action, e.g. with two actions the first ends on
                // ONE_SUCCESS, the second on SUCCESS.
                const int expected = !last ? FACE_PROCESS : a + 1 == actions ? FACE_SUCCESS : FACE_ONE_SUCCESS;
                EXPECT_EQ(code, expected) << "action " << action << " frame " << i;
            }
        }
        return asked;
    }

    FACE_ENGINE_HANDLE handle = nullptr;
    zev::ManualClock clock;
    zev::LogCapture log;
    zev::OwnedFrame frame;
    Shot shot;
    Info info{};
    cv::Size seen_size;
    // 82 points are what the engine needs; fewer make it refuse the face.
    size_t point_count = 82;
};

// Before any action a faceless frame resets every output field from the 0x5a fill and leaves only
// the NO_FACE bit; the 600 x 600 frame is analysed at 300 x 300.
TEST_F(ActionRoad, NoFaceBeforeTheFirstActionIsNotReady) {
    EXPECT_EQ(step(no_face()), FACE_NO_READY);
    EXPECT_EQ(info.multi_face, 0);
    EXPECT_EQ(info.face_rect[0] + info.face_rect[1] + info.face_rect[2] + info.face_rect[3], 0);
    EXPECT_EQ(info.land_mark_count, 0);
    EXPECT_EQ(info.face_status, FACE_STATUS_NO_FACE);
    EXPECT_EQ(seen_size, cv::Size(300, 300));
    EXPECT_EQ(log.count("#1 return FACE_NO_READY  " + std::to_string(info.alive_action)), 1);
}

// Type 34 asks only the nod; after success the run is back to checking the environment and the
// same one-action sequence starts again, and the type can no longer be changed on this handle.
TEST_F(ActionRoad, OneActionTypeRunsToSuccessAndStartsAgain) {
    ASSERT_EQ(ZEVORAN_Face_SetAliveType(handle, 34), 0);
    EXPECT_EQ(step(no_face()), FACE_NO_READY);
    EXPECT_EQ(run_sequence(1), std::vector<int>{3});
    EXPECT_TRUE(zev::testing::action_run_fields().g_isCheckingEnv) << "the sequence is over";
    EXPECT_EQ(step(no_face()), FACE_NO_READY);
    EXPECT_EQ(step(Shot{}), FACE_PROCESS) << "the same sequence starts again";
    EXPECT_EQ(info.alive_action, 3);
    EXPECT_EQ(ZEVORAN_Face_SetAliveType(handle, 32), FACE_ERROR_NULL) << "the sequence was drawn";
}

// The tracker's (30, 80, 140, 160) at half size comes back doubled as (60, 160, 280, 320);
// landmarks 80 and 81, entries 160 to 163, are reported as the eye centres.
TEST_F(ActionRoad, AcceptedFaceIsReportedInFullFramePixels) {
    EXPECT_EQ(step(Shot{}), FACE_PROCESS);
    EXPECT_EQ(std::vector<float>(info.face_rect, info.face_rect + 4), (std::vector<float>{60, 160, 280, 320}));
    ASSERT_EQ(info.land_mark_count, 82);
    const std::vector<short> expected = zev::layout::face_with_pose(0, 0);
    for (int i = 0; i < 164; ++i) EXPECT_NEAR(info.land_mark[i], expected[static_cast<size_t>(i)], 1) << i;
    EXPECT_FLOAT_EQ(info.left_eye[0], info.land_mark[160]);
    EXPECT_FLOAT_EQ(info.right_eye[1], info.land_mark[163]);
    EXPECT_GT(info.debug[0], 0.9f);
    EXPECT_GT(info.debug[2], 0.9f);
}

// Type 3 asks blink and left shake, in either order, so the asked actions are sorted before
// comparing.
TEST_F(ActionRoad, TwoActionTypeGivesOneSuccessThenSuccess) {
    ASSERT_EQ(ZEVORAN_Face_SetAliveType(handle, 3), 0);
    std::vector<int> asked = run_sequence(2);
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<int>{0, 1}));
}

TEST_F(ActionRoad, ThreeActionTypeWithBlinkShakeAndMouth) {
    ASSERT_EQ(ZEVORAN_Face_SetAliveType(handle, 25), 0);
    std::vector<int> asked = run_sequence(3);
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<int>{0, 2, 4}));
}

TEST_F(ActionRoad, DefaultHandleAsksBlinkLeftShakeAndNod) {
    std::vector<int> asked = run_sequence(3);
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 3}));
}

// With 100 ms frames and a lost time of 1 s, ten faceless frames still answer PROCESS and the
// eleventh FACE_ERROR_NULL; the next answers NO_READY and the run restarts from the first action.
TEST_F(ActionRoad, LostFaceRestartsTheSequenceWithMinusFour) {
    ASSERT_EQ(ZEVORAN_Face_SetAliveType(handle, 9), 0);
    ASSERT_EQ(ZEVORAN_Face_SetLostTime(handle, 1), 0);
    EXPECT_EQ(step(Shot{}), FACE_PROCESS);
    const int first_action = info.alive_action;
    for (const Shot& s : perform(first_action)) step(s);
    EXPECT_EQ(info.alive_action, first_action);
    EXPECT_EQ(step(Shot{}), FACE_PROCESS);
    EXPECT_NE(info.alive_action, first_action) << "second action under way";
    // Faceless frames go on as PROCESS until the lost time (1 s) has passed since the first of them.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(step(no_face()), FACE_PROCESS) << i;
    EXPECT_EQ(step(no_face()), FACE_ERROR_NULL);
    EXPECT_EQ(log.count("#1 return FACE_ERROR_NULL NOFACE " + std::to_string(info.alive_action)), 1);
    EXPECT_EQ(log.count("PROCESS Start handle node**** LIV_INVALID"), 1);
    EXPECT_EQ(step(no_face()), FACE_NO_READY);
    EXPECT_EQ(step(Shot{}), FACE_PROCESS);
    EXPECT_EQ(info.alive_action, first_action) << "done actions must be done again";
}

// Type 33 asks the left shake; a nod out and back flags error_action on the frame it ends and
// clears it on the next, without stopping the shake.
TEST_F(ActionRoad, WrongActionIsFlaggedOnOneFrame) {
    ASSERT_EQ(ZEVORAN_Face_SetAliveType(handle, 33), 0);
    EXPECT_EQ(step(pitch(0)), FACE_PROCESS);
    EXPECT_EQ(step(pitch(20)), FACE_PROCESS);
    EXPECT_EQ(info.error_action, 0);
    EXPECT_EQ(step(pitch(0)), FACE_PROCESS) << "no FACE_ERROR_ACTION: the action goes on";
    EXPECT_EQ(info.error_action, 1);
    EXPECT_EQ(step(pitch(0)), FACE_PROCESS);
    EXPECT_EQ(info.error_action, 0);
    EXPECT_EQ(step(yaw(20)), FACE_PROCESS);
    EXPECT_EQ(step(yaw(0)), FACE_SUCCESS);
}

// Three covered frames are refused silently, the fourth raises OCCLUDED and sets a refuse count of
// 3; after three refused clear frames the shake counts from zero, so it needs a full yaw 20 and
// back.
TEST_F(ActionRoad, CoveredMouthOnFourFramesFlagsOcclusionAndResetsTheAction) {
    ASSERT_EQ(ZEVORAN_Face_SetAliveType(handle, 33), 0);
    EXPECT_EQ(step(yaw(0)), FACE_PROCESS);
    EXPECT_EQ(step(yaw(20)), FACE_PROCESS);  // one change of the shake counted
    Shot covered = yaw(20);
    covered.mouth_covered = true;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(step(covered), FACE_PROCESS);
        EXPECT_EQ(info.face_status & FACE_STATUS_OCCLUDED, 0) << i;
        EXPECT_EQ(info.land_mark_count, 0);
    }
    EXPECT_EQ(step(covered), FACE_PROCESS);
    EXPECT_EQ(info.face_status & FACE_STATUS_OCCLUDED, FACE_STATUS_OCCLUDED);
    EXPECT_EQ(fields().m_refuseCount, 3);
    // Three clear frames are still refused, then the face counts again.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(step(yaw(0)), FACE_PROCESS);
        EXPECT_EQ(info.land_mark_count, 0) << i;
    }
    EXPECT_EQ(log.count("wholeFace continue result: false"), 3);
    EXPECT_EQ(step(yaw(0)), FACE_PROCESS) << "the shake was reset: back to centre is no success";
    EXPECT_EQ(info.land_mark_count, 82);
    EXPECT_EQ(step(yaw(20)), FACE_PROCESS);
    EXPECT_EQ(step(yaw(0)), FACE_SUCCESS);
}

// Before any action covered eyes raise OCCLUDED only on the third frame; debug[1] carries the low
// eye-presence score.
TEST_F(ActionRoad, CoveredEyesOnThreeFramesFlagOcclusion) {
    Shot covered;
    covered.eyes_covered = true;
    EXPECT_EQ(step(covered), FACE_NO_READY);
    EXPECT_EQ(step(covered), FACE_NO_READY);
    EXPECT_EQ(info.face_status & FACE_STATUS_OCCLUDED, 0);
    EXPECT_EQ(step(covered), FACE_NO_READY);
    EXPECT_EQ(info.face_status & FACE_STATUS_OCCLUDED, FACE_STATUS_OCCLUDED);
    EXPECT_LT(info.debug[1], 0.1f);
}

// The TOO_SMALL bit refuses a face only before the run starts; once an action runs, the same face
// is accepted and the bit is dropped from the report.
TEST_F(ActionRoad, SizeAndLightMatterOnlyBeforeTheFirstAction) {
    Shot small;
    small.status_bits = FACE_STATUS_TOO_SMALL;
    EXPECT_EQ(step(small), FACE_NO_READY);
    EXPECT_EQ(log.count("#1 NO FIT!"), 1);
    EXPECT_EQ(info.face_status, FACE_STATUS_TOO_SMALL);
    EXPECT_EQ(step(Shot{}), FACE_PROCESS);  // the run begins
    EXPECT_EQ(step(small), FACE_PROCESS);
    EXPECT_EQ(info.land_mark_count, 82) << "accepted";
    EXPECT_EQ(info.face_status, 0) << "0x10 cleared from the report";
}

// A region written into the frame's face_rect and the code the first step must answer.
struct RoiCase {
    float x, y, w, h;
    int code;
};

class RegionOfInterest : public ActionRoad, public testing::WithParamInterface<RoiCase> {};

// At least 0.8 of the accepted face must lie in the region: with the face (60, 160, 280, 320), a
// height of 256 gives 256 / 320 = 0.8 and passes, 255 gives 0.797 and fails.
TEST_P(RegionOfInterest, FaceMustLieMostlyInside) {
    const RoiCase c = GetParam();
    frame.get()->face_rect[0] = c.x;
    frame.get()->face_rect[1] = c.y;
    frame.get()->face_rect[2] = c.w;
    frame.get()->face_rect[3] = c.h;
    EXPECT_EQ(step(Shot{}), c.code);
}

// NaN, infinite, negative and huge regions are not taken as regions, so the whole frame counts.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The accepted face is (60, 160, 280, 320) in the frame.
INSTANTIATE_TEST_SUITE_P(Regions, RegionOfInterest,
                         testing::Values(RoiCase{0, 0, 0, 0, FACE_PROCESS}, RoiCase{50, 150, 300, 340, FACE_PROCESS},
                                         RoiCase{60, 160, 280, 256, FACE_PROCESS},    // 0.8 inside
                                         RoiCase{60, 160, 280, 255, FACE_NO_READY},   // just under 0.8
                                         RoiCase{400, 0, 100, 100, FACE_NO_READY},    // face elsewhere
                                         RoiCase{kNaN, 0, 100, 100, FACE_PROCESS},    // not a region
                                         RoiCase{0, 0, kInf, 100, FACE_PROCESS}, RoiCase{-1, 0, 600, 600, FACE_PROCESS},
                                         RoiCase{0, 0, 3e9f, 3e9f, FACE_PROCESS}));

// The face meets (1, 1, 60, 60) in an empty area, so the frame is refused; (100, 100, 200, 200)
// overlaps it 200 x 140, 28000 of 89600, about 0.31, which holds the tenth; an infinite width
// makes the whole frame count.
TEST_F(ActionRoad, FaceFrameMustHoldATenthOfTheFace) {
    ASSERT_EQ(ZEVORAN_Face_SetFaceFrame(handle, 1, 1, 60, 60), 0);
    EXPECT_EQ(step(Shot{}), FACE_NO_READY);
    EXPECT_EQ(log.count("#1 NO FRAME!"), 1);
    ASSERT_EQ(ZEVORAN_Face_SetFaceFrame(handle, 100, 100, 200, 200), 0);
    EXPECT_EQ(step(Shot{}), FACE_PROCESS);
    fields().m_faceFrame[2] = std::numeric_limits<float>::infinity();  // unusable: the whole frame counts
    EXPECT_EQ(step(Shot{}), FACE_PROCESS);
}

// A tracker answer of -3 counts as no face with multi_face still 0; 70 points pass the presence
// checks but not the eye points, so the face is refused with "#1 NO POINT".
TEST_F(ActionRoad, SeveralFacesOrTooFewPointsCountAsNoFace) {
    fields().m_trackOverride = [](const cv::Mat&, cv::Rect*, std::vector<cv::Point2f>*, Info*, float, float) {
        return -3;
    };
    EXPECT_EQ(step(Shot{}), FACE_NO_READY);
    EXPECT_EQ(info.multi_face, 0);
    prepare(backend());
    point_count = 70;  // enough for the presence checks, short of the eye points 80 and 81
    EXPECT_EQ(step(Shot{}), FACE_NO_READY);
    EXPECT_EQ(log.count("#1 NO POINT"), 1);
    EXPECT_EQ(info.land_mark_count, 0);
}

// A null handle, info or image answers FACE_ERROR_NULL; a null info writes no status line, and a
// null image leaves the info byte for byte unchanged.
TEST_F(ActionRoad, NullRecordsAnswerMinusFourAndTouchNothing) {
    EXPECT_EQ(ZEVORAN_Face_AliveDetect(nullptr, frame.get(), 0, &info, 0), FACE_ERROR_NULL);
    g_log_queue.clear();
    EXPECT_EQ(ZEVORAN_Face_AliveDetect(handle, frame.get(), 0, nullptr, 0), FACE_ERROR_NULL);
    EXPECT_TRUE(g_log_queue.empty()) << "no status line";
    std::memset(&info, 0x5a, sizeof info);
    Info before = info;
    EXPECT_EQ(ZEVORAN_Face_AliveDetect(handle, nullptr, 0, &info, 0), FACE_ERROR_NULL);
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
    EXPECT_EQ(log.count(" Input Info:   Null  "), 1);
    EXPECT_EQ(log.count(" Input Image:  Null  "), 1);
}

TEST_F(ActionRoad, BrokenFramesAreFacelessFramesWithoutACrash) {
    struct Broken {
        const char* what;
        void (*apply)(Image&);
        const char* line;
    };
    const Broken cases[] = {
        {"null pixels", [](Image& r) { r.data = nullptr; }, "#2 Image Read Empty!"},
        {"zero width", [](Image& r) { r.width = 0; }, "#2 Image Read Empty!"},
        {"negative height", [](Image& r) { r.height = -600; }, "#2 Image Read Exception!"},
        {"short buffer", [](Image& r) { r.size -= 1; }, "#2 Image Read Exception!"},
        {"overflowing sizes", [](Image& r) { r.width = r.height = 1 << 16; }, "#2 Image Read Exception!"},
    };
    // Each case breaks one field of the frame, expects a faceless NO_READY with its own log line,
    // and restores the frame for the next case.
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.what);
        Image saved = *frame.get();
        c.apply(*frame.get());
        log.clear();
        EXPECT_EQ(step(Shot{}), FACE_NO_READY);
        EXPECT_EQ(log.count(c.line), 1);
        EXPECT_EQ(info.land_mark_count, 0);
        *frame.get() = saved;
    }
}

// An exception thrown by the tracker is caught inside the step: the call answers FACE_ERROR_NULL
// and logs the message.
TEST_F(ActionRoad, FailuresInsideTheStepNeverLeaveTheInterface) {
    fields().m_trackOverride = [](const cv::Mat&, cv::Rect*, std::vector<cv::Point2f>*, Info*, float, float) -> int {
        throw std::runtime_error("tracker failed");
    };
    EXPECT_EQ(step(Shot{}), FACE_ERROR_NULL);
    EXPECT_TRUE(log.contains("tracker failed"));
}

// The run fields are read without a handle; a second handle's first frame must replace the first
// handle's left-shake detector with a nod detector for its own type 34.
TEST_F(ActionRoad, ANewHandleDoesNotInheritTheRunningDetector) {
    ASSERT_EQ(ZEVORAN_Face_SetAliveType(handle, 33), 0);
    EXPECT_EQ(step(Shot{}), FACE_PROCESS);
    ASSERT_NE(dynamic_cast<CLivLeftShake*>(zev::testing::action_run_fields().pLivDet.get()), nullptr);

    FACE_ENGINE_HANDLE second = ZEVORAN_Face_Initialize(0, nullptr);
    ASSERT_NE(second, nullptr);
    prepare(*static_cast<CZevoranFaceDetBackend*>(second));
    ASSERT_EQ(ZEVORAN_Face_SetAliveType(second, 34), 0);
    EXPECT_EQ(ZEVORAN_Face_AliveDetect(second, frame.get(), 0, &info, 0), FACE_PROCESS);
    EXPECT_EQ(info.alive_action, 3);
    EXPECT_NE(dynamic_cast<CLivDetectNode*>(zev::testing::action_run_fields().pLivDet.get()), nullptr) << "the nod is judged by a nod detector";
    ZEVORAN_Face_Release(second);
}

// The first four frames each leave one status line of 26 characters plus its ending; frame 5 is
// sampled as every fifth, while frames 6 and 7 add none.
TEST_F(ActionRoad, StatusLinesAndKeptCounts) {
    g_log_queue.clear();
    const int codes[] = {step(no_face()), step(Shot{}), step(Shot{}), step(Shot{})};
    EXPECT_EQ(codes[0], FACE_NO_READY);
    ASSERT_EQ(g_log_queue.size(), 4u);
    EXPECT_NE(g_log_queue[0].find("-return-FACE_NO_READY\n"), std::string::npos) << g_log_queue[0];
    EXPECT_NE(g_log_queue[1].find("-return-FACE_PROCESS\n"), std::string::npos);
    EXPECT_EQ(g_log_queue[1].size(), 26 + std::string("-return-FACE_PROCESS\n").size());
    // Frame 4 was even: its face went to the collected queue; the processed queue holds a picture too.
    EXPECT_EQ(info.collected_image_count, 1);
    EXPECT_EQ(info.processed_image_count, 1);
    step(Shot{});  // frame 5: odd and quiet, sampled as every fifth
    EXPECT_EQ(g_log_queue.size(), 5u);
    EXPECT_EQ(info.processed_image_count, 0) << "not offered on this frame";
    step(Shot{});
    step(Shot{});  // frames 6, 7: not sampled
    EXPECT_EQ(g_log_queue.size(), 5u);
}

// A 640 x 480 frame is analysed at 300 x 225 with scale 640 / 300, so the face's x of 30 becomes
// 64 after truncation; a rotation of 90 turns it to 225 x 300 before the mirror.
TEST_F(ActionRoad, RotationTurnsTheFrameBeforeTheMirror) {
    cv::Mat wide(480, 640, CV_8UC3, cv::Scalar(10, 20, 30));
    frame = zev::make_frame(wide);
    EXPECT_EQ(step(Shot{}), FACE_PROCESS);
    EXPECT_EQ(seen_size, cv::Size(300, 225));
    EXPECT_NEAR(fields().m_scale, 640.0 / 300, 1e-9);
    EXPECT_EQ(info.face_rect[0], static_cast<float>(static_cast<int>(30 * 640.0 / 300)));
    shot = Shot{};
    clock.advance(100);
    EXPECT_EQ(ZEVORAN_Face_AliveDetect(handle, frame.get(), 90, &info, 0), FACE_PROCESS);
    EXPECT_EQ(seen_size, cv::Size(225, 300));
}

}  // namespace
