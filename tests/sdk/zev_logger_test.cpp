// ZEVLogger: level rules, line formats, the log file and the "aliveLog" folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <thread>

#include "Tools/Log/ZEVLogger.h"
#include "sdk_fixtures.h"

using zev::sdktest::ConsoleCapture;
using zev::sdktest::SdkEnvironment;

namespace {

// This ESC byte opens the console colour markers that wrap error lines.
const std::string kEscape = "\x1b";

// Each test gets its own SdkEnvironment, whose documents() folder holds the log file and the
// aliveLog folder. Level 0 and the file flag off are restored around every test so the static
// logger state does not carry over.
class ZEVLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZEVLogger::setLogLevel(0);
        ZEVLogger::logToFile(false);
    }
    void TearDown() override {
        ZEVLogger::setLogLevel(0);
        ZEVLogger::logToFile(false);
        ZEVLogger::setWriteDataToFile(false);
    }
    std::string logPath() const { return env_.documents() + "/zevoran_log.txt"; }
    std::string aliveDir() const { return env_.documents() + "/aliveLog"; }
    std::vector<std::string> fileLines() const { return zev::sdktest::split_lines(zev::sdktest::read_file(logPath())); }

    SdkEnvironment env_;
};

using zev::sdktest::split_log_line;

}  // namespace

// Levels at or below 0 print nothing, levels 1 to 3 print errors only, and 4 or more add debug
// lines, including the extremes. logLevel gives back the stored value unchanged.
TEST_F(ZEVLoggerTest, LevelDecidesWhichLinesAppear) {
    struct Case {
        int64_t level;
        bool error;
        bool debug;
    };
    const Case cases[] = {{0, false, false}, {-1, false, false}, {INT64_MIN, false, false}, {1, true, false},
                          {2, true, false},  {3, true, false},   {4, true, true},           {5, true, true},
                          {INT64_MAX, true, true}};
    for (const Case& c : cases) {
        ConsoleCapture console;
        ZEVLogger::setLogLevel(c.level);
        EXPECT_EQ(ZEVLogger::logLevel(), c.level);
        ZEVLogger::logError("e");
        ZEVLogger::logDebug("d");
        std::vector<std::string> expected;
        // Error lines on the console are wrapped in colour markers, while debug lines are plain.
        if (c.error) expected.push_back(kEscape + "[fg255,0,0;ERROR|e" + kEscape + "[;");
        if (c.debug) expected.push_back("DEBUG|d");
        EXPECT_EQ(console.lines(), expected) << "level " << c.level;
    }
}

// At level 0 the file flag alone creates no log file.
TEST_F(ZEVLoggerTest, LevelZeroWritesNothingEvenWithTheFileFlag) {
    ConsoleCapture console;
    ZEVLogger::logToFile(true);
    ZEVLogger::logError("x");
    ZEVLogger::logDebug("y");
    EXPECT_TRUE(console.lines().empty());
    EXPECT_FALSE(std::filesystem::exists(logPath()));
}

TEST_F(ZEVLoggerTest, FileLinesCarryTheTimeAndNoColour) {
    ConsoleCapture console;
    ZEVLogger::setLogLevel(4);
    ZEVLogger::logToFile(true);
    ZEVLogger::logDebug("x");
    // The % passes through literally, so the message is not used as a format string.
    ZEVLogger::logError("broken 100%");
    ZEVLogger::logDebug("中文 line");

    EXPECT_EQ(console.lines(), (std::vector<std::string>{"DEBUG|x", kEscape + "[fg255,0,0;ERROR|broken 100%" + kEscape + "[;",
                                                         "DEBUG|中文 line"}));
    const auto lines = fileLines();
    ASSERT_EQ(lines.size(), 3u);
    const std::string expected[] = {"DEBUG|x", "ERROR|broken 100%", "DEBUG|中文 line"};
    for (std::size_t i = 0; i < 3; ++i) {
        std::string rest;
        // split_log_line strips the time prefix that only file lines carry, and what remains has
        // no colour markers.
        ASSERT_TRUE(split_log_line(lines[i], rest)) << lines[i];
        EXPECT_EQ(rest, expected[i]);
    }
    // The file ends with a newline and is readable and writable by its owner only.
    EXPECT_EQ(zev::sdktest::read_file(logPath()).back(), '\n');
    EXPECT_EQ(zev::sdktest::mode_of(logPath()), 0600u);

    // Turning the flag off keeps the console and stops the file.
    ZEVLogger::logToFile(false);
    ZEVLogger::logDebug("console only");
    EXPECT_EQ(fileLines().size(), 3u);
    EXPECT_EQ(console.lines().back(), "DEBUG|console only");
}

// Print calls work at level 0, which SetUp set, and add no level prefix; the error line is still
// coloured.
TEST_F(ZEVLoggerTest, PrintCallsIgnoreTheLevel) {
    ConsoleCapture console;
    ZEVLogger::printLogDebug("raw debug");
    ZEVLogger::printLogError("raw error");
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"raw debug", kEscape + "[fg255,0,0;raw error" + kEscape + "[;"}));
}

TEST_F(ZEVLoggerTest, WriteDataFlagIsStoredOnly) {
    EXPECT_FALSE(ZEVLogger::shouldWriteDataToFile());
    ZEVLogger::setWriteDataToFile(true);
    EXPECT_TRUE(ZEVLogger::shouldWriteDataToFile());
    ZEVLogger::setWriteDataToFile(false);
    EXPECT_FALSE(ZEVLogger::shouldWriteDataToFile());
}

// The macros put the function signature and the line of the call before the message, then format
// the arguments printf-style. line is taken one line above so that it names the macro's line.
TEST_F(ZEVLoggerTest, MacroLinesStartWithTheFunctionAndLine) {
    ConsoleCapture console;
    ZEVLogger::setLogLevel(4);
    const int line = __LINE__ + 1;
    ZEV_LOG_DEBUG("current frames count: %ld", 1L);
    ZEV_LOG_ERROR("plain");
    const auto lines = console.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "DEBUG|" + std::string(__PRETTY_FUNCTION__) + ":" + std::to_string(line) +
                            " current frames count: 1");
    EXPECT_NE(lines[1].find("ERROR|" + std::string(__PRETTY_FUNCTION__) + ":"), std::string::npos);
}

// Eight threads write 200 lines each, 1,600 in all, to the console and the file at once. Every
// file line must parse whole, and each thread's indexes must appear in order.
TEST_F(ZEVLoggerTest, EightThreadsLoggingAtOnceNeverTearALine) {
    ConsoleCapture console;
    ZEVLogger::setLogLevel(4);
    ZEVLogger::logToFile(true);
    constexpr int kThreads = 8, kLines = 200;
    const std::string filler(300, '.');  // long lines make a torn write visible
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                if (i % 2) {
                    ZEVLogger::logDebug("t" + std::to_string(t) + " n" + std::to_string(i) + " " + filler);
                } else {
                    ZEVLogger::logError("t" + std::to_string(t) + " n" + std::to_string(i) + " " + filler);
                }
            }
        });
    }
    for (auto& th : threads) th.join();

    std::map<int, int> next;  // each thread's lines arrive in its own order
    const auto lines = fileLines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    for (const std::string& line : lines) {
        std::string rest;
        ASSERT_TRUE(split_log_line(line, rest)) << line;
        // "<LEVEL>|t<thread> n<index> <filler>", nothing more and nothing less.
        const std::size_t space = rest.find(' ', 10);
        // The layout is five letters of level, '|', 't', a one-digit thread number (t < 8), a
        // space, 'n', and then the index up to the next space.
        ASSERT_TRUE(rest.size() > 9 && rest[5] == '|' && rest[6] == 't' && rest[8] == ' ' && rest[9] == 'n') << line;
        ASSERT_NE(space, std::string::npos) << line;
        ASSERT_EQ(rest.substr(space + 1), filler) << line;
        const int t = rest[7] - '0';
        const int i = std::stoi(rest.substr(10, space - 10));
        EXPECT_EQ(i, next[t]++);
        // Odd indexes were logged as debug lines and even ones as errors.
        EXPECT_EQ(rest.substr(0, 5), i % 2 ? "DEBUG" : "ERROR");
    }
    EXPECT_EQ(console.lines().size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST_F(ZEVLoggerTest, AliveLogWritesPlainNamesWithMode0600AndTruncates) {
    ConsoleCapture console;
    ZEVLogger::setLogLevel(4);
    const std::string longer = "0123456789abcdef";
    // The first write makes the aliveLog folder with mode 0700 and the file with mode 0600.
    ZEVLogger::writeAliveLog("frame.log", ZEVData(longer.begin(), longer.end()));
    EXPECT_EQ(zev::sdktest::mode_of(aliveDir()), 0700u);
    EXPECT_EQ(zev::sdktest::mode_of(aliveDir() + "/frame.log"), 0600u);
    EXPECT_EQ(zev::sdktest::read_file(aliveDir() + "/frame.log"), longer);
    // Rewriting the same name truncates the file, so the shorter content leaves nothing of the 16
    // bytes that were there before.
    ZEVLogger::writeAliveLog("frame.log", ZEVData{'a', 'b', 'c'});
    EXPECT_EQ(zev::sdktest::read_file(aliveDir() + "/frame.log"), "abc") << "no tail of the older, longer file";

    const auto lines = console.lines();
    // Only the folder creation is logged, as a debug line with the function signature and the
    // fixed tail; writing the files prints nothing.
    ASSERT_EQ(lines.size(), 1u) << "the folder is reported once, when it is made";
    EXPECT_EQ(lines[0].rfind("DEBUG|static void ZEVLogger::writeAliveLog(", 0), 0u) << lines[0];
    const std::string tail = " aliveLog directory create success";
    ASSERT_GT(lines[0].size(), tail.size());
    EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
}

TEST_F(ZEVLoggerTest, AliveLogRefusesNamesThatLeaveTheFolder) {
    // seed makes the folder first. None of the names below may write anything under the test
    // directory: the empty name, the dot names, names with a slash, an absolute path, or a name
    // with an embedded NUL.
    ZEVLogger::writeAliveLog("seed", ZEVData{'s'});
    const std::string names[] = {"", ".", "..", "../escape", "a/b", "/tmp/abs", std::string("nul\0name", 8)};
    for (const std::string& name : names) {
        ZEVLogger::writeAliveLog(name, ZEVData{'x'});
    }
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(env_.dir().path())) {
        if (entry.is_regular_file()) found.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(found, std::vector<std::string>{"seed"});
}

TEST_F(ZEVLoggerTest, AliveLogNeverWritesThroughALink) {
    ZEVLogger::writeAliveLog("seed", ZEVData{'s'});
    zev::sdktest::write_file(env_.dir() / "target", "keep");
    // A link already in the folder is not followed, so the target keeps its text.
    ASSERT_EQ(::symlink((env_.dir() / "target").c_str(), (aliveDir() + "/link").c_str()), 0);
    ZEVLogger::writeAliveLog("link", ZEVData{'x'});
    EXPECT_EQ(zev::sdktest::read_file(env_.dir() / "target"), "keep");
}

TEST_F(ZEVLoggerTest, LogFileIsNotWrittenThroughALink) {
    ZEVLogger::setLogLevel(1);
    ZEVLogger::logToFile(true);
    // The documents folder may not exist before anything is logged, so it is made here to hold the
    // link.
    std::filesystem::create_directories(env_.documents());
    zev::sdktest::write_file(env_.dir() / "target", "keep");
    ASSERT_EQ(::symlink((env_.dir() / "target").c_str(), logPath().c_str()), 0);
    ConsoleCapture console;
    ZEVLogger::logError("still printed");
    EXPECT_EQ(zev::sdktest::read_file(env_.dir() / "target"), "keep");
    EXPECT_EQ(console.lines().size(), 1u) << "the console line goes out when the file is skipped";
}

// Clearing removes the aliveLog folder and the aliveLog.zip beside it without following the link
// inside. It prints one line for each removal, in that order.
TEST_F(ZEVLoggerTest, ClearRemovesTheFolderAndTheArchiveAndReportsEach) {
    ZEVLogger::writeAliveLog("a.log", ZEVData{'1'});
    ZEVLogger::writeAliveLog("b.log", ZEVData{'2'});
    zev::sdktest::write_file(env_.documents() + "/aliveLog.zip", "zip");
    zev::sdktest::write_file(env_.dir() / "outside", "keep");
    ASSERT_EQ(::symlink((env_.dir() / "outside").c_str(), (aliveDir() + "/link").c_str()), 0);
    ConsoleCapture console;
    ZEVLogger::setLogLevel(4);
    ZEVLogger::clearAliveDirectory();
    EXPECT_FALSE(std::filesystem::exists(aliveDir()));
    EXPECT_FALSE(std::filesystem::exists(env_.documents() + "/aliveLog.zip"));
    EXPECT_EQ(zev::sdktest::read_file(env_.dir() / "outside"), "keep");
    const auto lines = console.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" image clear success"), std::string::npos);
    EXPECT_NE(lines[1].find(" zip clear success"), std::string::npos);

    ZEVLogger::clearAliveDirectory();  // nothing left: nothing reported
    EXPECT_EQ(console.lines().size(), 2u);
}
