// The fixture of the host tests: the kit loaded into the test host once per process, and per test
// a fresh liveness manager, the scripted engine, a manual media clock, a scripted accelerometer and
// an open "alive" filter.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "scripted_engine.h"
#include "test_host.h"

namespace zev::hosttest {

using zev::testhost::AdaptResult;
using zev::testhost::EventLog;
using zev::testhost::HostEvent;
using zev::testhost::HostFrame;
using zev::testhost::TestHost;

constexpr double kStartTime = 1000.0;  // the manual clock's reading at each test's start
constexpr int kWidth = 480;
constexpr int kHeight = 640;

// Console lines and kept JPEGs that the library hands out, collected thread-safely.
class LibraryOutput {
public:
    static LibraryOutput& instance();
    void addLine(const char* line);
    void addJpeg(const unsigned char* jpeg, int size);
    std::vector<std::string> lines() const;
    std::size_t countLines(const std::string& line) const;
    std::vector<std::vector<unsigned char>> jpegs() const;
    bool waitForJpegs(std::size_t n, std::chrono::milliseconds wait = std::chrono::milliseconds(10000)) const;
    void clear();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::vector<std::vector<unsigned char>> jpegs_;
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static zev::testhost::LibraryHooks& hooks() { return TestHost::hooks(); }
    static EventLog& events() { return TestHost::events(); }
    static ScriptedEngine& engine() { return ScriptedEngine::instance(); }
    static LibraryOutput& output() { return LibraryOutput::instance(); }

    // A 480 x 640 frame whose pixels all carry `tag` as their blue value.
    static HostFrame frame(int tag = 7) { return HostFrame::filled(kWidth, kHeight, static_cast<uint8_t>(tag), 90, 90); }

    // One accelerometer reading, delivered before returning.
    void tilt(double y);
    void upright() { tilt(-1.0); }
    // Starts the filter and makes the phone upright.
    void startUpright();
    // Sends the 10 frames that every attempt skips.
    void skipFrames();
    // Starts, makes the phone upright and skips: the next frame is queued.
    void startReady();
    // True once `done` answers true (asked every millisecond, for up to 10 s).
    static bool waitUntil(const std::function<bool()>& done);
    // True once no detection loop runs (waiting up to 10 s).
    static bool waitForLoopsToEnd() { return waitUntil([] { return hooks().loops_running() == 0; }); }
    void advanceClock(double seconds) { hooks().advance_media_time(seconds); }
    void setClock(double seconds) { hooks().set_media_time(seconds); }

    TestHost host_;
};

}  // namespace zev::hosttest
