// The detection worker and the engine wrapper, driven through the host with the scripted engine:
// the quality verdict, the engine's answers, the end of the loop and its kept frame, and loops
// under retries, restarts and stops.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "host_fixture.h"
#include "zevoran_sdk_settings.h"

namespace zev::hosttest {
namespace {

using namespace std::chrono_literals;

// Guidance is taken as 2000 through 2007, so waiting with this predicate skips other events such
// as 1003.
bool is_guidance(const HostEvent& e) { return e.code >= 2000 && e.code <= 2007; }

// One row of the verdict table: a label used in failure messages, the box and readings the engine
// returns with code 0, and the guidance code the SDK is expected to raise.
struct VerdictCase {
    const char* what;
    Quality quality;
    int64_t expected;
};

// A face that passes every rule in a 480 x 640 frame: margins top 0.23, left and right 0.19,
// bottom 0.27, area 0.31.
Quality good(float brightness = 150.0f, int blur = 2) { return quality_of(90, 150, 300, 320, brightness, blur); }

// Parameterised HostTest: the OfAnAcceptedFace body runs once for each VerdictCase below.
class Verdict : public HostTest, public ::testing::WithParamInterface<VerdictCase> {};

// The engine accepts the one frame with the case's box, and the first guidance event must carry
// the expected code.
TEST_P(Verdict, OfAnAcceptedFace) {
    engine().setAnswer({0, GetParam().quality});
    startReady();
    host_.sendFrame(frame());
    auto event = events().waitFor(is_guidance);
    ASSERT_TRUE(event) << GetParam().what;
    EXPECT_EQ(event->code, GetParam().expected) << GetParam().what;
}

// Most rows come in pairs that straddle one threshold in a 480 x 640 frame. y 128 gives a top
// margin of 128 / 640 = 0.2, and 127 falls below it. x 170 leaves 480 - 170 - 300 = 10 pixels on
// the right. A 240 x 320 box covers 76800 / 307200 = 0.25. The last two rows fail several rules at
// once and fix which rule's code comes first.
INSTANTIATE_TEST_SUITE_P(
    Table, Verdict,
    ::testing::Values(
        VerdictCase{"(100, 240, 200, 250): margins pass, area 0.163", quality_of(100, 240, 200, 250), 2003},
        VerdictCase{"all rules pass", good(), 2000},
        VerdictCase{"top exactly 0.2 passes", quality_of(90, 128, 300, 300), 2000},
        VerdictCase{"top below 0.2", quality_of(90, 127, 300, 300), 2002},
        VerdictCase{"left 10/480 passes", quality_of(10, 150, 300, 320), 2000},
        VerdictCase{"left 9/480", quality_of(9, 150, 300, 320), 2002},
        VerdictCase{"right 10/480 passes", quality_of(170, 150, 300, 320), 2000},
        VerdictCase{"right 9/480", quality_of(171, 150, 300, 320), 2002},
        VerdictCase{"bottom 52/640 passes", quality_of(90, 268, 300, 320), 2000},
        VerdictCase{"bottom 51/640", quality_of(90, 269, 300, 320), 2002},
        VerdictCase{"area exactly 0.25 passes", quality_of(120, 160, 240, 320), 2000},
        VerdictCase{"area just below 0.25", quality_of(120, 160, 240, 319), 2003},
        VerdictCase{"area exactly 0.4 (single precision lies above)", quality_of(80, 150, 320, 384), 2004},
        VerdictCase{"area just below 0.4", quality_of(80, 150, 320, 383), 2000},
        VerdictCase{"brightness 100 passes", good(100.0f), 2000},
        VerdictCase{"brightness 99.9", good(99.9f), 2005},
        VerdictCase{"brightness 210 passes", good(210.0f), 2000},
        VerdictCase{"brightness 210.1", good(210.1f), 2006},
        VerdictCase{"blur 1 passes", good(150.0f, 1), 2000},
        VerdictCase{"blur 0", good(150.0f, 0), 2007},
        VerdictCase{"blur -1 (face under 182 pixels)", good(150.0f, -1), 2007},
        VerdictCase{"an edge comes before darkness", quality_of(90, 100, 300, 320, 20.0f, 0), 2002},
        VerdictCase{"size comes before brightness", quality_of(100, 240, 200, 250, 250.0f, 0), 2003}));

TEST_F(HostTest, GuidanceEventsCarryTheirFixedMessages) {
    // All cases run in one attempt, and each frame's script is set just before the frame is sent.
    const std::pair<Quality, const char*> cases[] = {
        {quality_of(90, 10, 300, 320), "{\"errorCode\":2002,\"message\":\"请在检测框中露出人脸\"}"},
        {quality_of(100, 240, 200, 250), "{\"errorCode\":2003,\"message\":\"靠近点\"}"},
        {quality_of(40, 150, 400, 400), "{\"errorCode\":2004,\"message\":\"离远点\"}"},
        {good(50.0f), "{\"errorCode\":2005,\"message\":\"环境过暗\"}"},
        {good(250.0f), "{\"errorCode\":2006,\"message\":\"环境过亮\"}"},
        {good(150.0f, 0), "{\"errorCode\":2007,\"message\":\"请保持稳定\"}"},
        {good(), "{\"errorCode\":2000,\"message\":\"正在处理\"}"},
    };
    // Index of the first event not yet checked, so each waitFor only looks at events raised after
    // the newest frame.
    std::size_t seen = 0;
    startReady();
    for (const auto& [quality, value] : cases) {
        engine().setAnswer({0, quality});
        host_.sendFrame(frame());
        auto event = events().waitFor(is_guidance, 10000ms, seen);
        ASSERT_TRUE(event) << value;
        EXPECT_EQ(event->value, value);
        // Moves the start past every event so far, guidance or not.
        seen = events().size();
    }
}

TEST_F(HostTest, NoFaceRaises2001AndOtherRefusalsRaiseNothing) {
    // For each refusal code, frame 1 gets the refusal and frame 2 gets -11, which the header calls
    // no face. Only 2001 may appear, so the refusal itself must raise nothing.
    for (int refusal : {-4, -13, -16, -17}) {
        engine().setAnswerFunction([refusal](const DetectCall& c) {
            return c.tag == 1 ? EngineAnswer{refusal, good()} : EngineAnswer{-11, {}};
        });
        events().clear();
        startReady();
        host_.sendFrame(frame(1));
        // Frame 1 must be judged before frame 2 is sent, so the two answers are given in that
        // order.
        ASSERT_TRUE(engine().waitForDetections(1));
        host_.sendFrame(frame(2));
        ASSERT_TRUE(events().waitForCode(2001)) << refusal;
        EXPECT_EQ(events().codes(), std::vector<int64_t>({2001})) << "nothing for " << refusal;
        EXPECT_EQ(events().all()[0].message, "请在检测框中露出人脸");
        // Each round stops, waits for the attempt's end event, and resets hooks and engine so the
        // next refusal starts from the defaults.
        host_.stop();
        ASSERT_TRUE(events().waitForCode(1003));
        hooks().reset();
        engine().reset();
    }
}

TEST_F(HostTest, EveryJudgedFrameWritesTheEnginesResultToTheConsole) {
    // Frame 1 answers -13 and frame 2 answers -11; each result must be written exactly once to the
    // console.
    engine().setAnswerFunction([](const DetectCall& c) { return EngineAnswer{c.tag == 1 ? -13 : -11, {}}; });
    startReady();
    host_.sendFrame(frame(1));
    ASSERT_TRUE(engine().waitForDetections(1));
    host_.sendFrame(frame(2));
    ASSERT_TRUE(events().waitForCode(2001));
    EXPECT_EQ(output().countLines("引擎库检测结果为:-13"), 1u);
    EXPECT_EQ(output().countLines("引擎库检测结果为:-11"), 1u);
}

TEST_F(HostTest, TheAppsLogSettingTurnsTheResultLineOff) {
    using SetLog = int (*)(int, int);
    const auto set_log = reinterpret_cast<SetLog>(dlsym(TestHost::library(), "ZEVORAN_SDK_SetLog"));
    ASSERT_NE(set_log, nullptr);
    // Turns results logging back on when the test leaves, even after a failed ASSERT returns
    // early.
    struct Restore {
        SetLog set;
        ~Restore() { set(ZEVORAN_SDK_LOG_RESULTS, 0); }
    } restore{set_log};
    ASSERT_EQ(set_log(ZEVORAN_SDK_LOG_OFF, 0), ZEVORAN_SDK_OK);
    engine().setAnswer({-11, {}});
    startReady();
    host_.sendFrame(frame(1));
    ASSERT_TRUE(events().waitForCode(2001));
    // Logging is turned back on only after the first frame's event. That frame's result line must
    // therefore be absent, and the second frame's line present once.
    ASSERT_EQ(set_log(ZEVORAN_SDK_LOG_RESULTS, 0), ZEVORAN_SDK_OK);
    EXPECT_EQ(output().countLines("引擎库检测结果为:"), 0u);
    host_.sendFrame(frame(2));
    ASSERT_TRUE(engine().waitForDetections(2));
    ASSERT_TRUE(events().waitForCount(2001, 2));
    EXPECT_EQ(output().countLines("引擎库检测结果为:-11"), 1u) << "back on";
}

// The engine's box of each tagged frame: far (2003), then a sudden move closer that the tracker's
// box has only partly followed (it passes every rule), then the box still growing a little, then
// held.
struct BoxStep {
    // Matched against DetectCall::tag to pick this step's box.
    int tag;
    Quality quality;
};

TEST_F(HostTest, AFaceIsAcceptedOnlyOnceItsBoxHasSettledAfterAJump) {
    // Step 1 is 150 x 160, covering 24000 / 307200 ≈ 0.078 of the frame. Step 2 doubles the width
    // at once. Step 3 grows it by 20 / 300 ≈ 7 %.
    const BoxStep steps[] = {
        {1, quality_of(165, 250, 150, 160, 150.0f, 2)},  // far: area 0.08
        {2, quality_of(90, 150, 300, 320, 150.0f, 2)},   // twice as wide at once: not settled
        {3, quality_of(85, 145, 320, 340, 150.0f, 2)},   // 7 % wider: settled, and it passes
    };
    engine().setAnswerFunction([&steps](const DetectCall& c) {
        for (const BoxStep& step : steps) {
            if (step.tag == c.tag) return EngineAnswer{0, step.quality};
        }
        return EngineAnswer{-11, {}};
    });
    startReady();
    for (const BoxStep& step : steps) {
        host_.sendFrame(frame(step.tag));
        // Tags 1, 2 and 3 equal the running number of detections, so each frame is judged before
        // the next one is sent.
        ASSERT_TRUE(engine().waitForDetections(static_cast<std::size_t>(step.tag)));
    }
    ASSERT_TRUE(events().waitForCode(2000));
    // Step 2 passes every rule yet must raise nothing, so the only events are 2003 for step 1 and
    // 2000 for step 3.
    EXPECT_EQ(events().codes(), std::vector<int64_t>({2003, 2000})) << "nothing for the box on its way";
}

TEST_F(HostTest, ARetryForgetsTheBoxOfTheAttemptBefore) {
    // Frame 1 is small and gets 2003, while every later frame has the good box. After the retry,
    // the good box must be accepted at once, with no earlier box to settle from.
    engine().setAnswerFunction([](const DetectCall& c) {
        return EngineAnswer{0, c.tag == 1 ? quality_of(165, 250, 150, 160, 150.0f, 2) : good()};
    });
    startReady();
    host_.sendFrame(frame(1));
    ASSERT_TRUE(events().waitForCode(2003));
    host_.setProperty("set_property", R"({"retry":true})");
    skipFrames();
    host_.sendFrame(frame(2));
    ASSERT_TRUE(events().waitForCode(2000)) << "the first box of an attempt has nothing to settle from";
    EXPECT_EQ(events().codes(), std::vector<int64_t>({2003, 2000}));
}

TEST_F(HostTest, AcceptingAFaceEndsTheLoopAndHandsOverTheKeptFrame) {
    // A single accepted frame ends the loop, and the kept JPEG must reach the output byte for
    // byte.
    const std::vector<unsigned char> jpeg = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
    engine().setKeptJpeg(jpeg);
    engine().setAnswer({0, good()});
    startReady();
    // The range the start passed through setFacePercent.
    EXPECT_NEAR(engine().lastMinPercent(), 0.45f, 1e-6);
    EXPECT_NEAR(engine().lastMaxPercent(), 0.9f, 1e-6);
    host_.sendFrame(frame());
    ASSERT_TRUE(output().waitForJpegs(1));
    EXPECT_EQ(output().jpegs()[0], jpeg);
    EXPECT_EQ(events().codes(), std::vector<int64_t>({2000})) << "no 1003, and nothing more without a server client";
    EXPECT_EQ(hooks().loops_running(), 0);
    // With no loop running, these frames must neither enter the queue nor reach the engine, so
    // detections stays at 1.
    host_.sendFrames(frame(), 3);  // no loop would take them: none is copied into the queue
    EXPECT_EQ(hooks().queued_frames(), 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(engine().detections().size(), 1u);

    // A retry after the loop ended starts exactly one new loop; the waiting frame is dropped.
    const long loops = hooks().loops_started();
    // Two retries in a row must raise the loop count by exactly one.
    host_.setProperty("set_property", "{\"retry\":true}");
    host_.setProperty("set_property", "{\"retry\":true}");
    EXPECT_EQ(hooks().loops_started(), loops + 1);
    EXPECT_EQ(hooks().queued_frames(), 0);
}

TEST_F(HostTest, AnEngineThatDoesNotOpenRaises1002AndStartsNoLoop) {
    // The engine refuses to open: start raises 1002 and begins no loop, and no frame reaches the
    // engine. The clock still runs, so a frame 20.5 seconds later brings exactly one 1001.
    engine().setOpens(false);
    const long loops = hooks().loops_started();
    host_.start();
    ASSERT_TRUE(events().waitForCode(1002));
    EXPECT_EQ(events().all()[0].value, "{\"errorCode\":1002,\"message\":\"引擎库打开失败\"}");
    EXPECT_EQ(hooks().loops_started(), loops);
    upright();
    skipFrames();
    host_.sendFrame(frame());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(engine().detections().size(), 0u);
    advanceClock(20.5);  // the clock started all the same
    host_.sendFrame(frame());
    EXPECT_EQ(events().count(1001), 1u);
}

TEST_F(HostTest, AnAppMayRetryAndStopFromInsideThe1002Event) {
    engine().setOpens(false);
    std::atomic<int> reactions{0};
    // The listener retries and stops from inside the 1002 event, on the thread that raised it.
    // start runs on its own thread so that the test can notice, within 10 seconds, a start that
    // never returns.
    TestHost::control().setEventListener([&](const HostEvent& event) {
        if (event.code != 1002) return;
        // A host that delivers events on the firing thread, to an app that reacts at once.
        host_.setProperty("set_property", "{\"retry\":true}");
        host_.stop();
        reactions.fetch_add(1);
    });
    std::promise<void> started;
    std::future<void> done = started.get_future();
    std::thread app([&] {
        host_.start();
        started.set_value();
    });
    if (done.wait_for(10s) != std::future_status::ready) {
        // Locked up: nothing after this can run.
        std::fprintf(stderr, "start never returned: the 1002 event was raised under a lock\n");
        std::abort();
    }
    app.join();
    EXPECT_EQ(reactions.load(), 1);
    EXPECT_EQ(events().count(1002), 1u);
    EXPECT_EQ(hooks().loops_running(), 0);
}

TEST_F(HostTest, WithoutAKeptFrameTheLoopEndsWith1003) {
    // With the default script every frame gets -11, so nothing is kept. The stop must end the
    // attempt with exactly one 1003 and release the engine once.
    startReady();
    host_.sendFrame(frame());
    ASSERT_TRUE(events().waitForCode(2001));
    host_.stop();
    ASSERT_TRUE(events().waitForCode(1003));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(events().count(1003), 1u);
    EXPECT_EQ(events().all().back().value, "{\"errorCode\":1003,\"message\":\"引擎库返回人脸图片为空\"}");
    EXPECT_EQ(engine().releases(), 1);
}

// A frame the engine kept although the SDK refused it (here 2003: too small) is never handed over:
// not after a time-out, not after a stop. Only the events of the attempt's end differ.
TEST_F(HostTest, WithoutAnAcceptedFaceTheEnginesKeptFrameIsNotHandedOver) {
    // One round ends by time-out and one by stop, with engine and events reset between them.
    for (const bool time_out : {true, false}) {
        engine().setKeptJpeg({0xFF, 0xD8, 9, 0xFF, 0xD9});
        engine().setAnswer({0, quality_of(100, 240, 200, 250)});  // the engine keeps it; the SDK says 2003
        startReady();
        host_.sendFrame(frame());
        ASSERT_TRUE(events().waitForCode(2003));
        if (time_out) {
            // Moving the clock 25 seconds on and sending frames ends the loop by time-out.
            advanceClock(25.0);
            host_.sendFrames(frame(), 3);
        } else {
            host_.stop();
        }
        ASSERT_TRUE(waitForLoopsToEnd());
        // The loop's end step has taken the engine's kept frame out (after a stop the engine may be
        // closed first: then there is none to take).
        if (time_out) {
            ASSERT_TRUE(waitUntil([] { return engine().keptFetches() == 1; }));
            host_.sendFrames(frame(), 2);  // the host goes on past the time-out
        }
        hooks().reset();                             // waits for the loop's end step and the main queue
        EXPECT_TRUE(output().jpegs().empty()) << (time_out ? "after a time-out" : "after a stop");
        EXPECT_EQ(events().count(2000), 0u);
        if (time_out) {
            // The kept frame is fetched once from the engine and no JPEG reaches the output.
            EXPECT_EQ(engine().keptFetches(), 1) << "taken out of the engine and dropped";
            EXPECT_EQ(events().count(1003), 0u) << "the engine had a kept frame";
            EXPECT_EQ(events().all().back().code, 1001);
        }
        host_.stop();
        engine().reset();
        events().clear();
    }
}

TEST_F(HostTest, ARetryMakesAFaceAcceptedBeforeItNotThisAttempts) {
    // Frame 1 is accepted and handed over. After the retry, frame 2 is kept by the engine but
    // refused with 2003, so the time-out's second fetch must not yield a second JPEG.
    engine().setKeptJpeg({0xFF, 0xD8, 7, 0xFF, 0xD9});
    engine().setAnswerFunction([](const DetectCall& c) {
        return c.tag == 1 ? EngineAnswer{0, good()} : EngineAnswer{0, quality_of(100, 240, 200, 250)};
    });
    startReady();
    host_.sendFrame(frame(1));
    ASSERT_TRUE(output().waitForJpegs(1)) << "accepted: handed over";
    host_.setProperty("set_property", "{\"retry\":true}");
    skipFrames();
    host_.sendFrame(frame(2));  // kept by the engine, 2003 for the SDK
    ASSERT_TRUE(events().waitForCount(2003, 1));
    advanceClock(25.0);
    host_.sendFrames(frame(), 2);
    ASSERT_TRUE(events().waitForCode(1001));
    ASSERT_TRUE(waitUntil([] { return engine().keptFetches() == 2; }));
    hooks().reset();
    EXPECT_EQ(output().jpegs().size(), 1u) << "the retried attempt accepted nothing";
    EXPECT_EQ(engine().keptFetches(), 2);
}

TEST_F(HostTest, StopWhileTheEngineJudgesAFrame) {
    // The detection waits at the closed gate while another thread stops. The 20 ms pause gives the
    // stop time to block before the gate opens. Afterwards the engine must be released once, with
    // no handle left open.
    engine().closeGate();
    startReady();
    host_.sendFrame(frame());
    ASSERT_TRUE(engine().waitUntilGateHeld());
    std::thread stopper([this] { host_.stop(); });  // waits for the engine lock
    std::this_thread::sleep_for(20ms);
    engine().openGate();
    stopper.join();
    ASSERT_TRUE(events().waitForCode(1003));
    EXPECT_EQ(engine().releases(), 1);
    EXPECT_EQ(engine().openHandles(), 0);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(hooks().loops_running(), 0);
}

// A second start while the first is running must open no second engine and start no second loop.
TEST_F(HostTest, StartingTwiceKeepsOneEngineAndOneLoop) {
    const long loops = hooks().loops_started();
    host_.start();
    host_.start();
    EXPECT_EQ(engine().opens(), 1);
    EXPECT_EQ(engine().openHandles(), 1);
    EXPECT_EQ(hooks().loops_started(), loops + 1);
    EXPECT_EQ(hooks().loops_running(), 1);
}

TEST_F(HostTest, ARetryStormKeepsOneLoop) {
    // Four threads send 200 retries in all while frames stream. The running loop must go on
    // without a new loop, still judge a frame afterwards, and end with a single 1003.
    startReady();
    const long loops = hooks().loops_started();
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 50; ++i) host_.setProperty("set_property", "{\"retry\":true}");
        });
    }
    host_.startStreaming(frame(), 300us);
    go.store(true);
    for (std::thread& t : threads) t.join();
    host_.stopStreaming();
    EXPECT_EQ(hooks().loops_started(), loops) << "the running loop went on";
    EXPECT_EQ(hooks().loops_running(), 1);
    // Not lost either: the loop still judges frames.
    const std::size_t judged = engine().detections().size();
    skipFrames();
    host_.sendFrame(frame());
    EXPECT_TRUE(engine().waitForDetections(judged + 1));
    host_.stop();
    ASSERT_TRUE(events().waitForCode(1003));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(events().count(1003), 1u) << "one loop ended";
}

}  // namespace
}  // namespace zev::hosttest
