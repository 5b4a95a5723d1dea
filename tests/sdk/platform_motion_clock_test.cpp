// The media clock and the accelerometer sources.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/accelerometer.h"
#include "Platform/accelerometer_factory.h"
#include "Platform/app_accelerometer.h"
#include "Platform/constant_accelerometer.h"
#include "Platform/dispatch.h"
#include "Platform/media_clock.h"
#include "Platform/replay_accelerometer.h"
#include "Platform/scripted_accelerometer.h"
#include "Platform/settings.h"
#include "sdk_fixtures.h"

using namespace zev::platform;

namespace {

// Collects the updates a source delivers, with the thread they arrived on.
struct Collector {
    // Guards updates and all_on_main. The handler writes them on the delivering thread while the
    // test thread reads them.
    std::mutex m;
    std::condition_variable cv;
    std::vector<AccelerometerUpdate> updates;
    // It starts true and can only turn false, so a single update delivered off the main queue
    // fails the check.
    bool all_on_main = true;

    // The returned handler captures this, so the Collector must outlive every delivery. Each test
    // stops its source and drains main before the Collector goes out of scope.
    AccelerometerHandler handler() {
        return [this](const AccelerometerUpdate& u) {
            std::lock_guard<std::mutex> lock(m);
            updates.push_back(u);
            all_on_main = all_on_main && Dispatch::main().isCurrent();
            cv.notify_all();
        };
    }
    // Blocks until at least n updates have arrived. It returns false after ten seconds, so a
    // silent source fails the test instead of hanging it.
    bool waitFor(std::size_t n) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return updates.size() >= n; });
    }
    // The count is read under the lock because deliveries may still be arriving.
    std::size_t size() {
        std::lock_guard<std::mutex> lock(m);
        return updates.size();
    }
};

}  // namespace

TEST(PlatformMediaClock, SystemClockIsMonotonicSecondsAndManualClockMovesOnlyWhenTold) {
    const double a = media_time();
    const double b = media_time();
    EXPECT_GT(a, 0.0);
    EXPECT_GE(b, a);

    auto manual = std::make_shared<ManualMediaClock>(50.0);
    {
        // While the scope lives, media_time reads the manual clock, which starts at 50 seconds.
        ScopedMediaClock scope(manual);
        EXPECT_DOUBLE_EQ(media_time(), 50.0);
        // advance adds to the current time (50 + 20 = 70), while set replaces it outright.
        manual->advance(20.0);
        EXPECT_DOUBLE_EQ(media_time(), 70.0);
        manual->set(5.5);
        EXPECT_DOUBLE_EQ(media_time(), 5.5);
    }
    // Once the scope ends, the system clock is back. The test only asks for it to be within one
    // second of a fresh reading.
    EXPECT_NEAR(media_time(), SystemMediaClock().seconds(), 1.0) << "the system clock is back";
}

TEST(PlatformAccelerometer, ScriptedSourceDeliversOnTheGivenQueueUntilStopped) {
    ScriptedAccelerometer source;
    Collector got;
    source.pushReading(0, -1, 0);  // not started: dropped
    source.setUpdateInterval(0.5);
    EXPECT_DOUBLE_EQ(source.updateInterval(), 0.5);
    // Updates are delivered on the queue passed here. The collector records whether each one
    // arrived on main.
    source.startUpdates(Dispatch::main(), got.handler());
    EXPECT_TRUE(source.active());
    source.pushReading(0.1, -0.9, 0.2);
    // An error update carries the message and no acceleration.
    source.pushError("sensor unavailable");
    ASSERT_TRUE(got.waitFor(2));
    // After the stop, the reading pushed next is dropped. The drain makes sure nothing is still
    // pending before the count is taken.
    source.stopUpdates();
    EXPECT_FALSE(source.active());
    source.pushReading(0, -1, 0);
    Dispatch::main().waitIdle();

    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got.all_on_main);
    ASSERT_TRUE(got.updates[0].acceleration.has_value());
    EXPECT_DOUBLE_EQ(got.updates[0].acceleration->y, -0.9);
    EXPECT_FALSE(got.updates[1].acceleration.has_value());
    EXPECT_EQ(got.updates[1].error, "sensor unavailable");
}

TEST(PlatformAccelerometer, UpdatesQueuedBeforeAStopAreNotHandedOver) {
    ScriptedAccelerometer source;
    Collector got;
    source.startUpdates(Dispatch::main(), got.handler());
    std::promise<void> release;
    auto gate = release.get_future().share();
    // The main queue is held by this blocked task, so the delivery of the pushed reading waits
    // behind it. The stop therefore happens before that delivery can run.
    Dispatch::main().async([gate] { gate.wait(); });  // hold the main queue
    source.pushReading(0, -1, 0);                    // queued behind the held task
    source.stopUpdates();
    release.set_value();
    Dispatch::main().waitIdle();
    // The delivery that was already queued sees the stop and drops its update.
    EXPECT_EQ(got.size(), 0u);
}

TEST(PlatformAccelerometer, ConstantSourceReportsAnUprightPhoneEveryInterval) {
    ConstantAccelerometer source;
    Collector got;
    source.setUpdateInterval(0.01);
    source.startUpdates(Dispatch::main(), got.handler());
    ASSERT_TRUE(got.waitFor(3));
    source.stopUpdates();
    Dispatch::main().waitIdle();
    // The count is taken after stopping and draining. The test then waits 50 ms, five intervals,
    // and drains again.
    const std::size_t after_stop = got.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Dispatch::main().waitIdle();
    EXPECT_EQ(got.size(), after_stop) << "nothing arrives after stopUpdates";
    for (const auto& u : got.updates) {
        ASSERT_TRUE(u.acceleration.has_value());
        EXPECT_DOUBLE_EQ(u.acceleration->y, -1.0);
        EXPECT_LE(u.acceleration->y, -0.85);
    }
}

TEST(PlatformAccelerometer, ConstantSourceDeliversItsFirstReadingAtOnceOnTheStartingThread) {
    ConstantAccelerometer source;
    std::vector<double> ys;
    bool on_caller = false;
    const std::thread::id caller = std::this_thread::get_id();
    // The 60-second interval keeps timed readings out, so only the immediate first reading is
    // counted.
    source.setUpdateInterval(60.0);  // no timed reading during this test
    // This handler writes plain variables without a lock. The only reading arrives during
    // startUpdates, and the long interval keeps any other away until stopUpdates.
    source.startUpdates(Dispatch::main(), [&](const AccelerometerUpdate& u) {
        ys.push_back(u.acceleration ? u.acceleration->y : 0.0);
        on_caller = std::this_thread::get_id() == caller;
    });
    // The check runs right after startUpdates returns, so the first reading was delivered inline
    // on the caller's thread, not queued to main.
    ASSERT_EQ(ys.size(), 1u) << "before startUpdates returns";
    EXPECT_DOUBLE_EQ(ys[0], -1.0);
    EXPECT_TRUE(on_caller);
    source.stopUpdates();
}

// The app's source: an upright stand-in until the app hands in readings, then only those.
TEST(PlatformAccelerometer, AppSourceStandsInUntilTheAppHandsInReadings) {
    // AppAccelerometer keeps its state in statics shared by every instance. It is reset at the
    // start and end of the test, so other tests start clean.
    AppAccelerometer::reset();
    // With no started source, handIn returns false and drops the reading. It still records that
    // the app has a sensor and sets appMotion to Readings.
    EXPECT_FALSE(AppAccelerometer::handIn(Acceleration{0, -1, 0})) << "nobody watches: dropped";
    EXPECT_EQ(AppAccelerometer::appMotion(), AppMotion::Readings) << "but the app has a sensor";
    AppAccelerometer::reset();

    AppAccelerometer source;
    source.setUpdateInterval(0.005);
    Collector got;
    source.startUpdates(Dispatch::main(), got.handler());
    ASSERT_TRUE(got.waitFor(3)) << "the stand-in's readings";
    EXPECT_TRUE(AppAccelerometer::handIn(Acceleration{0.5, -0.5, 0.0}));
    Dispatch::main().waitIdle();
    const std::size_t after_first = got.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    Dispatch::main().waitIdle();
    EXPECT_EQ(got.size(), after_first) << "no stand-in reading once the app hands in its own";
    EXPECT_DOUBLE_EQ(got.updates.back().acceleration->y, -0.5);

    // Saying it has no sensor brings the stand-in back at once.
    AppAccelerometer::setAppMotion(AppMotion::NoSensor);
    ASSERT_TRUE(got.waitFor(after_first + 1));
    source.stopUpdates();
    Dispatch::main().waitIdle();
    EXPECT_DOUBLE_EQ(got.updates[after_first].acceleration->y, -1.0);
    // Once the source is stopped, handIn refuses readings again.
    EXPECT_FALSE(AppAccelerometer::handIn(Acceleration{0, -1, 0})) << "stopped: dropped";
    AppAccelerometer::reset();
}

TEST(PlatformAccelerometer, AppSourceWithASensorWaitsForTheFirstReading) {
    AppAccelerometer::reset();
    // Declaring a sensor before the start means the source does not stand in with upright
    // readings.
    AppAccelerometer::setAppMotion(AppMotion::Readings);
    AppAccelerometer source;
    source.setUpdateInterval(0.005);
    Collector got;
    source.startUpdates(Dispatch::main(), got.handler());
    // At a 5 ms interval, 30 ms would allow about six timed readings. Only the single reading made
    // at the start may arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Dispatch::main().waitIdle();
    ASSERT_EQ(got.size(), 1u) << "one reading at the start, and none more until the app hands one in";
    EXPECT_TRUE(std::isnan(got.updates[0].acceleration->y)) << "not read yet: not a number, so not upright";
    // The handed-in reading arrives as the second update.
    EXPECT_TRUE(AppAccelerometer::handIn(Acceleration{0, 0, -1}));
    ASSERT_TRUE(got.waitFor(2));
    EXPECT_DOUBLE_EQ(got.updates[1].acceleration->z, -1.0);
    source.stopUpdates();

    // The next start begins with the app's last reading, also after a spell without a sensor.
    AppAccelerometer::setAppMotion(AppMotion::NoSensor);
    // Passing through NoSensor does not discard the stored reading.
    AppAccelerometer::setAppMotion(AppMotion::Readings);
    Collector again;
    // A fresh collector on the same source: its first update repeats the stored reading 0, 0, -1.
    source.startUpdates(Dispatch::main(), again.handler());
    ASSERT_TRUE(again.waitFor(1));
    EXPECT_DOUBLE_EQ(again.updates[0].acceleration->z, -1.0);
    source.stopUpdates();
    AppAccelerometer::reset();
}

TEST(PlatformAccelerometer, ReplayParsesReadingsErrorsAndComments) {
    // parse works on text, not a file. Comment lines and blank lines yield no update, and every
    // other line yields exactly one.
    const auto updates = ReplayAccelerometer::parse(
        "# recorded while tilting\n"
        "0 -1 0\n"
        "\n"
        "  0.25, -0.80 ,0.1  \n"
        "error: motion sensor off\n"
        "1 2\n"
        "1 2 3 4\n");
    // Seven lines yield five updates: the comment and the blank line are skipped. The lines with
    // two and four numbers become errors rather than being skipped.
    ASSERT_EQ(updates.size(), 5u);
    EXPECT_DOUBLE_EQ(updates[0].acceleration->y, -1.0);
    // Commas and the spaces around them both separate the numbers.
    EXPECT_DOUBLE_EQ(updates[1].acceleration->x, 0.25);
    EXPECT_DOUBLE_EQ(updates[1].acceleration->y, -0.80);
    // The text after "error: " becomes the message.
    EXPECT_EQ(updates[2].error, "motion sensor off");
    EXPECT_FALSE(updates[3].acceleration.has_value()) << "a line of two numbers is an error update";
    EXPECT_EQ(updates[3].error, "unreadable accelerometer line 6");
    EXPECT_EQ(updates[4].error, "unreadable accelerometer line 7");
}

TEST(PlatformAccelerometer, ReplayDeliversTheFileInOrderThenFallsSilent) {
    zev::sdktest::TempDir dir;
    // The file holds two readings and one error, in that order.
    zev::sdktest::write_file(dir / "tilt.txt", "0 -1 0\n0.5 -0.5 0\nerror: gone\n");
    ReplayAccelerometer source(dir / "tilt.txt");
    source.setUpdateInterval(0.005);
    Collector got;
    source.startUpdates(Dispatch::main(), got.handler());
    ASSERT_TRUE(got.waitFor(3));
    // 40 ms is eight more intervals. Since loop is off, nothing follows the third update.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    source.stopUpdates();
    Dispatch::main().waitIdle();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_DOUBLE_EQ(got.updates[0].acceleration->y, -1.0);
    EXPECT_DOUBLE_EQ(got.updates[1].acceleration->y, -0.5);
    EXPECT_EQ(got.updates[2].error, "gone");
}

TEST(PlatformAccelerometer, ReplayOfAMissingFileReportsOneError) {
    // loop is on, but a missing file produces one error and then nothing more.
    ReplayAccelerometer source("/nonexistent/zev-replay.txt", /*loop=*/true);
    source.setUpdateInterval(0.005);
    Collector got;
    source.startUpdates(Dispatch::main(), got.handler());
    ASSERT_TRUE(got.waitFor(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    source.stopUpdates();
    Dispatch::main().waitIdle();
    ASSERT_EQ(got.size(), 1u);
    // The error message names the path that could not be read.
    EXPECT_NE(got.updates[0].error.find("/nonexistent/zev-replay.txt"), std::string::npos);
}

TEST(PlatformAccelerometer, FactoryFollowsTheSettingAndCanBeReplaced) {
    Settings::reset();
    // With settings at their defaults and no replay file, the factory builds the app source.
    EXPECT_NE(dynamic_cast<AppAccelerometer*>(make_accelerometer_source().get()), nullptr);
    Settings::setAccelerometerReplayFile("/tmp/whatever.txt");
    EXPECT_NE(dynamic_cast<ReplayAccelerometer*>(make_accelerometer_source().get()), nullptr);
    // An installed factory takes precedence over the replay setting. Passing nullptr restores the
    // choice made from settings.
    set_accelerometer_factory([] { return std::make_unique<ScriptedAccelerometer>(); });
    EXPECT_NE(dynamic_cast<ScriptedAccelerometer*>(make_accelerometer_source().get()), nullptr);
    set_accelerometer_factory(nullptr);
    Settings::reset();
    EXPECT_NE(dynamic_cast<AppAccelerometer*>(make_accelerometer_source().get()), nullptr);
}
