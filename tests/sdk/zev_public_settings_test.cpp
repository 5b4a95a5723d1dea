// The public settings calls of zevoran_sdk_settings.h: the documents folder and the screen size
// (defaults, values taken, values refused), where the engine's diagnostic lines go, and the kit's
// own log level.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/console.h"
#include "Tools/Log/ZEVLogger.h"
#include "sdk_fixtures.h"
#include "zevoran_sdk_settings.h"

using zev::platform::Settings;
using zev::sdktest::TempDir;

namespace {

// Each test starts from Settings::reset(). TearDown turns the kit's file logging off, sets its
// level back to 0 and resets again, so a test that logs to a file or moves the documents folder
// leaves nothing behind for the next one.
class PublicSettings : public ::testing::Test {
protected:
    void SetUp() override { Settings::reset(); }
    void TearDown() override {
        ZEVLogger::logToFile(false);
        ZEVLogger::setLogLevel(0);
        Settings::reset();
    }
    // Each test gets its own TempDir. Paths are built with operator/, and the assertions compare
    // them directly with the string that Settings::documentsDirectory() returns.
    TempDir dir_;
};

TEST_F(PublicSettings, DocumentsFolderTakesAnAbsoluteFolderAndNullRestoresTheDefault) {
    // Read before any set call. This is the value that both nullptr and the empty string must
    // bring back, whatever the default happens to be.
    const std::string fallback = Settings::documentsDirectory();
    EXPECT_EQ(ZEVORAN_SDK_SetDocumentsDirectory((dir_ / "app/Documents").c_str()), ZEVORAN_SDK_OK)
        << "a folder that does not exist yet is made when first needed";
    EXPECT_EQ(Settings::documentsDirectory(), dir_ / "app/Documents");

    // The kit's log file goes there.
    zev::sdktest::ConsoleCapture quiet;
    ZEVLogger::setLogLevel(ZEVLogger::kDebugLevel);
    // File logging is turned on only after the folder is set, and the file is then read from
    // inside that folder. This shows that zevoran_log.txt follows the documents setting. TearDown
    // switches file logging off again.
    ZEVLogger::logToFile(true);
    ZEVLogger::logDebug("into the app's folder");
    EXPECT_NE(zev::sdktest::read_file(dir_ / "app/Documents/zevoran_log.txt").find("into the app's folder"),
              std::string::npos);

    EXPECT_EQ(ZEVORAN_SDK_SetDocumentsDirectory(dir_.path().c_str()), ZEVORAN_SDK_OK) << "an existing folder";
    EXPECT_EQ(Settings::documentsDirectory(), dir_.path());
    EXPECT_EQ(ZEVORAN_SDK_SetDocumentsDirectory(nullptr), ZEVORAN_SDK_OK);
    EXPECT_EQ(Settings::documentsDirectory(), fallback);
    // The folder is moved away from the default again first, so the empty-string call below has a
    // real value to clear and cannot pass just because nothing changed.
    EXPECT_EQ(ZEVORAN_SDK_SetDocumentsDirectory((dir_ / "again").c_str()), ZEVORAN_SDK_OK);
    EXPECT_EQ(ZEVORAN_SDK_SetDocumentsDirectory(""), ZEVORAN_SDK_OK);
    EXPECT_EQ(Settings::documentsDirectory(), fallback);
}

// Every path in bad must give BAD_VALUE and leave the folder set before it in place. The list
// covers relative forms, a regular file, a symbolic link and an over-long path. The long path is
// "/" plus PATH_MAX letters, which is PATH_MAX + 1 characters, so it is too long even before the
// terminator is counted.
TEST_F(PublicSettings, DocumentsFolderRefusesWhatCannotBeOne) {
    zev::sdktest::write_file(dir_ / "a-file", "x");
    // The link points at dir_, which is an existing folder, so its refusal cannot come from a
    // missing target.
    ASSERT_EQ(::symlink(dir_.path().c_str(), (dir_ / "a-link").c_str()), 0);
    const std::string too_long = "/" + std::string(PATH_MAX, 'd');
    const std::string bad[] = {"relative/Documents", "Documents", "./Documents", dir_ / "a-file", dir_ / "a-link",
                               too_long};
    // A known good folder is set first so each refusal can be checked against it. A refusal that
    // fell back to the default would fail the second expectation.
    ASSERT_EQ(ZEVORAN_SDK_SetDocumentsDirectory((dir_ / "kept").c_str()), ZEVORAN_SDK_OK);
    for (const std::string& path : bad) {
        // substr(0, 80) keeps the failure message short for the path that is PATH_MAX + 1
        // characters long.
        EXPECT_EQ(ZEVORAN_SDK_SetDocumentsDirectory(path.c_str()), ZEVORAN_SDK_BAD_VALUE) << path.substr(0, 80);
        EXPECT_EQ(Settings::documentsDirectory(), dir_ / "kept") << "unchanged after " << path.substr(0, 80);
    }
}

// The default 375 x 812 is checked before any set call. Once 414 x 896 is taken, each refused pair
// must leave exactly that size stored.
TEST_F(PublicSettings, ScreenSizeTakesPositiveFiniteSizesOnly) {
    EXPECT_DOUBLE_EQ(Settings::screenSize().width, 375.0);
    EXPECT_DOUBLE_EQ(Settings::screenSize().height, 812.0);
    EXPECT_EQ(ZEVORAN_SDK_SetScreenSize(414.0, 896.0), ZEVORAN_SDK_OK);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    // Each of the first eight pairs spoils only one dimension while the other stays valid, so a
    // check on width alone or height alone would let one through. The last pair, -inf and -inf,
    // spoils both at once.
    const std::pair<double, double> bad[] = {{0.0, 800.0},  {414.0, 0.0},  {-1.0, 800.0}, {414.0, -0.5},
                                             {nan, 800.0},  {414.0, nan},  {inf, 800.0},  {414.0, inf},
                                             {-inf, -inf}};
    for (const auto& [w, h] : bad) {
        EXPECT_EQ(ZEVORAN_SDK_SetScreenSize(w, h), ZEVORAN_SDK_BAD_VALUE) << w << " x " << h;
        EXPECT_DOUBLE_EQ(Settings::screenSize().width, 414.0);
        EXPECT_DOUBLE_EQ(Settings::screenSize().height, 896.0);
    }
    // A fractional width of 0.5 and a height of 1e5 are both taken, so neither a minimum of 1 nor
    // a small upper cap applies at these values.
    EXPECT_EQ(ZEVORAN_SDK_SetScreenSize(0.5, 1e5), ZEVORAN_SDK_OK);
    EXPECT_DOUBLE_EQ(Settings::screenSize().height, 1e5);
}

// Standard error (file descriptor 2) into a file while alive.
class StderrCapture {
public:
    // Flushes stdio first so text buffered before the capture still goes to the real stderr. It
    // keeps a duplicate of descriptor 2 in saved_, then points descriptor 2 at the truncated file,
    // so anything written to descriptor 2 lands in the file.
    explicit StderrCapture(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { finish(); }
    // Restores descriptor 2 only once: setting saved_ to -1 leaves the destructor's later call
    // only rereading the file. Flushing before dup2 pushes stderr text still in the buffer into
    // the file before the descriptor is swapped back. Returns the whole file.
    std::string finish() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
        return zev::sdktest::read_file(path_);
    }

private:
    std::string path_;
    int saved_ = -1;
};

// Holds the lines that collect receives. collect takes the mutex on each call, so calls from
// different threads do not race on the vector.
struct Collected {
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Has the ZEVORAN_SDK_EngineLogHandler form. context is the pointer given to
// ZEVORAN_SDK_SetEngineLog and must point to a Collected. Each call appends the line exactly as
// received.
void collect(const char* line, void* context) {
    auto* c = static_cast<Collected*>(context);
    std::lock_guard<std::mutex> lock(c->mutex);
    c->lines.emplace_back(line);
}

// One engine call that writes one diagnostic line.
void one_engine_line() { ZEVORAN_Face_Release(nullptr); }

class EngineLogSetting : public ::testing::Test {
protected:
    // Puts the engine log back on standard error with no handler. This way a handler whose context
    // is a Collected on the test's stack is not called after the test ends.
    void TearDown() override { ZEVORAN_SDK_SetEngineLog(ZEVORAN_SDK_ENGINE_LOG_STDERR, nullptr, nullptr); }
    TempDir dir_;
};

TEST_F(EngineLogSetting, LinesGoToStandardErrorByDefaultToAHandlerOrNowhere) {
    // Only the start and this tail of the line are checked. The text between the file name and its
    // colon and this tail is left unchecked.
    const std::string line_end = "#1...............(ZEVORAN_Face_Release pHandle NULL).............\n";
    {
        StderrCapture err(dir_ / "default.txt");
        one_engine_line();
        const std::string text = err.finish();
        // rfind with position 0 acts as a prefix test: it returns 0 only when the text starts with
        // the given string.
        EXPECT_EQ(text.rfind("[int ZEVORAN_Face_Release(FACE_ENGINE_HANDLE)] [zevoran_facedet_interface.cpp:", 0), 0u)
            << text;
        // std::min keeps substr in range when the text is shorter than line_end, for example
        // empty. substr(0) then returns the whole text and the comparison fails, where subtracting
        // line_end.size() would wrap around and substr would throw out_of_range.
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), line_end.size())), line_end);
    }

    Collected got;
    ASSERT_EQ(ZEVORAN_SDK_SetEngineLog(ZEVORAN_SDK_ENGINE_LOG_HANDLER, collect, &got), ZEVORAN_SDK_OK);
    {
        StderrCapture err(dir_ / "handler.txt");
        one_engine_line();
        EXPECT_EQ(err.finish(), "") << "the handler takes the line instead";
    }
    ASSERT_EQ(got.lines.size(), 1u);
    EXPECT_EQ(got.lines[0].rfind("[int ZEVORAN_Face_Release(FACE_ENGINE_HANDLE)] [zevoran_facedet_interface.cpp:", 0),
              0u);
    // The handler receives the same text that standard error would have shown, with the trailing
    // line feed included.
    EXPECT_EQ(got.lines[0].substr(got.lines[0].size() - line_end.size()), line_end) << "as written, line feed too";

    ASSERT_EQ(ZEVORAN_SDK_SetEngineLog(ZEVORAN_SDK_ENGINE_LOG_OFF, nullptr, nullptr), ZEVORAN_SDK_OK);
    {
        StderrCapture err(dir_ / "off.txt");
        one_engine_line();
        EXPECT_EQ(err.finish(), "");
    }
    // The count is still 1 after OFF, so switching destinations drops the handler as well as
    // stopping the output.
    EXPECT_EQ(got.lines.size(), 1u) << "the handler given before is no longer called";

    ASSERT_EQ(ZEVORAN_SDK_SetEngineLog(ZEVORAN_SDK_ENGINE_LOG_STDERR, nullptr, nullptr), ZEVORAN_SDK_OK);
    StderrCapture err(dir_ / "again.txt");
    one_engine_line();
    EXPECT_NE(err.finish().find(line_end), std::string::npos) << "back on standard error";
}

// With a handler installed, six combinations are refused: HANDLER without a function, a function
// together with OFF or STDERR, and the unknown destinations 3, -1 and INT_MAX. Each call passes
// &other, so a call taken by mistake would show up later as a line in other.
TEST_F(EngineLogSetting, BadCombinationsAreRefusedAndChangeNothing) {
    Collected got;
    ASSERT_EQ(ZEVORAN_SDK_SetEngineLog(ZEVORAN_SDK_ENGINE_LOG_HANDLER, collect, &got), ZEVORAN_SDK_OK);
    Collected other;
    const struct {
        int destination;
        ZEVORAN_SDK_EngineLogHandler handler;
    } bad[] = {
        {ZEVORAN_SDK_ENGINE_LOG_HANDLER, nullptr}, {ZEVORAN_SDK_ENGINE_LOG_OFF, collect},
        {ZEVORAN_SDK_ENGINE_LOG_STDERR, collect},  {3, nullptr},
        {-1, collect},                             {INT_MAX, nullptr},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(ZEVORAN_SDK_SetEngineLog(b.destination, b.handler, &other), ZEVORAN_SDK_BAD_VALUE) << b.destination;
    }
    // One line afterwards: got receives it and other stays empty, which shows that no refused call
    // replaced the handler.
    one_engine_line();
    EXPECT_EQ(got.lines.size(), 1u) << "the first handler still takes the lines";
    EXPECT_TRUE(other.lines.empty());
}

class KitLogSetting : public ::testing::Test {
protected:
    // The log file is written to dir_/zevoran_log.txt, which is what logFile reads.
    void SetUp() override { Settings::setDocumentsDirectory(dir_.path()); }
    void TearDown() override {
        // Results level with to_file 0, the values the first test finds in effect before any
        // SetLog call.
        ZEVORAN_SDK_SetLog(ZEVORAN_SDK_LOG_RESULTS, 0);
        Settings::reset();
    }
    // One line of each kind; the console lines that arrived.
    std::vector<std::string> writeOneOfEach() {
        // Writes one line through each of three paths: console_write directly, then an error line
        // and a debug line through ZEVLogger. It returns the console lines in the order they
        // arrived, so the level's filter shows up as which entries are present.
        zev::sdktest::ConsoleCapture console;
        zev::platform::console_write("result line");
        ZEVLogger::logError("an error");
        ZEVLogger::logDebug("a detail");
        return console.lines();
    }
    std::string logFile() const { return zev::sdktest::read_file(dir_ / "zevoran_log.txt"); }
    TempDir dir_;
};

TEST_F(KitLogSetting, EachLevelLetsThroughItsLinesAndOffNone) {
    const std::string error = "\x1b[fg255,0,0;ERROR|an error\x1b[;";
    const struct {
        int level;
        std::vector<std::string> console;
    } levels[] = {
        {ZEVORAN_SDK_LOG_OFF, {}},
        {ZEVORAN_SDK_LOG_RESULTS, {"result line"}},
        {ZEVORAN_SDK_LOG_ERRORS, {"result line", error}},
        {ZEVORAN_SDK_LOG_DEBUG, {"result line", error, "DEBUG|a detail"}},
    };
    // Checked before any SetLog call, so this row is the level in effect from the start.
    EXPECT_EQ(writeOneOfEach(), levels[1].console) << "the default";
    // The rows run from OFF to DEBUG, and each one adds a single line to the row before it, so
    // each level also passes everything the lower levels pass.
    for (const auto& l : levels) {
        ASSERT_EQ(ZEVORAN_SDK_SetLog(l.level, 0), ZEVORAN_SDK_OK) << l.level;
        EXPECT_EQ(writeOneOfEach(), l.console) << "level " << l.level;
    }
    // Every SetLog call passed 0 for to_file, so after twelve written lines the file must still be
    // empty.
    EXPECT_EQ(logFile(), "") << "no file without to_file";
}

TEST_F(KitLogSetting, ToFileAppendsTheLinesTheLevelLetsThrough) {
    ASSERT_EQ(ZEVORAN_SDK_SetLog(ZEVORAN_SDK_LOG_ERRORS, 1), ZEVORAN_SDK_OK);
    writeOneOfEach();
    const std::string errors_only = logFile();
    // The leading space in the search text means the file line has text before ERROR. The line
    // ends with a line feed.
    EXPECT_NE(errors_only.find(" ERROR|an error\n"), std::string::npos) << errors_only;
    EXPECT_EQ(errors_only.find("DEBUG|"), std::string::npos);
    EXPECT_EQ(errors_only.find("result line"), std::string::npos) << "the result line is the console's only";

    // With OFF and to_file 1, the file must keep exactly its earlier content: nothing is appended
    // and nothing is truncated.
    ASSERT_EQ(ZEVORAN_SDK_SetLog(ZEVORAN_SDK_LOG_OFF, 1), ZEVORAN_SDK_OK);
    writeOneOfEach();
    EXPECT_EQ(logFile(), errors_only) << "off writes no file either";
}

TEST_F(KitLogSetting, UnknownValuesAreRefusedAndChangeNothing) {
    ASSERT_EQ(ZEVORAN_SDK_SetLog(ZEVORAN_SDK_LOG_ERRORS, 0), ZEVORAN_SDK_OK);
    // Each pair holds at least one value that SetLog refuses, and the last pair holds two.
    const std::pair<int, int> bad[] = {{-2, 0}, {2, 0}, {3, 0}, {5, 0}, {INT_MAX, 0}, {0, 2}, {0, -1}, {-1, 7}};
    for (const auto& [level, to_file] : bad) {
        EXPECT_EQ(ZEVORAN_SDK_SetLog(level, to_file), ZEVORAN_SDK_BAD_VALUE) << level << ", " << to_file;
    }
    EXPECT_EQ(ZEVLogger::logLevel(), ZEVORAN_SDK_LOG_ERRORS);
    // Two lines means the results and error lines still pass, so the level set first is still in
    // force.
    EXPECT_EQ(writeOneOfEach().size(), 2u) << "still the result and error lines";
    // The level set first used to_file 0, and no refused call switched the file on.
    EXPECT_EQ(logFile(), "");
}

}  // namespace
