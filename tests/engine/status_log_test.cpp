/*
 * Tests the engine's status log, a shared queue of text lines that ZEVORAN_GetLog hands out as one
 * Text record and ZEVORAN_ReleaseLog frees. The fixture empties g_log_queue before and after each
 * test so no lines carry over, and log_ captures the engine's own log so tests can count its
 * messages. The cases cover empty and null calls, frame sampling in facedet_processed_log, the
 * hundred-line cap, queue emptying on handle creation and release, and ZEVORAN_Face_GetLog.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/status_log.h"
#include "interface/facedet_backend.h"
#include "log_capture.h"
#include "testing/backend_probe.h"
#include "text_shape.h"
#include "zevoran_facedet_interface.h"

namespace {

class StatusLog : public ::testing::Test {
protected:
    void SetUp() override { g_log_queue.clear(); }
    void TearDown() override { g_log_queue.clear(); }
    zev::LogCapture log_;
};

// Takes the whole queue as one string and releases the record; any nonzero result, such as -4 on
// an empty queue, gives an empty string.
std::string drain() {
    Text t{};
    if (ZEVORAN_GetLog(&t) != 0) return "";
    std::string s(reinterpret_cast<char*>(t.data), static_cast<size_t>(t.len));
    ZEVORAN_ReleaseLog(&t);
    return s;
}

TEST_F(StatusLog, EmptyQueueGivesMinusFourAndLeavesDataAlone) {
    Text t{};
    unsigned char marker = 0;
    t.data = &marker;
    t.len = 77;
    // Filling name with 'x' shows that GetLog zeroes it even when it fails.
    std::memset(t.name, 'x', sizeof t.name);
    EXPECT_EQ(ZEVORAN_GetLog(&t), -4);
    EXPECT_EQ(t.len, 0);
    EXPECT_EQ(t.data, &marker);
    for (char c : t.name) EXPECT_EQ(c, 0);
}

TEST_F(StatusLog, SamplingKeepsFirstFramesEveryFifthAndTellingCodes) {
    struct Case {
        int frame;
        int code;
        bool kept;
    };
    // Frames 1 to 5 keep every code; after that FACE_NO_READY and FACE_PROCESS lines are kept only
    // on frame 10 here, while success and error codes are kept on any frame, such as frame 7 with
    // FACE_ONE_SUCCESS.
    const Case cases[] = {
        {1, FACE_NO_READY, true},   {2, FACE_PROCESS, true},     {3, FACE_NO_READY, true},
        {4, FACE_PROCESS, true},    {5, FACE_NO_READY, true},    {6, FACE_NO_READY, false},
        {7, FACE_PROCESS, false},   {8, FACE_NO_READY, false},   {9, FACE_PROCESS, false},
        {10, FACE_PROCESS, true},   {7, FACE_ONE_SUCCESS, true}, {11, FACE_SUCCESS, true},
        {12, FACE_ERROR_NULL, true}, {13, FACE_ERROR_ACTION, true},
    };
    CZevoranFaceDetBackend backend;
    for (const Case& c : cases) {
        // Each case starts empty, so the queue holds exactly 0 or 1 lines afterwards.
        g_log_queue.clear();
        log_.clear();
        zev::testing::backend_fields(backend).m_frameCount = c.frame;
        zev::testing::backend_parts(backend).action.facedet_processed_log("line\n", c.code);
        EXPECT_EQ(g_log_queue.size(), c.kept ? 1u : 0u) << "frame " << c.frame << " code " << c.code;
        EXPECT_EQ(log_.count("facedet_processed_log"), c.kept ? 1 : 0);
    }
}

TEST_F(StatusLog, KeepsTheNewestHundredLinesInOrder) {
    for (int i = 0; i < 150; ++i) WriteLog("line " + std::to_string(i) + "\n");
    EXPECT_EQ(g_log_queue.size(), 100u);

    Text t{};
    ASSERT_EQ(ZEVORAN_GetLog(&t), 0);
    std::string expected;
    for (int i = 50; i < 150; ++i) expected += "line " + std::to_string(i) + "\n";
    ASSERT_EQ(t.len, static_cast<int>(expected.size()));
    EXPECT_EQ(std::memcmp(t.data, expected.data(), expected.size()), 0);
    EXPECT_TRUE(zev::testdata::has_shape(t.name, "9999-99-99-99-99-99-999999.log"))
        << t.name;
    EXPECT_TRUE(log_.contains("ZEVORAN_GetLog-data: line 50"));

    EXPECT_EQ(ZEVORAN_ReleaseLog(&t), 0);
    // Release sets data to null, so a second release of the same record returns -2.
    EXPECT_EQ(t.data, nullptr);
    EXPECT_EQ(ZEVORAN_ReleaseLog(&t), -2);

    // GetLog took every line, so a new call finds the queue empty.
    Text again{};
    EXPECT_EQ(ZEVORAN_GetLog(&again), -4);
}

TEST_F(StatusLog, DataHasExactlyLenBytes) {
    WriteLog("abc\n");
    Text t{};
    ASSERT_EQ(ZEVORAN_GetLog(&t), 0);
    EXPECT_EQ(t.len, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.data), 4), "abc\n");
    ZEVORAN_ReleaseLog(&t);
}

TEST_F(StatusLog, NullRecordLeavesTheQueue) {
    WriteLog("kept\n");
    EXPECT_EQ(ZEVORAN_GetLog(nullptr), -4);
    EXPECT_EQ(log_.count("#1...........(ZEVORAN_GetLog)............"), 1);
    // The kept line is still queued after the null call.
    EXPECT_EQ(drain(), "kept\n");
    EXPECT_EQ(ZEVORAN_ReleaseLog(nullptr), -2);
}

TEST_F(StatusLog, HandlesEmptyTheSharedQueue) {
    FACE_ENGINE_HANDLE first = ZEVORAN_Face_Initialize(0, nullptr);
    ASSERT_NE(first, nullptr);
    WriteLog("from first\n");
    FACE_ENGINE_HANDLE second = ZEVORAN_Face_Initialize(0, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(g_log_queue.empty()) << "creating a handle empties the status lines";
    WriteLog("from second\n");
    EXPECT_EQ(ZEVORAN_Face_Release(first), 0);
    EXPECT_TRUE(g_log_queue.empty()) << "releasing any handle empties them";
    EXPECT_EQ(ZEVORAN_Face_Release(second), 0);
}

TEST_F(StatusLog, FaceGetLogAlwaysReportsAnEmptyLog) {
    FACE_ENGINE_HANDLE h = ZEVORAN_Face_Initialize(0, nullptr);
    ASSERT_NE(h, nullptr);
    char buffer[4] = {'a', 'b', 'c', 'd'};
    unsigned int length = 10;
    // A nonzero length is set to 0 and the buffer is untouched; a zero or null length or a null
    // handle gives -4 and leaves the length as it was.
    EXPECT_EQ(ZEVORAN_Face_GetLog(h, buffer, &length), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer[0], 'a');
    length = 0;
    EXPECT_EQ(ZEVORAN_Face_GetLog(h, buffer, &length), -4);
    EXPECT_EQ(ZEVORAN_Face_GetLog(h, buffer, nullptr), -4);
    length = 3;
    EXPECT_EQ(ZEVORAN_Face_GetLog(nullptr, buffer, &length), -4);
    EXPECT_EQ(length, 3u);
    ZEVORAN_Face_Release(h);
}

}  // namespace
