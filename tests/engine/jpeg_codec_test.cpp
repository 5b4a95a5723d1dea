// The engine's JPEG codec on libjpeg-turbo: the pictures it writes and reads are the ones OpenCV's
// codec wrote and read before, it reads JPEG only, and it refuses headers beyond its side limit.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "core/jpeg_codec.h"
#include "frames.h"
#include "jpeg_streams.h"
#include "progressive_jpeg.h"
#include "test_data.h"

namespace {

using zev::JpegDecode;
namespace testjpeg = zev::testjpeg;

// Uniform random bytes in every channel make pictures with no smooth areas, which stress the
// encoder.
cv::Mat random_picture(int rows, int cols, int type = CV_8UC3) {
    cv::Mat picture(rows, cols, type);
    cv::randu(picture, 0, 256);
    return picture;
}

// A real face when the portrait is installed, else a smooth synthetic picture.
cv::Mat face_picture() {
    // An empty result means the portrait is not installed. The fallback gradient has wrapping
    // channels, so its content is the same on every run.
    cv::Mat portrait = zev::read_bgr(zev::testdata::astronaut_png());
    if (!portrait.empty()) return portrait;
    cv::Mat picture(300, 260, CV_8UC3);
    for (int r = 0; r < picture.rows; ++r) {
        for (int c = 0; c < picture.cols; ++c) picture.at<cv::Vec3b>(r, c) = cv::Vec3b(r % 256, c % 256, (r + c) % 256);
    }
    return picture;
}

// OpenCV's decoder is the reference. Loading in colour always gives three BGR channels, and EXIF
// orientation is applied.
cv::Mat opencv_decoded(const std::vector<unsigned char>& bytes) { return cv::imdecode(bytes, cv::IMREAD_COLOR); }

TEST(JpegEncode, WritesWhatOpenCVsEncoderWroteAtQuality95) {
    const cv::Mat face = face_picture();
    const cv::Mat random = random_picture(533, 401);
    const struct {
        const char* what;
        cv::Mat picture;
    } cases[] = {
        {"face", face},
        {"random, odd sides", random},
        {"one pixel", random_picture(1, 1)},
        {"a column", random_picture(37, 1)},
        {"grey", random_picture(64, 48, CV_8UC1)},
        {"a view inside a larger picture", random(cv::Rect(13, 7, 200, 151))},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> ours;
        ASSERT_TRUE(zev::encode_jpeg(c.picture, ours)) << c.what;
        ASSERT_GE(ours.size(), 4u) << c.what;
        // 0xFF 0xD8 is the JPEG start-of-image marker.
        EXPECT_EQ(ours[0], 0xFF) << c.what;
        EXPECT_EQ(ours[1], 0xD8) << c.what;
        const cv::Mat read_back = opencv_decoded(ours);
        ASSERT_EQ(read_back.size(), c.picture.size()) << c.what;
        // Both streams are read back by the same decoder, so an infinity norm of 0 means the
        // pixels match exactly, not just the sizes.
        const cv::Mat before = opencv_decoded(testjpeg::encoded(c.picture, ".jpg", {cv::IMWRITE_JPEG_QUALITY, 95}));
        EXPECT_EQ(cv::norm(read_back, before, cv::NORM_INF), 0.0) << c.what << ": not the picture OpenCV wrote";
    }
}

TEST(JpegEncode, RefusesWhatIsNotAn8BitPicture) {
    // The vector starts non-empty to show that a refusal clears it.
    std::vector<unsigned char> out = {1, 2, 3};
    EXPECT_FALSE(zev::encode_jpeg(cv::Mat(), out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(zev::encode_jpeg(cv::Mat(8, 8, CV_32FC3, cv::Scalar(1, 1, 1)), out));
    EXPECT_FALSE(zev::encode_jpeg(cv::Mat(8, 8, CV_8UC2, cv::Scalar(1, 1)), out));
    // 70000 columns is past the 65535 side that a JPEG header can hold.
    EXPECT_FALSE(zev::encode_jpeg(cv::Mat(1, 70000, CV_8UC3, cv::Scalar(1, 1, 1)), out)) << "over the JPEG limit";
}

// A four-colour (YCCK) stream, as print workflows write them.
std::vector<unsigned char> ycck_jpeg(const cv::Mat& cmyk) {
    // libjpeg-turbo writes the CMYK pixels as a four-colour stream at quality 90 without chroma
    // subsampling. The row pitch comes from the matrix step. On failure the result is empty, which
    // the decode test then asserts against.
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(encoder, cmyk.data, cmyk.cols, static_cast<int>(cmyk.step[0]), cmyk.rows, TJPF_CMYK,
                                   &jpeg, &size, TJSAMP_444, 90, 0);
    std::vector<unsigned char> bytes;
    if (result == 0) bytes.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return bytes;
}

std::vector<unsigned char> with_trailing_bytes(std::vector<unsigned char> jpeg) {
    // The appended bytes include a second start-of-image marker after the end marker. Decoding
    // must stop at the first end and ignore them.
    jpeg.insert(jpeg.end(), {0x00, 0x11, 0xFF, 0xD8});
    return jpeg;
}

TEST(JpegDecode, ReadsWhatOpenCVsDecoderRead) {
    const cv::Mat face = face_picture();
    const std::vector<unsigned char> baseline = testjpeg::encoded(face, ".jpg", {cv::IMWRITE_JPEG_QUALITY, 95});
    struct Case {
        std::string what;
        std::vector<unsigned char> bytes;
    };
    // The cases cover baseline, progressive, optimised tables, restart markers, grey, four
    // colours, a progressive stream at the scan limit, and trailing bytes.
    std::vector<Case> cases = {
        {"baseline", baseline},
        {"progressive", testjpeg::encoded(face, ".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1})},
        {"optimised tables", testjpeg::encoded(face, ".jpg", {cv::IMWRITE_JPEG_OPTIMIZE, 1})},
        {"restart markers", testjpeg::encoded(face, ".jpg", {cv::IMWRITE_JPEG_RST_INTERVAL, 3})},
        {"low quality, odd sides", testjpeg::encoded(random_picture(77, 131), ".jpg", {cv::IMWRITE_JPEG_QUALITY, 20})},
        {"grey", testjpeg::encoded(random_picture(40, 30, CV_8UC1), ".jpg")},
        {"four colours", ycck_jpeg(random_picture(24, 40, CV_8UC4))},
        {"progressive, scan limit", testjpeg::progressive_with_scans(face, static_cast<int>(zev::kMaxJpegScans))},
        {"trailing bytes after the end", with_trailing_bytes(baseline)},
    };
    // A 24 × 40 picture is not square, so each of the eight orientations shows up in the decoded
    // size. Each is written in both EXIF byte orders.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const cv::Mat oblong = random_picture(24, 40);
        cases.push_back({"EXIF orientation " + std::to_string(orientation) + " (Intel order)",
                         testjpeg::with_exif_orientation(testjpeg::encoded(oblong, ".jpg"), orientation, true)});
        cases.push_back({"EXIF orientation " + std::to_string(orientation) + " (Motorola order)",
                         testjpeg::with_exif_orientation(testjpeg::encoded(oblong, ".jpg"), orientation, false)});
    }
    // Orientation 9 is outside 1–8. The decoder must match the reference on it too.
    cases.push_back({"EXIF orientation out of range",
                     testjpeg::with_exif_orientation(testjpeg::encoded(random_picture(24, 40), ".jpg"), 9, true)});
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.what;
        const cv::Mat expected = opencv_decoded(c.bytes);
        ASSERT_FALSE(expected.empty()) << c.what;
        cv::Mat ours;
        // Every case must match the reference in type, size and every pixel.
        ASSERT_EQ(zev::decode_jpeg(c.bytes.data(), c.bytes.size(), ours), JpegDecode::Ok) << c.what;
        ASSERT_EQ(ours.type(), CV_8UC3) << c.what;
        ASSERT_EQ(ours.size(), expected.size()) << c.what;
        EXPECT_EQ(cv::norm(ours, expected, cv::NORM_INF), 0.0) << c.what;
    }
}

TEST(JpegDecode, OrientationSixTurnsClockwise) {
    // The picture is 20 rows by 40 columns, with a white 10 × 10 block at the top left. Quality
    // 100 keeps the block near white after compression.
    cv::Mat picture(20, 40, CV_8UC3, cv::Scalar(0, 0, 0));
    picture(cv::Rect(0, 0, 10, 10)).setTo(cv::Scalar(255, 255, 255));  // white top-left corner
    const std::vector<unsigned char> bytes =
        testjpeg::with_exif_orientation(testjpeg::encoded(picture, ".jpg", {cv::IMWRITE_JPEG_QUALITY, 100}), 6, true);
    const cv::Mat turned = zev::decode_jpeg(bytes.data(), bytes.size());
    // Orientation 6 turns the picture to 20 wide and 40 tall. The white block ends up in columns
    // 10–19 at the top, and the bottom left stays dark.
    ASSERT_EQ(turned.size(), cv::Size(20, 40));
    EXPECT_GT(turned.at<cv::Vec3b>(2, 17)[0], 200) << "the top-left corner is now at the top right";
    EXPECT_LT(turned.at<cv::Vec3b>(37, 2)[0], 50);
}

// Every picture format the image library reads, with the same face: only the JPEG decodes.
TEST(JpegDecode, OtherPictureFormatsAreRefused) {
    const cv::Mat face = face_picture();
    // Each format is first confirmed readable by OpenCV. So a refusal can only come from the codec
    // accepting JPEG alone.
    for (const char* extension : {".png", ".bmp", ".ppm", ".tiff", ".webp", ".pnm", ".pam", ".ras", ".hdr", ".pfm"}) {
        std::vector<unsigned char> bytes = testjpeg::encoded(face, extension);
        ASSERT_FALSE(opencv_decoded(bytes).empty()) << extension << " is a picture OpenCV reads";
        // The output starts as a 4 × 4 picture to show that a refusal empties it.
        cv::Mat out(4, 4, CV_8UC3);
        EXPECT_EQ(zev::decode_jpeg(bytes.data(), bytes.size(), out), JpegDecode::Refused) << extension;
        EXPECT_TRUE(out.empty()) << extension;
    }
    std::vector<unsigned char> jpeg = testjpeg::encoded(face, ".jpg");
    EXPECT_EQ(zev::decode_jpeg(jpeg.data(), jpeg.size()).size(), face.size());
}

TEST(JpegDecode, SidesBeyondTheLimitAreRefusedUnread) {
    // Headers of under 1 KB claiming the sides: refused before any pixel memory is taken.
    const cv::Size claims[] = {{zev::kMaxJpegSide + 1, 16}, {16, zev::kMaxJpegSide + 1}, {20000, 20000},
                               {32000, 32000},           {65500, 65500},           {0, 16},
                               {16, 0}};
    for (const cv::Size& side : claims) {
        const std::vector<unsigned char> bytes = testjpeg::header_claiming(side.width, side.height);
        ASSERT_LT(bytes.size(), 1024u);
        cv::Mat out;
        EXPECT_EQ(zev::decode_jpeg(bytes.data(), bytes.size(), out), JpegDecode::Refused) << side;
    }
    // Whole pictures at the limit decode.
    for (const cv::Size& side : {cv::Size(zev::kMaxJpegSide, 16), cv::Size(16, zev::kMaxJpegSide)}) {
        const std::vector<unsigned char> bytes = testjpeg::encoded(random_picture(side.height, side.width), ".jpg");
        cv::Mat out;
        EXPECT_EQ(zev::decode_jpeg(bytes.data(), bytes.size(), out), JpegDecode::Ok) << side;
        EXPECT_EQ(out.size(), side);
    }
}

TEST(JpegDecode, NeverReadsPastTheGivenBytesAndRefusesEveryCutStream) {
    const cv::Mat picture = random_picture(48, 64);
    const std::vector<unsigned char> streams[] = {
        testjpeg::encoded(picture, ".jpg"),
        testjpeg::encoded(picture, ".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1}),
    };
    for (const std::vector<unsigned char>& jpeg : streams) {
        // Exact-size heap copies of every prefix: the address sanitizer catches a read past the end.
        for (std::size_t n = 0; n <= jpeg.size(); n += (n < 700 || n + 8 > jpeg.size() ? 1 : 97)) {
            std::vector<unsigned char> prefix(jpeg.begin(), jpeg.begin() + static_cast<long>(n));
            cv::Mat out;
            // An empty prefix is passed as a null pointer with size 0, the case where no buffer
            // exists at all.
            const JpegDecode result = zev::decode_jpeg(prefix.empty() ? nullptr : prefix.data(), prefix.size(), out);
            EXPECT_EQ(result, n == jpeg.size() ? JpegDecode::Ok : JpegDecode::Refused) << n << " of " << jpeg.size();
            // The output is empty exactly when decoding is refused.
            EXPECT_EQ(out.empty(), result != JpegDecode::Ok) << n;
        }
    }
    // A null pointer with a non-zero size must give an empty picture.
    EXPECT_EQ(zev::decode_jpeg(nullptr, 100).empty(), true);
}

}  // namespace
