// Replays the seed corpora of the engine's fuzz targets (JPEG decoding, camera frame records) and a
// few edge inputs through the targets' property checks, so the checks run in every test run.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "../fuzz/corpus_files.h"
#include "../fuzz/frame_input_check.h"
#include "../fuzz/jpeg_decode_check.h"
#include "jpeg_streams.h"

namespace {

TEST(FuzzSeeds, JpegDecodeCorpus) {
    // Each check returns an empty message when its properties hold, so any text is a failure
    // naming the seed.
    const auto seeds = zev::fuzz::corpus_seeds("jpeg_decode");
    for (const auto& seed : seeds) EXPECT_EQ(zev::fuzz::check_jpeg_decode(seed.data(), seed.size()), "") << seed.name;
    // At least 12 seeds, so an empty or misplaced corpus fails instead of passing with no checks.
    EXPECT_GE(seeds.size(), 12u);
    // Headers that only claim sides: 1, the decoder's limit, one past it, and 65535, the largest a
    // 16-bit JPEG dimension field holds.
    for (const int side : {1, zev::kMaxJpegSide, zev::kMaxJpegSide + 1, 65535}) {
        const std::vector<unsigned char> bytes = zev::testjpeg::header_claiming(side, side);
        EXPECT_EQ(zev::fuzz::check_jpeg_decode(bytes.data(), bytes.size()), "") << side;
    }
}

std::string frame_input(int32_t width, int32_t height, int32_t size, int32_t rotation, unsigned char flags,
                        std::size_t pixel_bytes) {
    // Width, height, size and rotation fill bytes 0 to 15 as 32-bit fields, the flags go in byte
    // 16, and every pixel byte is 0x5a.
    std::string input(zev::fuzz::kFrameHeaderBytes, '\0');
    std::memcpy(&input[0], &width, 4);  // little-endian machines only, like the targets
    std::memcpy(&input[4], &height, 4);
    std::memcpy(&input[8], &size, 4);
    std::memcpy(&input[12], &rotation, 4);
    input[16] = static_cast<char>(flags);
    return input + std::string(pixel_bytes, '\x5a');
}

TEST(FuzzSeeds, FrameInputCorpus) {
    const auto seeds = zev::fuzz::corpus_seeds("frame_input");
    for (const auto& seed : seeds) EXPECT_EQ(zev::fuzz::check_frame_input(seed.data(), seed.size()), "") << seed.name;
    EXPECT_GE(seeds.size(), 8u);
    for (const int rotation : {0, 90, 180, 270, -90, 181, 450, -540, INT_MAX, INT_MIN}) {
        for (unsigned char flags = 0; flags < 8; ++flags) {
            // A 7 x 3 frame at four bytes a pixel is 84 bytes, and exactly 84 follow. Every
            // rotation is paired with each flags value from 0 to 7.
            const std::string input = frame_input(7, 3, 84, rotation, flags, 84);
            EXPECT_EQ(zev::fuzz::check_frame_input(reinterpret_cast<const unsigned char*>(input.data()), input.size()), "")
                << rotation << " " << int(flags);
        }
    }
    for (const auto& [width, height] : {std::pair{INT_MAX, INT_MAX}, std::pair{INT_MAX / 4, 1}, std::pair{1, INT_MAX}}) {
        // The sides either overflow or, for INT_MAX / 4 x 1, claim far more than the 64 bytes that
        // follow; the checks must hold without reading past them.
        const std::string input = frame_input(width, height, INT_MAX, 0, 7, 64);
        EXPECT_EQ(zev::fuzz::check_frame_input(reinterpret_cast<const unsigned char*>(input.data()), input.size()), "");
    }
}

}  // namespace
