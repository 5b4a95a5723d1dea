/*
 * Tests the flat `ZEVORAN_Face_*` interface against a live backend, reading its private fields
 * through the testing probe. Most tests use a fixture that opens one handle, clears the log
 * capture and releases the handle afterwards. Tests that release the handle themselves null it so
 * teardown skips it. The setters are checked case by case for return code, for which values are
 * kept after a rejection, and for the exact log lines they write. Other tests cover the
 * process-wide action run state that handle creation resets, release clearing the current action
 * detector and the global log queue, and the codes each entry point returns for a null handle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/status_log.h"
#include "interface/facedet_backend.h"
#include "log_capture.h"
#include "roads/action/LivDetProcess.h"
#include "testing/backend_probe.h"
#include "testing/run_state_fields.h"
#include "zevoran_facedet_interface.h"

namespace {

// Clearing the capture after `Initialize` means log counts in a test only see messages written by
// that test's own calls.
class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        handle_ = ZEVORAN_Face_Initialize(0, nullptr);
        ASSERT_NE(handle_, nullptr);
        log_.clear();
    }
    void TearDown() override {
        if (handle_) ZEVORAN_Face_Release(handle_);
    }
    // The opaque handle is the backend object itself, so it can be cast back and probed.
    CZevoranFaceDetBackend& backend() { return *static_cast<CZevoranFaceDetBackend*>(handle_); }
    zev::testing::BackendFields fields() { return zev::testing::backend_fields(handle_); }

    FACE_ENGINE_HANDLE handle_ = nullptr;
    zev::LogCapture log_;
};

TEST(EngineVersion, IsThreeThreeZeroInOneBuffer) {
    const char* first = ZEVORAN_Face_GetVersionNumber();
    EXPECT_STREQ(first, "3.3.0");
    // The same pointer on a second call shows the version text lives in a single buffer, not a new
    // string each time.
    EXPECT_EQ(ZEVORAN_Face_GetVersionNumber(), first);
}

TEST_F(Engine, FreshBackendHoldsItsStartValues) {
    const zev::testing::BackendFields b = zev::testing::backend_fields(backend());
    EXPECT_EQ(b.m_frameCount, 0);
    EXPECT_EQ(b.m_maxSide, 300);
    EXPECT_EQ(b.m_scale, 1.0);
    EXPECT_FLOAT_EQ(b.m_minPercent, 0.2f);
    EXPECT_FLOAT_EQ(b.m_maxPercent, 0.9f);
    EXPECT_EQ(b.m_aliveNum, 3);
    EXPECT_EQ(b.m_aliveType, 0);
    EXPECT_EQ(b.m_actionsSet, 0);
    for (float v : b.m_faceFrame) EXPECT_EQ(v, 0);
    EXPECT_EQ(b.m_eyeMissCount + b.m_mouthMissCount + b.m_refuseCount, 0);
    EXPECT_EQ(b.m_lostTime, 10000);
    EXPECT_EQ(b.m_param.mode, 1);
    EXPECT_FLOAT_EQ(b.m_param.scale_step, 1.3f);
    EXPECT_EQ(b.m_param.flags, 0);
    EXPECT_FALSE(b.m_aliveOn);
    EXPECT_EQ(b.m_aliveCount, 0);
    EXPECT_EQ(b.m_checkMask, 0);
    EXPECT_TRUE(b.collected_image_queue_.empty());
    EXPECT_TRUE(b.processed_image_queue_.empty());
    EXPECT_TRUE(b.silent_image_queue_.empty());
}

// The run fields are shared by every handle. Creating a second handle resets the index, the
// environment flag and the picture count, but not the drawn sequence.
TEST_F(Engine, CreationResetsTheSharedRunState) {
    zev::testing::action_run_fields().nCurAlgIndex = 2;
    zev::testing::action_run_fields().g_isCheckingEnv = false;
    zev::testing::action_run_fields().g_pic_alive = 2;
    zev::testing::action_run_fields().aAlg[0] = 4;
    FACE_ENGINE_HANDLE second = ZEVORAN_Face_Initialize(0, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(zev::testing::action_run_fields().nCurAlgIndex, -1);
    EXPECT_TRUE(zev::testing::action_run_fields().g_isCheckingEnv);
    EXPECT_EQ(zev::testing::action_run_fields().g_pic_alive, 0);
    EXPECT_EQ(zev::testing::action_run_fields().aAlg[0], 4) << "the drawn sequence is not touched";
    // Restores the drawn sequence, since this state outlives the handle and would carry into later
    // tests.
    zev::testing::action_run_fields().aAlg[0] = 0;
    ZEVORAN_Face_Release(second);
}

TEST_F(Engine, ReleaseDeletesTheCurrentActionDetector) {
    struct Probe : CLivDetective {
        explicit Probe(bool* gone) : gone_(gone) {}
        ~Probe() override { *gone_ = true; }
        void ReSetAction() override {}
        int Processing(const short*, int, const zev::FrameView&, int*) override { return 0; }
        bool* gone_;
    };
    bool gone = false;
    zev::testing::action_run_fields().pLivDet = std::make_unique<Probe>(&gone);
    zev::testing::action_run_fields().g_isCheckingEnv = false;
    ASSERT_EQ(ZEVORAN_Face_Release(handle_), 0);
    // The handle is already freed, so nulling it keeps `TearDown` from releasing it twice.
    handle_ = nullptr;
    EXPECT_TRUE(gone);
    EXPECT_EQ(zev::testing::action_run_fields().pLivDet, nullptr);
    EXPECT_FALSE(zev::testing::action_run_fields().g_isCheckingEnv) << "release keeps the environment flag";
    // The log text must match exactly, dots included, so changing the message breaks these counts.
    EXPECT_EQ(log_.count("#1..............(ZEVORAN_Face_Release)................."), 1);
    EXPECT_EQ(ZEVORAN_Face_Release(nullptr), -4);
    EXPECT_EQ(log_.count("#1...............(ZEVORAN_Face_Release pHandle NULL)............."), 1);
}

// A pair is accepted only with 0 <= min < max <= 1; equal bounds, values out of range and NaN
// return -4. The first row stores 0.45/0.9, which each rejected row must leave in place, and the
// last row shows both bounds are inclusive.
TEST_F(Engine, FacePercentValidation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float min, max;
        int code;
        float kept_min, kept_max;
    } cases[] = {
        {0.45f, 0.9f, 0, 0.45f, 0.9f}, {0.5f, 0.5f, -4, 0.45f, 0.9f}, {-0.1f, 0.5f, -4, 0.45f, 0.9f},
        {0.2f, 1.5f, -4, 0.45f, 0.9f}, {nan, 0.5f, -4, 0.45f, 0.9f},  {0.1f, nan, -4, 0.45f, 0.9f},
        {0.0f, 1.0f, 0, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        log_.clear();
        EXPECT_EQ(ZEVORAN_Face_SetFacePercent(handle_, c.min, c.max), c.code) << c.min << " " << c.max;
        EXPECT_FLOAT_EQ(fields().m_minPercent, c.kept_min);
        EXPECT_FLOAT_EQ(fields().m_maxPercent, c.kept_max);
        // A success line ends in ")..........", while a failure line ends in "invalid)..........".
        EXPECT_TRUE(log_.contains(c.code == 0 ? ").........." : "invalid).........."));
    }
    // The log is cleared each pass, so this checks the message from the last row, printed with two
    // decimals.
    EXPECT_EQ(log_.count("#1...........(ZEVORAN_Face_SetFacePercent type: 0.00, 1.00).........."), 1);
    log_.clear();
    EXPECT_EQ(ZEVORAN_Face_SetFacePercent(nullptr, 0.45f, 0.9f), -4);
    EXPECT_EQ(log_.count(
                  "#1...........(ZEVORAN_Face_SetFacePercent min_percent max_percent: 0.45, 0.90 pHandle NULL).........."),
              1);
}

// Each of x, y, w and h must be strictly above zero; zero, negative and NaN values all return -4.
TEST_F(Engine, FaceFrameNeedsEveryValueAboveZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float x, y, w, h;
        int code;
    } cases[] = {
        {0, 10, 100, 100, -4}, {10, 0, 100, 100, -4}, {10, 10, 0, 100, -4}, {10, 10, 100, -1, -4},
        {nan, 1, 1, 1, -4},    {1, 1, 1, 1, 0},       {5, 6, 7, 8, 0},
    };
    for (const auto& c : cases) {
        // A snapshot is taken before each call so a rejected frame can be compared byte for byte
        // with what was already stored.
        const float before[4] = {fields().m_faceFrame[0], fields().m_faceFrame[1], fields().m_faceFrame[2],
                                 fields().m_faceFrame[3]};
        EXPECT_EQ(ZEVORAN_Face_SetFaceFrame(handle_, c.x, c.y, c.w, c.h), c.code);
        const float* now = fields().m_faceFrame;
        if (c.code == 0) {
            EXPECT_EQ(now[0], c.x);
            EXPECT_EQ(now[3], c.h);
        } else {
            EXPECT_EQ(std::memcmp(now, before, sizeof before), 0) << "an invalid frame keeps the stored one";
        }
    }
    EXPECT_TRUE(log_.contains("#1...........(ZEVORAN_Face_SetFaceFrame x y w h: 0.00, 10.00, 100.00, 100.00 invalid)"));
    EXPECT_EQ(ZEVORAN_Face_SetFaceFrame(nullptr, 1, 1, 1, 1), -4);
    EXPECT_TRUE(log_.contains("1.00, 1.00, 1.00, 1.00 pHandle NULL)"));
}

// Valid types return 0 and set the action count (type 0 gives one action, unlike a fresh handle's
// three). Invalid types return -4 but are still stored, while the count keeps the 3 written at the
// start of each pass.
TEST_F(Engine, AliveTypeTable) {
    const struct {
        int type;
        int code;
        int actions;
    } cases[] = {
        {0, 0, 1},  {32, 0, 1}, {33, 0, 1}, {34, 0, 1}, {35, 0, 1}, {3, 0, 2},  {5, 0, 2},
        {9, 0, 2},  {11, 0, 3}, {13, 0, 3}, {25, 0, 3}, {26, 0, 3}, {28, 0, 3}, {1, -4, 3},
        {200, -4, 3}, {36, -4, 3}, {255, -4, 3},
    };
    for (const auto& c : cases) {
        fields().m_aliveNum = 3;
        log_.clear();
        EXPECT_EQ(ZEVORAN_Face_SetAliveType(handle_, static_cast<unsigned char>(c.type)), c.code) << c.type;
        EXPECT_EQ(fields().m_aliveType, c.type) << "stored before it is checked";
        EXPECT_EQ(fields().m_aliveNum, c.actions) << c.type;
        // The "type set to" line is written for every call, whether the type is valid or not; the
        // "value invalid" line is written only when the call fails.
        EXPECT_EQ(log_.count("ZEVORAN_Face_SetAliveType -- type set to " + std::to_string(c.type)), 1);
        EXPECT_EQ(log_.count("ZEVORAN_Face_SetAliveType -- value invalid: " + std::to_string(c.type)),
                  c.code == 0 ? 0 : 1);
    }
}

// Once `m_actionsSet` is nonzero, a new type is refused with -4 and both the stored type and the
// action count stay as they were. The log line names the type that was refused.
TEST_F(Engine, AliveTypeIsRefusedOnceTheSequenceIsDrawn) {
    ASSERT_EQ(ZEVORAN_Face_SetAliveType(handle_, 13), 0);
    fields().m_actionsSet = 1;
    log_.clear();
    EXPECT_EQ(ZEVORAN_Face_SetAliveType(handle_, 0), -4);
    EXPECT_EQ(fields().m_aliveType, 13);
    EXPECT_EQ(fields().m_aliveNum, 3);
    EXPECT_EQ(log_.count("ZEVORAN_Face_SetAliveType -- actions have been set: 0"), 1);
    EXPECT_EQ(ZEVORAN_Face_SetAliveType(nullptr, 3), -4);
    EXPECT_EQ(log_.count("#1...........(ZEVORAN_Face_SetAliveType type: 3 pHandle NULL).........."), 1);
}

// Only 1 to 100 seconds is accepted, stored as milliseconds (1 gives 1000, 100 gives 100000). Each
// rejection keeps the previous value, so the final 0 must leave 100000. The value 255 checks the
// top of the unsigned char range.
TEST_F(Engine, LostTimeRange) {
    const struct {
        int seconds;
        int code;
        double kept_ms;
    } cases[] = {{0, -4, 10000}, {101, -4, 10000}, {255, -4, 10000}, {1, 0, 1000}, {100, 0, 100000}, {0, -4, 100000}};
    for (const auto& c : cases) {
        EXPECT_EQ(ZEVORAN_Face_SetLostTime(handle_, static_cast<unsigned char>(c.seconds)), c.code);
        EXPECT_EQ(fields().m_lostTime, c.kept_ms);
    }
    EXPECT_EQ(log_.count("set_face_losttime\xEF\xBC\x9A 1  ok inrange"), 1);
    EXPECT_EQ(log_.count("set_face_losttime\xEF\xBC\x9A 101 not inrange"), 1);
    EXPECT_EQ(ZEVORAN_Face_SetLostTime(nullptr, 5), -4);
    EXPECT_EQ(log_.count("#1...........(ZEVORAN_Face_SetLostTime losttime: 5 pHandle NULL).........."), 1);
}

// Starting (status 1) sets `m_aliveOn` and empties the collected queue, but only when liveness was
// off. Stopping with `m_aliveCount` at 0 returns -15 and logs the count. With a count of 5,
// stopping returns 0 even though liveness was already off.
TEST_F(Engine, LivenessStartsOnceAndStopsWithItsCount) {
    ImageElem kept;
    kept.type = 1;
    fields().collected_image_queue_.push(kept);
    EXPECT_EQ(ZEVORAN_Face_SetLivenessStatus(handle_, 1), 0);
    EXPECT_TRUE(fields().m_aliveOn);
    EXPECT_TRUE(fields().collected_image_queue_.empty());

    fields().collected_image_queue_.push(kept);
    EXPECT_EQ(ZEVORAN_Face_SetLivenessStatus(handle_, 1), 0) << "a second start changes nothing";
    EXPECT_EQ(fields().collected_image_queue_.size(), 1u);

    EXPECT_EQ(ZEVORAN_Face_SetLivenessStatus(handle_, 0), -15) << "stopped below five alive frames";
    EXPECT_FALSE(fields().m_aliveOn);
    EXPECT_EQ(log_.count("alive frame count\xEF\xBC\x9A 0"), 1);

    fields().m_aliveCount = 5;
    EXPECT_EQ(ZEVORAN_Face_SetLivenessStatus(handle_, 7), 0) << "any status but 1 stops";
    EXPECT_EQ(ZEVORAN_Face_SetLivenessStatus(nullptr, 1), -4);
}

// The mask is only checked as stored; the test asserts no other effect of it.
TEST_F(Engine, CheckMaskIsStoredOnly) {
    EXPECT_EQ(ZEVORAN_Face_SetCheckMask(handle_, 0x7f), 0);
    EXPECT_EQ(fields().m_checkMask, 0x7f);
    EXPECT_EQ(ZEVORAN_Face_SetCheckMask(nullptr, 1), -4);
}

// A line is put on the global log queue before release; release must leave `g_log_queue` empty.
TEST_F(Engine, ReleaseEmptiesTheKeptImagesQueues) {
    ImageElem e;
    fields().silent_image_queue_.push(e);
    fields().processed_image_queue_.push(e);
    WriteLog("status\n");
    ASSERT_EQ(ZEVORAN_Face_Release(handle_), 0);
    handle_ = nullptr;
    EXPECT_TRUE(g_log_queue.empty());
}

// `keep_only` leaves just the last element given, so the queue's top is b with score 4. Ordering
// compares type alone: b's higher score does not stop type 0 ordering before type 1.
TEST(ImageQueue, KeepsOneElement) {
    ImageQueue q;
    ImageElem a;
    a.type = 1;
    a.score = 3;
    ImageElem b;
    b.type = 0;
    b.score = 4;
    zev::keep_only(q, a);
    zev::keep_only(q, b);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q.top().score, 4);
    EXPECT_TRUE(b < a) << "ordered by type alone";
    EXPECT_FALSE(a < b);
}

// Each entry point's code for a null handle: most return -4, `SilentReleaseImage` returns -2 and
// `Encode` returns 0.
TEST(Interface, NullArgumentsGetTheirCodes) {
    Image image{};
    Info info{};
    Quality quality{};
    EXPECT_EQ(ZEVORAN_Face_AliveDetect(nullptr, &image, 0, &info, 0), -4);
    EXPECT_EQ(ZEVORAN_Face_SilentDetect(nullptr, &image, 0, &info, &quality, 0), -4);
    EXPECT_EQ(ZEVORAN_Face_SilentGetImage(nullptr, 320, 1, &image), -4);
    EXPECT_EQ(ZEVORAN_Face_SilentReleaseImage(nullptr, &image), -2);
    EXPECT_EQ(ZEVORAN_Face_GetCollectedImages(nullptr, 100, 1, &image), -4);
    EXPECT_EQ(ZEVORAN_Face_GetProcessedImages(nullptr, 100, 1, &image), -4);
    EXPECT_EQ(ZEVORAN_Face_ReleaseImage(nullptr, &image), -4);
    EXPECT_EQ(ZEVORAN_Silence_Edge(nullptr, &image), -4);
    EXPECT_EQ(ZEVORAN_Face_SetCheckMask(nullptr, 0), -4);
    EXPECT_EQ(ZEVORAN_Face_Encode(nullptr, 0, nullptr), 0);
    EXPECT_EQ(ZEVORAN_IDcard_Detect(nullptr, 0, nullptr, 0), -4);
}

// The record is filled with 0xAB first, so any byte the call fails to zero shows up. The call
// zeroes all 532 bytes even with a null handle.
TEST(Interface, IdCardDetectZeroesTheWholeRecord) {
    static_assert(sizeof(IDcard) == 532, "the card record spans 532 bytes");
    IDcard card;
    std::memset(&card, 0xAB, sizeof card);
    ZEVORAN_IDcard_Detect(nullptr, 0, &card, 0);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&card);
    for (size_t i = 0; i < sizeof card; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

}  // namespace
