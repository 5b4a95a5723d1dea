// The worker's own contract, without a host: its quality verdict on typed records and on the
// dictionary agree, it reaches its manager only through the listener it was given, and a time-out
// pauses it only where the gate decides so.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/media_clock.h"
#include "SilentAuth/ZEVSilentAuthTool.h"
#include "ZEVManager.h"
#include "event_table.h"

namespace {

// Worked numbers for a frame of 480 x 640, area 307200. A 200 x 250 face is 50000 / 307200 ≈
// 0.163, too small. 320 x 384 is 122880, exactly 0.4, rejected. Top margin 128 / 640 = 0.2 passes,
// and 127 gives 0.198. At x 175 the right margin is 5 / 480 ≈ 0.0104.
struct VerdictCase {
    const char* name;
    int face_x, face_y, face_w, face_h;
    float brightness;
    int blur;
    int64_t expected;
};

// Faces in a 480 x 640 frame.
const VerdictCase kVerdictCases[] = {
    {"margins pass, area 0.163 too small", 100, 240, 200, 250, 150.0f, 2, zev::sdk::kEventFaceTooSmall},
    {"top margin exactly 0.2 passes", 90, 128, 300, 300, 150.0f, 1, zev::sdk::kEventFaceAccepted},
    {"top margin below 0.2", 90, 127, 300, 300, 150.0f, 1, zev::sdk::kEventFaceAtEdge},
    {"right margin below 0.02", 175, 200, 300, 300, 150.0f, 1, zev::sdk::kEventFaceAtEdge},
    {"area exactly 0.4 in single precision is too large", 80, 140, 320, 384, 150.0f, 1, zev::sdk::kEventFaceTooLarge},
    {"brightness 100 passes", 90, 200, 300, 300, 100.0f, 1, zev::sdk::kEventFaceAccepted},
    {"brightness below 100", 90, 200, 300, 300, 99.5f, 1, zev::sdk::kEventTooDark},
    {"brightness 210 passes", 90, 200, 300, 300, 210.0f, 1, zev::sdk::kEventFaceAccepted},
    {"brightness above 210", 90, 200, 300, 300, 210.5f, 1, zev::sdk::kEventTooBright},
    {"blur 0", 90, 200, 300, 300, 150.0f, 0, zev::sdk::kEventNotSteady},
    {"not rated (-1)", 90, 200, 300, 300, 150.0f, -1, zev::sdk::kEventNotSteady},
};

// Only width and height are set, and the braces zero every other field; these cases need only the
// frame size.
ZEVImageData frame_480x640() {
    ZEVImageData frame{};
    frame.width = 480;
    frame.height = 640;
    return frame;
}

// Each case goes through both checkFaceQuality overloads with the same numbers, and both must
// return the same expected code.
TEST(WorkerVerdict, TypedRecordAndDictionaryGiveTheSameCode) {
    const ZEVImageData frame = frame_480x640();
    for (const VerdictCase& c : kVerdictCases) {
        SCOPED_TRACE(c.name);
        Quality quality{};
        quality.face_x = c.face_x;
        quality.face_y = c.face_y;
        quality.face_w = c.face_w;
        quality.face_h = c.face_h;
        quality.brightness = c.brightness;
        quality.blur = c.blur;
        const nlohmann::json dictionary = {{"face_x", c.face_x},         {"face_y", c.face_y},
                                           {"face_w", c.face_w},         {"face_h", c.face_h},
                                           {"brightness", c.brightness}, {"blur", c.blur}};
        EXPECT_EQ(ZEVSilentAuthTool::checkFaceQuality(quality, frame), c.expected);
        EXPECT_EQ(ZEVSilentAuthTool::checkFaceQuality(dictionary, frame), c.expected);
    }
}

// With no "blur" key, the result is the same kEventNotSteady that blur values 0 and -1 give.
TEST(WorkerVerdict, AMissingBlurReadsAsNotRated) {
    const nlohmann::json dictionary = {{"face_x", 90}, {"face_y", 200}, {"face_w", 300}, {"face_h", 300},
                                       {"brightness", 150.0}};
    EXPECT_EQ(ZEVSilentAuthTool::checkFaceQuality(dictionary, frame_480x640()), zev::sdk::kEventNotSteady);
}

// waitForImage returns nullptr at once. wakeups and reports count the calls the worker makes to
// its listener.
class CountingListener : public zev::sdk::WorkerListener {
public:
    std::unique_ptr<ZEVImage> waitForImage(const std::atomic<bool>&) override { return nullptr; }
    void wakeWaitingWorkers() override { ++wakeups; }
    void report(int64_t code) override { reports.push_back(code); }
    int wakeups = 0;
    std::vector<int64_t> reports;
};

// pause clears busy and wakes the listener once, and destroy wakes it again. No report is made
// because no frame was judged.
TEST(WorkerListenerContract, PauseAndDestroyWakeTheListenersWaitingLoops) {
    auto listener = std::make_shared<CountingListener>();
    auto worker = ZEVSilentAuthTool::create(listener);
    worker->setIsBusy(true);
    worker->pause();
    EXPECT_FALSE(worker->isBusy());
    EXPECT_EQ(listener->wakeups, 1);
    worker->destroy();
    EXPECT_EQ(listener->wakeups, 2);
    EXPECT_TRUE(listener->reports.empty()) << "nothing was judged";
}

TEST(WorkerListenerContract, AWorkerWithoutAListenerStartsNoLoop) {
    auto worker = ZEVSilentAuthTool::create();
    // loopsStarted is a static counter, so the check compares it before and after detect rather
    // than against zero.
    const int64_t started = ZEVSilentAuthTool::loopsStarted();
    worker->detect();
    EXPECT_FALSE(worker->loopRunning());
    EXPECT_FALSE(worker->isBusy());
    EXPECT_EQ(ZEVSilentAuthTool::loopsStarted(), started);
}

class ManagerTimeout : public ::testing::Test {
protected:
    // ZEVManager::manager() returns the same object in every test, so its state is reset both
    // before and after each test.
    void SetUp() override { ZEVManager::manager().resetForTesting(); }
    void TearDown() override { ZEVManager::manager().resetForTesting(); }
};

// The clock and the detect start are both at 1000 s. Firing kEventTimeout leaves the worker busy.
// Only a frame passed to setImageWidth runs the time check: at 1020 s exactly, 20.0 s have passed
// and the worker stays busy; at 1020.5 s it is paused.
TEST_F(ManagerTimeout, FiringTheEventPausesNothingTheGatePausesTheWorker) {
    auto clock = std::make_shared<zev::platform::ManualMediaClock>(1000.0);
    const zev::platform::ScopedMediaClock scoped(clock);
    ZEVManager& manager = ZEVManager::manager();
    manager.setStartDetectTime(clock->seconds());
    std::shared_ptr<ZEVSilentAuthTool> worker = manager.authTool();  // made, no loop started
    worker->setIsBusy(true);

    ZEVManager::fireEventWithErrorCode(zev::sdk::kEventTimeout, std::nullopt);
    EXPECT_TRUE(worker->isBusy()) << "raising 1001 is only an event";

    // A 1 x 1 frame with a 4-byte row is enough to run the time check.
    const unsigned char pixels[4] = {0, 0, 0, 0};
    clock->advance(20.0);
    ZEVManager::setImageWidth(1, 1, 4, pixels);
    EXPECT_TRUE(worker->isBusy()) << "exactly 20.0 s is not a time-out";
    clock->advance(0.5);
    ZEVManager::setImageWidth(1, 1, 4, pixels);
    EXPECT_FALSE(worker->isBusy()) << "the gate's time-out pauses the worker";
}

}  // namespace
