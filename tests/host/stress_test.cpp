// Frames at a high rate, 50 start and stop cycles, and properties and accelerometer readings from
// other threads at the same time. Run under ThreadSanitizer in CI; here it checks that every loop
// ends, no engine call overlaps another or uses a released handle, and every event is well formed.
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>

#include "host_fixture.h"

namespace zev::hosttest {
namespace {

using namespace std::chrono_literals;

TEST_F(HostTest, StartStopCyclesWithFramesPropertiesAndReadingsAtOnce) {
    // Mostly no face, now and then an accepted face that ends the loop.
    engine().setAnswerFunction([](const DetectCall& call) {
        static std::atomic<int> n{0};
        const int i = n.fetch_add(1);
        if (i % 7 == 3) return EngineAnswer{0, quality_of(90, 150, 300, 320)};
        if (i % 7 == 5) return EngineAnswer{0, quality_of(100, 240, 200, 250)};
        return EngineAnswer{call.tag % 2 == 0 ? -11 : -13, {}};
    });
    std::atomic<bool> running{true};
    std::atomic<long> properties{0};
    std::atomic<long> retries{0};

    std::vector<std::thread> helpers;
    for (int t = 0; t < 2; ++t) {
        helpers.emplace_back([&, t] {
            std::mt19937 rng(static_cast<unsigned>(t + 1));
            const char* values[] = {"{\"appKey\":\"key\",\"requestId\":\"id\"}", "not json", "[1]", "{}",
                                    "{\"retry\":true}", "{\"appSecret\":\"c2VjcmV0c2VjcmV0c2VjcmV0\",\"retry\":1}"};
            while (running.load()) {
                // Retries now and then, so that attempts also get past their skipped frames.
                const char* value = values[rng() % 64 != 0 ? rng() % 4 : 4 + rng() % 2];
                retries += std::string(value).find("retry") != std::string::npos;
                host_.setProperty("set_property", value);
                ++properties;
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    helpers.emplace_back([&] {
        int i = 0;
        while (running.load()) {
            hooks().push_acceleration(0.0, (++i % 10 == 0) ? 0.0 : -1.0, 0.0);
            if (i % 50 == 0) hooks().advance_media_time(3.0);  // time-outs now and then
            std::this_thread::sleep_for(300us);
        }
    });

    // Small frames: the copies stay cheap, so the stream keeps its rate under ThreadSanitizer too.
    host_.startStreaming(HostFrame::filled(48, 64, 2, 90, 90), 100us);
    const long loops_before = hooks().loops_started();
    for (int cycle = 0; cycle < 50; ++cycle) {
        host_.start();
        std::this_thread::sleep_for(cycle % 5 == 0 ? 30ms : 2ms);
        host_.stop();
    }
    running.store(false);
    for (std::thread& t : helpers) t.join();
    host_.stopStreaming();
    hooks().reset();

    std::printf("stress: %ld frames, %zu judged, %ld loops, %zu events, %ld properties\n", host_.streamedFrames(),
                engine().detections().size(), hooks().loops_started() - loops_before, events().size(), properties.load());
    EXPECT_GT(host_.streamedFrames(), 100);
    EXPECT_GT(properties.load(), 50);
    EXPECT_EQ(hooks().loops_running(), 0) << "every loop ended";
    EXPECT_LE(hooks().loops_started() - loops_before, 50 + retries.load());
    EXPECT_GE(hooks().loops_started() - loops_before, 50) << "every start began a loop";
    EXPECT_EQ(engine().opens(), 50);
    EXPECT_EQ(engine().releases(), 50);
    EXPECT_GT(engine().detections().size(), 0u);
    for (const HostEvent& e : events().all()) {
        ASSERT_TRUE(e.parsed) << e.value;
        EXPECT_TRUE(e.code == 1001 || e.code == 1003 || e.code == 1004 || (e.code >= 2000 && e.code <= 2008))
            << e.value;
    }
    // Fixture checks at the end: no overlapping engine call, no released handle used, none left open.
}

}  // namespace
}  // namespace zev::hosttest
