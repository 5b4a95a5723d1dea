/*
 * Collects what the loaded library hands out and prepares and checks each host test. A global
 * gtest environment loads the kit once before any test and, at program end, resets its hooks,
 * detaches the engine and shuts it down. HostTest::SetUp resets the hooks and the scripted engine,
 * then installs the engine, a manual clock at kStartTime, the scripted accelerometer and two sinks
 * that feed LibraryOutput, and opens the filter last. TearDown undoes these settings and then
 * checks the engine's call records. LibraryOutput guards its lines and JPEGs with one mutex, and
 * addJpeg wakes waiters in waitForJpegs.
 */
#include "host_fixture.h"

#include <thread>

namespace zev::hosttest {

namespace {

// The library's sinks take plain function pointers, so these forward to the singleton and ignore
// the user-data pointer.
void collect_line(const char* line, void*) { LibraryOutput::instance().addLine(line); }
void collect_jpeg(const unsigned char* jpeg, int size, void*) { LibraryOutput::instance().addJpeg(jpeg, size); }

// Loads the kit once for the whole program and ends its threads at the end.
class KitEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(TestHost::loadLibrary(ZEV_LIBRARY_PATH, error)) << error;
    }
    void TearDown() override {
        // If loading failed in SetUp there is nothing to shut down.
        if (TestHost::library() == nullptr) return;
        TestHost::hooks().reset();
        TestHost::hooks().set_engine(nullptr);
        TestHost::hooks().shutdown();
    }
};

// Registering during static initialisation lets gtest own and run the environment without any call
// from main.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new KitEnvironment);

}  // namespace

LibraryOutput& LibraryOutput::instance() {
    // Allocated and never deleted, so a callback from a library thread during process exit never
    // meets a destroyed mutex.
    static auto* output = new LibraryOutput;
    return *output;
}

void LibraryOutput::addLine(const char* line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(line);
}

void LibraryOutput::addJpeg(const unsigned char* jpeg, int size) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jpegs_.emplace_back(jpeg, jpeg + size);
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    changed_.notify_all();
}

std::vector<std::string> LibraryOutput::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::size_t LibraryOutput::countLines(const std::string& line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
}

std::vector<std::vector<unsigned char>> LibraryOutput::jpegs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return jpegs_;
}

bool LibraryOutput::waitForJpegs(std::size_t n, std::chrono::milliseconds wait) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate guards against spurious wakeups and returns true at once if `n` is already
    // reached (always for n = 0); false means the wait ran out.
    return changed_.wait_for(lock, wait, [&] { return jpegs_.size() >= n; });
}

void LibraryOutput::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
    jpegs_.clear();
}

void HostTest::SetUp() {
    ASSERT_NE(TestHost::library(), nullptr) << "the kit's library is not loaded";
    // Hooks and engine are reset before the engine is installed, so no state from the previous
    // test carries over.
    hooks().reset();
    engine().reset();
    hooks().set_engine(ScriptedEngine::table());
    hooks().set_media_time(kStartTime);
    hooks().use_scripted_accelerometer();
    hooks().set_console_sink(collect_line, nullptr);
    hooks().set_verification_sink(collect_jpeg, nullptr);
    TestHost::control().setAvailable(true);
    events().clear();
    output().clear();
    // Opened only after every hook and sink is in place, so the filter starts with this test's
    // setup.
    ASSERT_TRUE(host_.openFilter()) << "no \"alive\" filter";
}

void HostTest::TearDown() {
    host_.stopStreaming();
    host_.closeFilter();
    hooks().reset();
    hooks().set_console_sink(nullptr, nullptr);
    hooks().set_verification_sink(nullptr, nullptr);
    hooks().set_engine(nullptr);
    hooks().use_default_accelerometer();
    hooks().use_system_clock();
    TestHost::control().setAvailable(true);
    TestHost::control().setEventListener(nullptr);
    // maxOverlap at most 1 means engine calls never ran concurrently.
    EXPECT_LE(engine().maxOverlap(), 1) << "engine calls overlapped";
    EXPECT_EQ(engine().badHandleCalls(), 0) << "an engine call used a released handle";
    EXPECT_EQ(engine().openHandles(), 0) << "an engine handle stayed open";
}

void HostTest::tilt(double y) {
    // Exactly one watch must take the reading; waiting on the main queue makes it delivered before
    // the test goes on.
    ASSERT_EQ(hooks().push_acceleration(0.0, y, 0.0), 1) << "no accelerometer watch";
    hooks().wait_main_queue();
}

bool HostTest::waitUntil(const std::function<bool()>& done) {
    // Measured on the steady clock, not the manual media clock the tests move.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void HostTest::startUpright() {
    host_.start();
    upright();
}

void HostTest::skipFrames() {
    // Tags 200 to 209 set the skipped frames apart from the default tag 7.
    for (int i = 0; i < 10; ++i) host_.sendFrame(frame(200 + i));
}

void HostTest::startReady() {
    startUpright();
    skipFrames();
}

}  // namespace zev::hosttest
