/*
 * Exercises the engine's log and clock helpers through LogCapture and ManualClock. Log lines read
 * "[signature] [basename:line] message" and end in exactly one line feed, with printf-style
 * formatting. The clock helpers convert timevals to milliseconds, let now_ms follow a ManualClock
 * only while one exists, and give a 26-character timestamp.
 */
#include <gtest/gtest.h>


#include "core/engine_clock.h"
#include "core/engine_log.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "text_shape.h"

namespace {

// ZLOG records the enclosing function's full signature, so the expected head spells this function
// with its anonymous-namespace prefix.
void write_sample_line() { ZLOG(__FILE__, "value %d and %s", 42, "text"); }

TEST(EngineLog, LineCarriesSignatureFileLineAndMessage) {
    zev::LogCapture log;
    write_sample_line();
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string head = "[void {anonymous}::write_sample_line()] [engine_log_test.cpp:";
    const std::string tail = "] value 42 and text\n";
    ASSERT_GT(lines[0].size(), head.size() + tail.size());
    EXPECT_EQ(lines[0].substr(0, head.size()), head);
    EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
    // The text between head and tail must be the line number. It is compared with an all-'9'
    // pattern of its own length, in the same way as the timestamp shape below.
    const std::string number = lines[0].substr(head.size(), lines[0].size() - head.size() - tail.size());
    EXPECT_TRUE(zev::testdata::has_shape(number, std::string(number.size(), '9'))) << lines[0];
}

TEST(EngineLog, LineFeedIsAppendedOnlyWhenMissing) {
    zev::LogCapture log;
    // Only the basename of a path is printed, as the first expected line shows.
    ExtendNSLog("/some/folder/source.cpp", 7, "int f()", "no feed");
    ExtendNSLog("source.cpp", 8, "int f()", "one feed\n");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[int f()] [source.cpp:7] no feed\n");
    EXPECT_EQ(lines[1], "[int f()] [source.cpp:8] one feed\n");
}

TEST(EngineLog, FormatsPrintfConversions) {
    zev::LogCapture log;
    ExtendNSLog("a.cpp", 1, "s", "%.2f|%x|%f", 0.456, 255, 1.5);
    EXPECT_EQ(log.messages().at(0), "0.46|ff|1.500000");
}

TEST(EngineClock, MillisecondsFromSecondsAndMicroseconds) {
    // 12 s and 345678 µs give 12000 + 345.678 = 12345.678 ms.
    EXPECT_DOUBLE_EQ(zev::ms_from_timeval(12, 345678), 12345.678);
    EXPECT_DOUBLE_EQ(zev::ms_from_timeval(0, 0), 0.0);
}

TEST(EngineClock, WallClockIsNearTheSystemTime) {
    const double t = now_ms();
    // These bounds check that now_ms is in milliseconds since the epoch. A value in seconds (about
    // 1.7e9) or in microseconds (about 1.7e15) would fall outside them.
    EXPECT_GT(t, 1.6e12);  // after 2020
    EXPECT_LT(t, 4.0e12);
}

TEST(EngineClock, ManualClockReplacesNowAndRestoresIt) {
    {
        zev::ManualClock clock;
        EXPECT_EQ(now_ms(), zev::ManualClock::kDefaultStartMs);
        clock.advance(2500);
        EXPECT_EQ(now_ms(), zev::ManualClock::kDefaultStartMs + 2500);
    }
    // Once the ManualClock is destroyed, now_ms reads the wall clock again and is expected to
    // differ from the manual value.
    EXPECT_NE(now_ms(), zev::ManualClock::kDefaultStartMs + 2500);
}

TEST(EngineClock, TimeTextShape) {
    const std::string text = GetTimeStr2();
    EXPECT_EQ(text.size(), 26u);
    EXPECT_TRUE(zev::testdata::has_shape(text, "9999-99-99-99-99-99-999999")) << text;
}

}  // namespace
