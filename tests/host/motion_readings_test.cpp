// The upright check fed the way an app feeds it: through the accelerometer calls of
// zevoran_sdk_settings.h, with the kit's own motion source (not the tests' scripted one). The
// scripted engine rates every face unsteady, so a frame that passes the upright check and the
// skipped frames draws 2007 and one that does not draws 2008.
#include <dlfcn.h>

#include <cctype>
#include <cmath>
#include <thread>

#include "host_fixture.h"
#include "zevoran_sdk_settings.h"

namespace zev::hosttest {
namespace {

using namespace std::chrono_literals;

struct Reading {
    const char* what;
    double x, y, z;
    int64_t expected;  // the event of a frame after the reading
};

class MotionReadings : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        set_accelerometer_ = reinterpret_cast<int (*)(int)>(dlsym(TestHost::library(), "ZEVORAN_SDK_SetAccelerometer"));
        push_reading_ = reinterpret_cast<int (*)(double, double, double)>(
            dlsym(TestHost::library(), "ZEVORAN_SDK_PushAccelerometerReading"));
        ASSERT_TRUE(set_accelerometer_ && push_reading_);
        hooks().use_default_accelerometer();
        ASSERT_EQ(set_accelerometer_(ZEVORAN_SDK_ACCELEROMETER_NONE), ZEVORAN_SDK_OK);
        engine().setAnswer({0, quality_of(90, 150, 300, 320, 150.0f, 0)});  // passes all but sharpness: 2007
    }
    void TearDown() override {
        if (set_accelerometer_ != nullptr) set_accelerometer_(ZEVORAN_SDK_ACCELEROMETER_NONE);
        HostTest::TearDown();
    }
    // One reading, delivered before returning; true when a run took it.
    bool push(double x, double y, double z) {
        const int taken = push_reading_(x, y, z);
        hooks().wait_main_queue();
        return taken == 0;
    }
    // Sends `count` frames; the events raised on the video thread meanwhile (2008 comes from the
    // frame call itself).
    std::vector<int64_t> sendAndCollect(int count) {
        const std::size_t before = events().size();
        for (int i = 0; i < count; ++i) host_.sendFrame(frame());
        std::vector<int64_t> codes = events().codes();
        return std::vector<int64_t>(codes.begin() + static_cast<long>(before), codes.end());
    }

    int (*set_accelerometer_)(int) = nullptr;
    int (*push_reading_)(double, double, double) = nullptr;
};

class MotionTable : public MotionReadings, public ::testing::WithParamInterface<Reading> {};

TEST_P(MotionTable, AReadingHandedInDecidesWhetherFramesAreJudged) {
    const Reading& r = GetParam();
    ASSERT_EQ(set_accelerometer_(ZEVORAN_SDK_ACCELEROMETER_APP), ZEVORAN_SDK_OK);
    host_.start();
    ASSERT_TRUE(push(r.x, r.y, r.z)) << "a started run takes the reading";
    if (r.expected == 2008) {
        EXPECT_EQ(sendAndCollect(12), std::vector<int64_t>(12, 2008)) << r.what;
        EXPECT_TRUE(engine().detections().empty());
    } else {
        skipFrames();
        host_.sendFrame(frame());
        ASSERT_TRUE(events().waitForCode(r.expected)) << r.what;
        EXPECT_EQ(events().count(2008), 0u) << r.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Attitudes, MotionTable,
    ::testing::Values(Reading{"upright", 0.0, -1.0, 0.0, 2007}, Reading{"upright, leaning back", 0.0, -0.86, -0.5, 2007},
                      Reading{"exactly at the bound", 0.1, -0.85, -0.3, 2007},
                      Reading{"tilted sideways", 0.6, -0.8, 0.0, 2008}, Reading{"lying flat", 0.0, 0.0, -1.0, 2008},
                      Reading{"upside down", 0.0, 1.0, 0.0, 2008},
                      Reading{"not a number", std::nan(""), std::nan(""), std::nan(""), 2008}),
    [](const ::testing::TestParamInfo<Reading>& info) {
        std::string name = info.param.what;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST_F(MotionReadings, AHostWithoutASensorSeesNo2008FromTheFirstFrame) {
    host_.start();
    skipFrames();  // right after start: not one of them may raise 2008
    host_.sendFrame(frame());
    ASSERT_TRUE(events().waitForCode(2007));
    EXPECT_EQ(events().count(2008), 0u);
    EXPECT_EQ(engine().detections().size(), 1u);
}

TEST_F(MotionReadings, WithASensorTheFirstFramesWaitForTheFirstReading) {
    ASSERT_EQ(set_accelerometer_(ZEVORAN_SDK_ACCELEROMETER_APP), ZEVORAN_SDK_OK);
    host_.start();
    EXPECT_EQ(sendAndCollect(3), std::vector<int64_t>(3, 2008)) << "not upright until the first reading";
    ASSERT_TRUE(push(0.0, -0.98, 0.1));
    skipFrames();
    host_.sendFrame(frame());
    ASSERT_TRUE(events().waitForCode(2007));
    EXPECT_EQ(events().count(2008), 3u);
}

TEST_F(MotionReadings, AnAppMayTurnItsSensorOnAndOffDuringARun) {
    host_.start();
    skipFrames();
    ASSERT_TRUE(push(0.0, 0.0, -1.0));  // the first reading: the phone lies flat
    EXPECT_EQ(sendAndCollect(2), std::vector<int64_t>(2, 2008));
    ASSERT_EQ(set_accelerometer_(ZEVORAN_SDK_ACCELEROMETER_NONE), ZEVORAN_SDK_OK);  // no sensor after all
    hooks().wait_main_queue();
    host_.sendFrame(frame());
    ASSERT_TRUE(events().waitForCode(2007)) << "upright at once";
    EXPECT_EQ(events().count(2008), 2u);
}

TEST_F(MotionReadings, TheLastReadingHoldsAgainAfterASpellWithoutASensor) {
    host_.start();
    skipFrames();
    ASSERT_TRUE(push(0.6, -0.8, 0.0));  // the app's sensor: tilted sideways
    EXPECT_EQ(sendAndCollect(2), std::vector<int64_t>(2, 2008));
    ASSERT_EQ(set_accelerometer_(ZEVORAN_SDK_ACCELEROMETER_NONE), ZEVORAN_SDK_OK);
    hooks().wait_main_queue();
    host_.sendFrame(frame());
    ASSERT_TRUE(events().waitForCode(2007)) << "upright while there is no sensor";
    ASSERT_EQ(set_accelerometer_(ZEVORAN_SDK_ACCELEROMETER_APP), ZEVORAN_SDK_OK);
    hooks().wait_main_queue();
    EXPECT_EQ(sendAndCollect(2), std::vector<int64_t>(2, 2008)) << "the tilted reading holds again";
    const int fetched = engine().keptFetches();
    host_.stop();
    // The judged frame left a kept face: the loop's last step fetches it, or reports 1003 when the
    // stop closed the engine first (a matter of timing). That step runs after the loop counts as
    // ended, so its 1003 must be in before the next run's events are read.
    ASSERT_TRUE(waitUntil([&] { return engine().keptFetches() > fetched || events().count(1003) > 0; }));
    ASSERT_TRUE(waitForLoopsToEnd());

    // Across runs too, whatever stood in between.
    ASSERT_EQ(set_accelerometer_(ZEVORAN_SDK_ACCELEROMETER_NONE), ZEVORAN_SDK_OK);
    events().clear();
    host_.start();
    host_.stop();
    ASSERT_TRUE(events().waitForCode(1003)) << "a run that judged no frame kept nothing";
    ASSERT_EQ(set_accelerometer_(ZEVORAN_SDK_ACCELEROMETER_APP), ZEVORAN_SDK_OK);
    events().clear();
    host_.start();
    EXPECT_EQ(sendAndCollect(2), std::vector<int64_t>(2, 2008)) << "a new run starts with the tilted reading";
    ASSERT_TRUE(push(0.0, -1.0, 0.0));
    skipFrames();
    host_.sendFrame(frame());
    EXPECT_TRUE(events().waitForCode(2007));
}

TEST_F(MotionReadings, ASensorChosenDuringARunWaitsForItsFirstReading) {
    host_.start();
    skipFrames();
    host_.sendFrame(frame());
    ASSERT_TRUE(events().waitForCode(2007)) << "upright without a sensor";
    ASSERT_EQ(set_accelerometer_(ZEVORAN_SDK_ACCELEROMETER_APP), ZEVORAN_SDK_OK);
    hooks().wait_main_queue();
    EXPECT_EQ(sendAndCollect(2), std::vector<int64_t>(2, 2008)) << "no reading yet: not upright";
}

TEST_F(MotionReadings, ReadingsWithoutARunAreDroppedAndBadChoicesRefused) {
    EXPECT_FALSE(push(0.0, 0.0, -1.0)) << "no run watches the accelerometer";
    host_.start();
    host_.stop();
    ASSERT_TRUE(events().waitForCode(1003));
    events().clear();
    EXPECT_FALSE(push(0.0, 0.0, -1.0)) << "stopped";
    for (int bad : {-1, 2, 99}) EXPECT_EQ(set_accelerometer_(bad), ZEVORAN_SDK_BAD_VALUE) << bad;
    // The dropped flat readings changed nothing, and the app has a sensor now: the last reading
    // holds, which is none, so frames wait for one.
    host_.start();
    EXPECT_EQ(sendAndCollect(2), std::vector<int64_t>(2, 2008));
    ASSERT_TRUE(push(0.0, -1.0, 0.0));
    skipFrames();
    host_.sendFrame(frame());
    EXPECT_TRUE(events().waitForCode(2007));
}

}  // namespace
}  // namespace zev::hosttest
