// The engine's JPEG decoder takes only whole, clean streams of a bounded number of scans: a stream
// that ends early or that the decoder has to warn about is refused instead of being filled in, and
// so is a progressive stream of more scans than the limit.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "core/jpeg_codec.h"
#include "core/jpeg_scans.h"
#include "frames.h"
#include "jpeg_streams.h"
#include "progressive_jpeg.h"
#include "test_data.h"

namespace {

using zev::JpegDecode;
namespace testjpeg = zev::testjpeg;

using Bytes = std::vector<unsigned char>;

// Uses the astronaut test picture when it can be read; otherwise uses a 300-row by 260-column
// picture of uniform noise, so the refusal tests still run without the data file.
cv::Mat face_picture() {
    cv::Mat portrait = zev::read_bgr(zev::testdata::astronaut_png());
    if (!portrait.empty()) return portrait;
    cv::Mat picture(300, 260, CV_8UC3);
    cv::randu(picture, 0, 256);
    return picture;
}

// Where the `n`th scan (counted from 1) begins: its SOS marker.
std::size_t scan_start(const Bytes& jpeg, int n) {
    // Counting starts at offset 2, past the SOI marker, and each 0xFF 0xDA pair counts once. When
    // the stream holds fewer than `n` such pairs the whole length is returned, so cut_at then
    // keeps the stream intact. For example, n = 3 gives the start of the third scan, and cutting
    // there leaves exactly two scans.
    int seen = 0;
    for (std::size_t at = 2; at + 1 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA && ++seen == n) return at;
    }
    return jpeg.size();
}

// Copies the first `n` bytes; `n` must not exceed the stream's size.
Bytes cut_at(const Bytes& jpeg, std::size_t n) { return Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(n)); }

// Bytes between the first segment (APP0) and the next marker: the decoder skips them with a warning.
Bytes with_stray_bytes(Bytes jpeg) {
    // The length field at bytes 4 and 5 is big-endian and counts itself, so the first segment ends
    // at 4 plus that length. For example, a length of 16 puts the stray bytes at offset 20. This
    // assumes the segment directly follows SOI.
    const long after_app0 = 4 + ((static_cast<long>(jpeg[4]) << 8) | jpeg[5]);
    jpeg.insert(jpeg.begin() + after_app0, {0x12, 0x34, 0x56});
    return jpeg;
}

// A marker written over the middle of the scan's data: the entropy-coded data ends too soon.
Bytes with_marker_in_scan(Bytes jpeg) {
    // The split point lies halfway between the first SOS and the end of the stream. The two bytes
    // written there form a restart-marker code in the middle of the entropy-coded data.
    const std::size_t middle = scan_start(jpeg, 1) + (jpeg.size() - scan_start(jpeg, 1)) / 2;
    jpeg[middle] = 0xFF;
    jpeg[middle + 1] = 0xD5;
    return jpeg;
}

// Each damaged stream must make decode_jpeg return Refused and leave its output empty. Meanwhile
// cv::imdecode still yields a picture for every case except the two cut progressive streams, which
// shows these are inputs a lenient reader would fill in.
TEST(JpegRefusals, StreamsThatEndEarlyOrThatTheDecoderWarnsAboutAreRefused) {
    const cv::Mat face = face_picture();
    const Bytes baseline = testjpeg::encoded(face, ".jpg", {cv::IMWRITE_JPEG_QUALITY, 95});
    const Bytes progressive = testjpeg::encoded(face, ".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
    const struct {
        const char* what;
        Bytes bytes;
        bool lenient_reads = true;  // OpenCV's reader makes a picture of it
    } cases[] = {
        {"cut at half", cut_at(baseline, baseline.size() / 2)},
        {"cut inside the last scan bytes", cut_at(baseline, baseline.size() - 10)},
        {"no end marker", cut_at(baseline, baseline.size() - 2)},
        {"progressive, cut after two of its scans", cut_at(progressive, scan_start(progressive, 3)), false},
        {"progressive, cut inside its last scan", cut_at(progressive, progressive.size() - 10), false},
        {"stray bytes between markers", with_stray_bytes(baseline)},
        {"a marker inside the scan data", with_marker_in_scan(baseline)},
        {"a header alone, at the side limit", testjpeg::header_claiming(zev::kMaxJpegSide, 64)},
    };
    cv::Mat whole;
    // Both source streams must decode cleanly first, so that each refusal below comes from the
    // damage and not from the encoding.
    ASSERT_EQ(zev::decode_jpeg(baseline.data(), baseline.size(), whole), JpegDecode::Ok);
    ASSERT_EQ(zev::decode_jpeg(progressive.data(), progressive.size(), whole), JpegDecode::Ok);
    for (const auto& c : cases) {
        EXPECT_EQ(cv::imdecode(c.bytes, cv::IMREAD_COLOR).empty(), !c.lenient_reads) << c.what;
        // The output starts non-empty (4 x 4), so the emptiness check proves a refusal clears
        // whatever the caller passed in.
        cv::Mat out(4, 4, CV_8UC3);
        EXPECT_EQ(zev::decode_jpeg(c.bytes.data(), c.bytes.size(), out), JpegDecode::Refused) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

// With a large limit the count is exact. With a limit of 3, counting stops at the fourth scan, one
// past the limit, which is enough to tell a stream that exceeds it: 10 scans give 4, and 1 scan
// gives 1. Restart markers do not add scans.
TEST(JpegRefusals, ScansAreCountedAsTheDecoderMeetsThem) {
    cv::Mat picture(64, 80, CV_8UC3);
    cv::randu(picture, 0, 256);
    cv::Mat grey(64, 80, CV_8UC1);
    cv::randu(grey, 0, 256);
    const struct {
        const char* what;
        Bytes bytes;
        std::size_t scans;
    } cases[] = {
        {"baseline", testjpeg::encoded(picture, ".jpg"), 1},
        {"baseline with restart markers", testjpeg::encoded(picture, ".jpg", {cv::IMWRITE_JPEG_RST_INTERVAL, 1}), 1},
        {"the library's own progression, colour", testjpeg::encoded(picture, ".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1}),
         10},
        {"the library's own progression, grey", testjpeg::encoded(grey, ".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1}), 6},
        {"4 scans", testjpeg::progressive_with_scans(picture, 4), 4},
        {"at the limit", testjpeg::progressive_with_scans(picture, static_cast<int>(zev::kMaxJpegScans)),
         zev::kMaxJpegScans},
        {"most scans written", testjpeg::progressive_with_scans(picture, testjpeg::kMostProgressiveScans),
         static_cast<std::size_t>(testjpeg::kMostProgressiveScans)},
    };
    for (const auto& c : cases) {
        // An empty stream here means the encoder did not produce the requested layout, so the
        // counts below would mean nothing.
        ASSERT_FALSE(c.bytes.empty()) << c.what;
        EXPECT_EQ(zev::count_jpeg_scans(c.bytes.data(), c.bytes.size(), 1000), c.scans) << c.what;
        EXPECT_EQ(zev::count_jpeg_scans(c.bytes.data(), c.bytes.size(), 3), std::min<std::size_t>(c.scans, 4))
            << c.what << ": counting stops past the limit it is given";
    }
}

// Streams at or below kMaxJpegScans decode; one scan more is refused, and so is the largest scan
// count the helper writes.
TEST(JpegRefusals, ProgressiveStreamsOfMoreScansThanTheLimitAreRefused) {
    const cv::Mat face = face_picture();
    const int limit = static_cast<int>(zev::kMaxJpegScans);
    const struct {
        int scans;
        JpegDecode expected;
    } cases[] = {
        {4, JpegDecode::Ok},
        {limit, JpegDecode::Ok},
        {limit + 1, JpegDecode::Refused},
        {testjpeg::kMostProgressiveScans, JpegDecode::Refused},
    };
    for (const auto& c : cases) {
        const Bytes bytes = testjpeg::progressive_with_scans(face, c.scans);
        ASSERT_FALSE(bytes.empty()) << c.scans;
        const cv::Mat lenient = cv::imdecode(bytes, cv::IMREAD_COLOR);
        // OpenCV must read every stream at full size, so a refusal can only come from the scan
        // count.
        ASSERT_EQ(lenient.size(), face.size()) << c.scans << ": a valid stream";
        cv::Mat out;
        EXPECT_EQ(zev::decode_jpeg(bytes.data(), bytes.size(), out), c.expected) << c.scans << " scans";
        if (c.expected == JpegDecode::Ok) {
            // An accepted stream must decode pixel for pixel like OpenCV's own decoder.
            EXPECT_EQ(cv::norm(out, lenient, cv::NORM_INF), 0.0) << c.scans << " scans";
        }
    }
}

}  // namespace
