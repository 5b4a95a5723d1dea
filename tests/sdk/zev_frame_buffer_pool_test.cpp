// The frame buffer pool behind the queued frame records: buffers come back and go out again, a
// few spares at most, nothing kept after a trim, and records hand their buffers back when freed.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "SilentAuth/ZEVImage.h"
#include "SilentAuth/frame_buffer_pool.h"

using zev::sdk::FrameBufferPool;

namespace {

// take returns a buffer of at least the asked size and never hands out one that is still out. give
// puts a buffer back as a spare, so the 1000-byte spare serves the later 800-byte request.
TEST(FrameBufferPool, ReusesAFreedBufferForTheNextFrame) {
    FrameBufferPool pool;
    unsigned char* first = pool.take(1000);
    ASSERT_NE(first, nullptr);
    first[999] = 7;  // the whole size is usable
    unsigned char* second = pool.take(1000);
    EXPECT_NE(second, first) << "a buffer that is out is not handed out twice";
    EXPECT_EQ(pool.outCount(), 2u);
    EXPECT_TRUE(pool.give(first));
    EXPECT_EQ(pool.take(800), first) << "a spare that is large enough";
    EXPECT_TRUE(pool.give(first));
    EXPECT_TRUE(pool.give(second));
    EXPECT_EQ(pool.spareCount(), 2u);
    EXPECT_EQ(pool.outCount(), 0u);

    // A day of frames takes no new buffer.
    std::set<unsigned char*> seen;
    // Each round takes two buffers and gives two back while two spares are waiting, so only first
    // and second ever come out.
    for (int i = 0; i < 100; ++i) {
        unsigned char* judged = pool.take(1000);
        unsigned char* queued = pool.take(1000);
        seen.insert(judged);
        seen.insert(queued);
        pool.give(judged);
        pool.give(queued);
    }
    EXPECT_EQ(seen, (std::set<unsigned char*>{first, second}));
}

// Five buffers come back but only kMaxSpare stay as spares, so kMaxSpare is at most 5 here. give
// answers false for a pointer the pool never made, for null, and for a second return of the same
// buffer.
TEST(FrameBufferPool, KeepsFewSparesAndRefusesStrangers) {
    FrameBufferPool pool;
    std::vector<unsigned char*> out;
    for (int i = 0; i < 5; ++i) out.push_back(pool.take(64));
    for (unsigned char* b : out) EXPECT_TRUE(pool.give(b));
    EXPECT_EQ(pool.spareCount(), FrameBufferPool::kMaxSpare);
    unsigned char stranger[4] = {};
    EXPECT_FALSE(pool.give(stranger));
    EXPECT_FALSE(pool.give(nullptr));
    unsigned char* b = pool.take(64);
    EXPECT_TRUE(pool.give(b));
    EXPECT_FALSE(pool.give(b)) << "handed back twice";
}

// The only spare holds 640*480*4 = 1,228,800 bytes, which is too small for 1920*1080*4 =
// 8,294,400. take therefore releases it and makes a new buffer, and the write to the last byte
// checks the full size.
TEST(FrameBufferPool, ALargerFrameReplacesASpareThatNoLongerFits) {
    FrameBufferPool pool;
    unsigned char* small = pool.take(640 * 480 * 4);
    pool.give(small);
    unsigned char* large = pool.take(1920 * 1080 * 4);
    large[1920 * 1080 * 4 - 1] = 1;
    EXPECT_EQ(pool.spareCount(), 0u) << "the small spare made room";
    pool.give(large);
    EXPECT_EQ(pool.take(640 * 480 * 4), large) << "a larger spare serves a smaller frame";
    pool.give(large);
}

// After trim the pool keeps nothing: a is dropped, and b is accepted on return but not kept. Only
// the next take turns spare-keeping back on.
TEST(FrameBufferPool, TrimFreesSparesAndWhatComesBackUntilTheNextTake) {
    FrameBufferPool pool;
    unsigned char* a = pool.take(100);
    unsigned char* b = pool.take(100);
    pool.give(a);
    pool.trim();
    EXPECT_EQ(pool.spareCount(), 0u);
    EXPECT_TRUE(pool.give(b)) << "a buffer still out comes back after the trim";
    EXPECT_EQ(pool.spareCount(), 0u) << "and is freed";
    EXPECT_EQ(pool.outCount(), 0u);
    unsigned char* c = pool.take(100);
    pool.give(c);
    EXPECT_EQ(pool.spareCount(), 1u) << "spares are kept again";
}

// Four threads each take and give 200 times. Writing the first and last byte checks that no two
// threads hold the same 256-byte buffer at once, and the pool must end with nothing out.
TEST(FrameBufferPool, TakesAndGivesFromSeveralThreads) {
    FrameBufferPool pool;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool, t] {
            for (int i = 0; i < 200; ++i) {
                unsigned char* b = pool.take(256);
                b[0] = static_cast<unsigned char>(t);
                b[255] = static_cast<unsigned char>(t);
                EXPECT_EQ(b[0], b[255]);
                EXPECT_TRUE(pool.give(b));
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(pool.outCount(), 0u);
    EXPECT_LE(pool.spareCount(), FrameBufferPool::kMaxSpare);
}

TEST(FrameBufferPool, FrameRecordsUseTheSharedPool) {
    FrameBufferPool& pool = FrameBufferPool::shared();
    // The shared pool is global and may already hold buffers from other tests, so counts are
    // compared with the value read before.
    const std::size_t out_before = pool.outCount();
    const std::vector<unsigned char> pixels(48 * 64 * 4, 9);
    // 48*64*4 = 12,288 bytes are drawn from the shared pool and filled with the pixels. freeRecord
    // hands the buffer back, so outCount returns to its old value.
    ZEVImageData* record = ZEVImage::makeRecord(48, 64, static_cast<int32_t>(pixels.size()), pixels.data());
    EXPECT_EQ(pool.outCount(), out_before + 1);
    EXPECT_EQ(record->data[pixels.size() - 1], 9);
    unsigned char* buffer = record->data;
    ZEVImage::freeRecord(record);
    EXPECT_EQ(pool.outCount(), out_before);
    record = ZEVImage::makeRecord(48, 64, static_cast<int32_t>(pixels.size()), pixels.data());
    EXPECT_EQ(record->data, buffer) << "the next frame reuses it";
    ZEVImage::freeRecord(record);

    // A record whose pixels the pool did not make is still freed (delete[]).
    auto* own = new ZEVImageData();
    own->data = new unsigned char[16];
    own->size = 16;
    ZEVImage::freeRecord(own);
}

}  // namespace
