// The liveness manager's frame gate, driven through the host's video thread: time-out, upright
// check, skipped frames, the one-slot queue, frames the engine could not read, and retries.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <thread>

#include "host_fixture.h"

namespace zev::hosttest {
namespace {

using namespace std::chrono_literals;

// Lists the tag of each detect call in order, so a test can compare which frames reached the
// engine.
std::vector<int> tags(const std::vector<DetectCall>& calls) {
    std::vector<int> out;
    for (const DetectCall& c : calls) out.push_back(c.tag);
    return out;
}

class FrameGate : public HostTest {};

// Started without an upright reading, every frame gets 2008. A tilt of -0.84 is still not upright
// and -0.85 is, so no 2008 follows until a NaN reading. Five events in all, each a 2008; the first
// one's vendor, extension, key and JSON value are checked as the host received them.
TEST_F(FrameGate, NotUprightUntilTheFirstReadingSaysSo) {
    host_.start();
    host_.sendFrames(frame(), 3);
    EXPECT_EQ(events().codes(), std::vector<int64_t>({2008, 2008, 2008}));
    tilt(-0.84);  // not quite upright
    host_.sendFrame(frame());
    EXPECT_EQ(events().count(2008), 4u);
    tilt(-0.85);  // upright from here on
    host_.sendFrames(frame(), 5);
    tilt(std::nan(""));
    host_.sendFrame(frame());
    EXPECT_EQ(events().count(2008), 5u) << "a reading that is not a number is not upright";
    EXPECT_EQ(events().size(), 5u);
    const HostEvent first = events().all().front();
    EXPECT_EQ(first.vendor, "zevoran");
    EXPECT_EQ(first.extension, "alive");
    EXPECT_EQ(first.key, "result");
    EXPECT_EQ(first.value, "{\"errorCode\":2008,\"message\":\"请保持手机竖直\"}");
}

// The error arrives through the main queue, and wait_main_queue lets the log line be written
// before it is counted. The attitude from startUpright stays, so the next frame gets no 2008.
TEST_F(FrameGate, AnAccelerometerErrorIsLoggedAndKeepsTheLastAttitude) {
    startUpright();
    ASSERT_EQ(hooks().push_accelerometer_error("sensor gone"), 1);
    hooks().wait_main_queue();
    EXPECT_EQ(output().countLines("motion manger error :sensor gone"), 1u);
    host_.sendFrame(frame());
    EXPECT_EQ(events().count(2008), 0u) << "still upright";
}

// At kStartTime + 20.0 there is no 1001. At 20.001 every frame gets 1001 even while tilted, and no
// 2008 is sent once timed out.
TEST_F(FrameGate, TwentySecondsStillPassAndAnyMoreTimeOut) {
    startUpright();
    setClock(kStartTime + 20.0);
    host_.sendFrame(frame());
    EXPECT_EQ(events().count(1001), 0u) << "exactly 20.0 s passes";
    setClock(kStartTime + 20.001);
    tilt(0.0);  // a tilted phone does not hide the time-out
    host_.sendFrames(frame(), 3);
    EXPECT_EQ(events().count(1001), 3u) << "every frame after the time-out";
    EXPECT_EQ(events().count(2008), 0u);
    // The time-out paused the worker: its loop ends and finds no kept frame. That event comes from
    // the worker's thread, so it may reach the host before or after the first 1001.
    EXPECT_TRUE(events().waitForCode(1003));
    // The 1001 is found by its content rather than its position, because 1003 may arrive first.
    const std::vector<HostEvent> all = events().all();
    const auto timeout = std::find_if(all.begin(), all.end(), [](const HostEvent& e) {
        return e.value.find("\"errorCode\":1001,") != std::string::npos;
    });
    ASSERT_NE(timeout, all.end());
    EXPECT_EQ(timeout->value, "{\"errorCode\":1001,\"message\":\"检测超时\"}");
    EXPECT_EQ(hooks().loops_running(), 0);
}

// Without a start the gate measures from time 0. At 15 s the frame is only not upright (2008); at
// 20.5 s, past 20, the frame gets 1001 alone. Neither frame starts a worker or opens the engine.
TEST_F(FrameGate, BeforeAnyStartTheClockCountsFromZero) {
    const long loops = hooks().loops_started();
    setClock(15.0);
    host_.sendFrame(frame());
    EXPECT_EQ(events().codes(), std::vector<int64_t>({2008}));
    setClock(20.5);
    host_.sendFrame(frame());
    EXPECT_EQ(events().codes(), std::vector<int64_t>({2008, 1001}));
    EXPECT_EQ(hooks().loops_started(), loops) << "a time-out without a worker makes none";
    EXPECT_EQ(engine().opens(), 0);
}

// After start the first ten frames are skipped; only frame 11 reaches the engine.
TEST_F(FrameGate, TheFirstTenFramesAreSkippedTheEleventhIsJudged) {
    startUpright();
    for (int tag = 1; tag <= 10; ++tag) host_.sendFrame(frame(tag));
    host_.sendFrame(frame(11));
    ASSERT_TRUE(engine().waitForDetections(1));
    EXPECT_EQ(tags(engine().detections()), std::vector<int>({11}));
}

// With the engine gate closed, the worker blocks while judging frame 20. Frame 21 then fills the
// one queue slot, and 22 to 29 are dropped. Opening the gate lets 20 and then 21 finish.
TEST_F(FrameGate, OneFrameWaitsAtATimeAndTheRestAreDropped) {
    engine().closeGate();
    startReady();
    host_.sendFrame(frame(20));
    ASSERT_TRUE(engine().waitUntilGateHeld()) << "the worker judges frame 20";
    host_.sendFrame(frame(21));  // waits in the queue
    for (int tag = 22; tag < 30; ++tag) host_.sendFrame(frame(tag));  // dropped: one frame waits
    EXPECT_EQ(hooks().queued_frames(), 1);
    engine().openGate();
    ASSERT_TRUE(engine().waitForDetections(2));
    std::this_thread::sleep_for(100ms);  // time for a wrong third detection to show
    EXPECT_EQ(tags(engine().detections()), std::vector<int>({20, 21}));
    EXPECT_EQ(hooks().queued_frames(), 0);
}

// One malformed frame: its declared width, height and byte size, and the bytes actually allocated.
struct BadFrame {
    const char* what;
    int width;
    int height;
    int size;
    int buffer;  // bytes actually there (-1: no pixels)
};

class BadFrames : public HostTest, public ::testing::WithParamInterface<BadFrame> {};

// The bad frame is still answered with result 0 but never queued. Frame 5, sent next, must be the
// engine's first detection, which shows the bad frame never reached it.
TEST_P(BadFrames, AreDroppedBeforeTheEngineSeesThem) {
    const BadFrame& bad = GetParam();
    startReady();
    HostFrame f;
    if (bad.buffer >= 0) f.pixels = std::make_shared<std::vector<uint8_t>>(static_cast<std::size_t>(bad.buffer), 99);
    f.width = bad.width;
    f.height = bad.height;
    f.size = bad.size;
    const AdaptResult answer = host_.sendFrame(f);
    EXPECT_EQ(answer.result, 0) << "the frame still goes back to the host";
    EXPECT_EQ(hooks().queued_frames(), 0);
    host_.sendFrame(frame(5));
    ASSERT_TRUE(engine().waitForDetections(1));
    EXPECT_EQ(tags(engine().detections()), std::vector<int>({5})) << bad.what;
}

// A whole frame is 48 × 64 × 4 = 12288 bytes. 65536 × 65536 = 2^32 does not fit in int, and 46341
// × 46341 = 2147488281 already exceeds INT_MAX (2147483647) before the 4 bytes per pixel.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BadFrames,
    ::testing::Values(BadFrame{"one byte short", 48, 64, 48 * 64 * 4 - 1, 48 * 64 * 4 - 1},
                      BadFrame{"zero size", 48, 64, 0, 16}, BadFrame{"negative size", 48, 64, -4, 16},
                      BadFrame{"zero width", 0, 64, 1024, 1024}, BadFrame{"negative height", 48, -64, 1024, 1024},
                      BadFrame{"no pixels", 48, 64, 48 * 64 * 4, -1},
                      BadFrame{"sides whose product overflows", 65536, 65536, 4096, 4096},
                      BadFrame{"bytes beyond 32 bits", 46341, 46341, INT_MAX, 4096},
                      BadFrame{"INT_MAX sides", INT_MAX, INT_MAX, INT_MAX, 4096},
                      BadFrame{"INT_MAX width", INT_MAX, 1, INT_MAX, 4096}),
    [](const ::testing::TestParamInfo<BadFrame>& info) {
        // gtest parameter names allow only letters, digits and underscores, so every other
        // character of what becomes '_': "one byte short" becomes "one_byte_short".
        std::string name = info.param.what;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// The frame declares and holds 100 bytes beyond 48 × 64 × 4, and the engine receives all 12388.
TEST_F(FrameGate, ALargerByteSizeIsCopiedWhole) {
    startReady();
    HostFrame f = HostFrame::filled(48, 64, 6, 0, 0);
    f.pixels->resize(f.pixels->size() + 100, 1);
    f.size += 100;
    host_.sendFrame(f);
    ASSERT_TRUE(engine().waitForDetections(1));
    EXPECT_EQ(engine().detections()[0].size, 48 * 64 * 4 + 100);
}

// Frame 30 is judged at 19 s. The retry restarts both the clock and the skip count, so 19 s later
// there is no 1001, frames 40–49 are skipped and frame 50 is judged. 1.5 s more makes 20.5 s since
// the retry, past 20, so one 1001 follows.
TEST_F(FrameGate, RetryRestartsTheClockAndTheSkipCount) {
    startReady();
    advanceClock(19.0);
    host_.sendFrame(frame(30));
    ASSERT_TRUE(engine().waitForDetections(1));
    ASSERT_EQ(host_.setProperty("set_property", "{\"retry\":true}"), 0);
    advanceClock(19.0);  // 38 s after start, 19 s after the retry
    for (int tag = 40; tag < 50; ++tag) host_.sendFrame(frame(tag));
    host_.sendFrame(frame(50));
    ASSERT_TRUE(engine().waitForDetections(2));
    EXPECT_EQ(tags(engine().detections()), std::vector<int>({30, 50}));
    EXPECT_EQ(events().count(1001), 0u);
    advanceClock(1.5);
    host_.sendFrame(frame());
    EXPECT_EQ(events().count(1001), 1u);
}

// Frame 61 waits in the queue while 60 is held, and the retry empties the queue. Once the gate
// opens and skipFrames covers the restarted skip count, frame 70 is the second detection, not 61.
TEST_F(FrameGate, AFrameQueuedBeforeARetryIsNotJudgedAfterIt) {
    engine().closeGate();
    startReady();
    host_.sendFrame(frame(60));
    ASSERT_TRUE(engine().waitUntilGateHeld());
    host_.sendFrame(frame(61));
    ASSERT_EQ(hooks().queued_frames(), 1);
    host_.setProperty("set_property", "{\"retry\":true}");
    EXPECT_EQ(hooks().queued_frames(), 0);
    engine().openGate();
    skipFrames();
    host_.sendFrame(frame(70));
    ASSERT_TRUE(engine().waitForDetections(2));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(tags(engine().detections()), std::vector<int>({60, 70}));
}

// A retry before any start, after a start whose engine failed to open (1002), and after stop (with
// 1 as its value) never starts a worker loop.
TEST_F(FrameGate, ARetryWithoutAnOpenEngineStartsNoLoop) {
    const long loops = hooks().loops_started();
    host_.setProperty("set_property", "{\"retry\":true}");  // before any start
    engine().setOpens(false);
    host_.start();  // 1002: no engine
    ASSERT_TRUE(events().waitForCode(1002));
    host_.setProperty("set_property", "{\"retry\":true}");
    host_.stop();
    host_.setProperty("set_property", "{\"retry\":1}");  // after stop
    EXPECT_EQ(hooks().loops_started(), loops);
    EXPECT_EQ(hooks().loops_running(), 0);
}

// Events sent while the control is unavailable are lost, not held back: once it is restored, only
// the next frame's 2008 is there.
TEST_F(FrameGate, EventsWithoutAControlAreDropped) {
    host_.start();
    TestHost::control().setAvailable(false);
    host_.sendFrames(frame(), 2);
    EXPECT_EQ(events().size(), 0u);
    TestHost::control().setAvailable(true);
    host_.sendFrame(frame());
    EXPECT_EQ(events().codes(), std::vector<int64_t>({2008}));
}

// stop ends the worker (1003). Starting again opens the engine a second time and starts one more
// loop, while the upright reading from before the stop still holds.
TEST_F(FrameGate, AfterStopAndStartTheLastAttitudeHoldsAndANewWorkerRuns) {
    startUpright();
    host_.stop();
    ASSERT_TRUE(events().waitForCode(1003));
    const long loops = hooks().loops_started();
    host_.start();
    EXPECT_EQ(engine().opens(), 2) << "a new worker opens the engine again";
    EXPECT_EQ(hooks().loops_started(), loops + 1);
    skipFrames();
    host_.sendFrame(frame(8));
    ASSERT_TRUE(engine().waitForDetections(1));
    EXPECT_EQ(events().count(2008), 0u) << "still upright from the reading before the stop";
}

}  // namespace
}  // namespace zev::hosttest
