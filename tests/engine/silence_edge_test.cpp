/*
 * Tests ZEVORAN_Silence_Edge, which takes JPEG bytes with a face rectangle, refuses bad handles,
 * bytes and rectangles with codes and fixed log lines, and otherwise runs the engine's silent
 * network and writes its verdict into the record's type. The fixture opens one engine per test.
 * script swaps in ScriptedSpoofNet, whose call count and kept input show whether a refusal came
 * before the network and what the network was fed. record_of marks each record with type 7, which
 * no verdict writes, so 7 afterwards means nothing was judged, 1 means live and 0 means not. Log
 * lines are compared exactly, so their wording and order are tested too.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/jpeg_codec.h"
#include "core/model_registry.h"
#include "interface/facedet_backend.h"
#include "jpeg_streams.h"
#include "log_capture.h"
#include "progressive_jpeg.h"
#include "test_data.h"
#include "testing/backend_probe.h"
#include "zevoran_facedet_interface.h"

namespace {

// NaN and infinity feed non-finite coordinates and scores into the rectangle and threshold tables
// below.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Answers a fixed live score and keeps the input it was given.
class ScriptedSpoofNet : public zev::Network {
public:
    // The score is the live probability the network reports; forward puts 1 - score beside it.
    explicit ScriptedSpoofNet(float score) : score_(score) {}
    // Answers the single output name "181" with a 1 x 4 row holding 1 - score in column 0, the
    // score in column 1 and zeros after it. Score 0.9 gives [0.1, 0.9, 0, 0], and the tests expect
    // the verdict to follow column 1's value.
    std::vector<cv::Mat> forward(const cv::Mat& input, const std::vector<std::string>& names) override {
        // The call is counted and its input cloned before the checks below, so a call that throws
        // still shows in runs and last_input.
        ++runs;
        last_input = input.clone();
        // Asking for any other output name throws, just as a failing network would.
        if (names != std::vector<std::string>{"181"}) throw std::runtime_error("unknown output");
        // A test sets this to make every later call throw after it has been counted.
        if (fail) throw std::runtime_error("scripted failure");
        cv::Mat out(1, 4, CV_32F, cv::Scalar(0));
        out.at<float>(0, 0) = 1 - score_;
        out.at<float>(0, 1) = score_;
        return {out};
    }
    // Number of forward calls; each refusal test expects it to stay at 0.
    int runs = 0;
    bool fail = false;
    // A deep copy, so it stays readable whatever the engine later does with its own input blob.
    cv::Mat last_input;

private:
    float score_;
};

// Encodes a BGR picture as a quality-95 JPEG. A failed encode counts as a test failure, but the
// test goes on with whatever bytes came back.
std::vector<unsigned char> jpeg_of(const cv::Mat& picture) {
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(cv::imencode(".jpg", picture, bytes, {cv::IMWRITE_JPEG_QUALITY, 95}));
    return bytes;
}

// An Image record over `bytes` (which must outlive it), with a face rectangle and a marker type.
Image record_of(std::vector<unsigned char>& bytes, float x, float y, float w, float h) {
    Image image;
    // Every field is zeroed first, so fields not set here, such as width, height and key points,
    // are 0 and not leftover stack contents.
    std::memset(&image, 0, sizeof image);
    // An empty vector gives a null data pointer, which is how the "no bytes" cases reach the
    // engine.
    image.data = bytes.empty() ? nullptr : bytes.data();
    image.size = static_cast<int>(bytes.size());
    image.face_rect[0] = x;
    image.face_rect[1] = y;
    image.face_rect[2] = w;
    image.face_rect[3] = h;
    // 7 is the marker that no verdict writes: a refused call must leave it, and an accepted one
    // writes 1 or 0.
    image.type = 7;
    return image;
}

class SilenceEdge : public ::testing::Test {
protected:
    // The log is cleared after initialization, so the engine's start-up lines stay out of the
    // exact comparisons.
    void SetUp() override {
        handle_ = ZEVORAN_Face_Initialize(0, nullptr);
        ASSERT_NE(handle_, nullptr);
        log_.clear();
    }
    void TearDown() override { ZEVORAN_Face_Release(handle_); }

    // Installs a fresh ScriptedSpoofNet in the engine's silent network slot and returns a pointer
    // to it. The engine owns the network, so the pointer is good only until the next script call
    // installs another one or TearDown releases the engine.
    ScriptedSpoofNet* script(float score) {
        auto net = std::make_unique<ScriptedSpoofNet>(score);
        ScriptedSpoofNet* probe = net.get();
        zev::testing::backend_fields(handle_).m_silentNet.install(std::move(net));
        return probe;
    }

    FACE_ENGINE_HANDLE handle_ = nullptr;
    zev::LogCapture log_;
};

// The exact log of a refusal for bytes that do not decode as an acceptable JPEG. Every -5 case
// below expects these five lines, the final return line included.
const std::vector<std::string> kNotJpegLines = {
    "#1.............beg-ZEVORAN_Silence_Edge..............",
    "#1...........(ZEVORAN_Silence_Edge)............",
    "#2 Decode Image Failed!",
    "#1.............end-ZEVORAN_Silence_Edge..............",
    "#1 return FACE_ERROR_NO_FACE",
};

// A null handle is refused with FACE_ERROR_NULL after only two log lines. A null record with a
// live handle is refused before the network runs, and the record built earlier keeps its marker
// type.
TEST_F(SilenceEdge, NullHandleOrRecordIsRefused) {
    std::vector<unsigned char> bytes = jpeg_of(cv::Mat(64, 64, CV_8UC3, cv::Scalar(90, 90, 90)));
    Image image = record_of(bytes, 10, 10, 20, 20);
    EXPECT_EQ(ZEVORAN_Silence_Edge(nullptr, &image), FACE_ERROR_NULL);
    EXPECT_EQ(log_.messages(), (std::vector<std::string>{
                                   "#1.............beg-ZEVORAN_Silence_Edge..............",
                                   "#1..............(ZEVORAN_Silence_Edge pHandle NULL)...............",
                               }));
    EXPECT_EQ(ZEVORAN_Silence_Edge(nullptr, nullptr), FACE_ERROR_NULL);
    // The network is installed only after the null-handle calls, so runs counts just the
    // null-record call that follows.
    ScriptedSpoofNet* net = script(0.9f);
    EXPECT_EQ(ZEVORAN_Silence_Edge(handle_, nullptr), FACE_ERROR_NULL);
    EXPECT_EQ(net->runs, 0);
    EXPECT_EQ(image.type, 7);
}

// lines() keeps each line's prefix, which names the full C signature and the interface source
// file. rfind with start 0 can only match at position 0, so this is a prefix test and the number
// after the colon may be anything.
TEST_F(SilenceEdge, LinesCarryTheInterfaceSourceAndSignature) {
    EXPECT_EQ(ZEVORAN_Silence_Edge(nullptr, nullptr), FACE_ERROR_NULL);
    const std::vector<std::string> lines = log_.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("[int ZEVORAN_Silence_Edge(FACE_ENGINE_HANDLE, Image *)] [zevoran_facedet_interface.cpp:", 0),
              0u)
        << lines[0];
}

// Each case must give -5, the same five log lines and no network run, whatever makes the bytes
// unusable.
TEST_F(SilenceEdge, BytesThatAreNotAJpegGiveMinusFive) {
    ScriptedSpoofNet* net = script(0.9f);
    std::vector<unsigned char> png;
    ASSERT_TRUE(cv::imencode(".png", cv::Mat(8, 8, CV_8UC3, cv::Scalar(1, 2, 3)), png));
    const std::vector<unsigned char> jpeg = jpeg_of(cv::Mat(64, 64, CV_8UC3, cv::Scalar(90, 90, 90)));
    const std::string text = "this is not a picture at all";
    // A size_override of -1 keeps the vector's length as the record's size; any other value
    // replaces it. So "no bytes but a size" sends a null pointer with size 4096, and "size 0"
    // sends real JPEG bytes with a size that covers none of them.
    const struct {
        std::vector<unsigned char> bytes;
        int size_override;
        const char* why;
    } cases[] = {
        {{}, 0, "no bytes"},
        {{}, 4096, "no bytes but a size"},
        {std::vector<unsigned char>(text.begin(), text.end()), -1, "text"},
        {std::vector<unsigned char>(jpeg.begin() + 2, jpeg.end()), -1, "a JPEG without its start marker"},
        {std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + 100), -1, "a JPEG cut inside its header"},
        {jpeg, 0, "size 0"},
        {jpeg, -5, "negative size"},
        {std::vector<unsigned char>(64, 0), -1, "zeros"},
        {png, -1, "a PNG"},
        {std::vector<unsigned char>{0xFF, 0xD8, 0xFF}, -1, "only the start bytes"},
        {std::vector<unsigned char>{0xFF, 0xD8, 0xFF, 0xD9}, -1, "start and end markers only"},
    };
    for (const auto& c : cases) {
        // An exact-size heap copy, so a read past the end is caught by the address sanitizer.
        std::vector<unsigned char> bytes = c.bytes;
        Image image = record_of(bytes, 10, 10, 20, 20);
        if (c.size_override != -1) image.size = c.size_override;
        log_.clear();
        EXPECT_EQ(ZEVORAN_Silence_Edge(handle_, &image), -5) << c.why;
        EXPECT_EQ(log_.messages(), kNotJpegLines) << c.why;
        EXPECT_EQ(image.type, 7) << c.why;
    }
    // Not one of the eleven cases may reach the network.
    EXPECT_EQ(net->runs, 0);
}

// The same face in every other picture format the image library reads: none is a JPEG.
TEST_F(SilenceEdge, OtherPictureFormatsOfAFaceGiveMinusFive) {
    ScriptedSpoofNet* net = script(0.9f);
    cv::Mat face = cv::imread(zev::testdata::astronaut_png(), cv::IMREAD_COLOR);
    // If the test image cannot be read, a plain 512 x 512 colour picture is used. The rectangle
    // (177, 66, 95, 95) lies inside either picture, so the final JPEG call can still be judged.
    if (face.empty()) face = cv::Mat(512, 512, CV_8UC3, cv::Scalar(60, 120, 180));
    for (const char* extension : {".png", ".bmp", ".ppm", ".tiff", ".webp"}) {
        // These pictures are readable by the image library and still refused with -5, so
        // acceptance depends on the bytes being a JPEG, not on their being a readable picture.
        std::vector<unsigned char> bytes = zev::testjpeg::encoded(face, extension);
        Image image = record_of(bytes, 177, 66, 95, 95);
        log_.clear();
        EXPECT_EQ(ZEVORAN_Silence_Edge(handle_, &image), -5) << extension;
        EXPECT_EQ(log_.messages(), kNotJpegLines) << extension;
        EXPECT_EQ(image.type, 7) << extension;
    }
    EXPECT_EQ(net->runs, 0);
    // The same picture encoded as a JPEG is judged, with code 0 and one network run. This shows
    // that the refusals came from the format, not from the picture or the rectangle.
    std::vector<unsigned char> jpeg = jpeg_of(face);
    Image image = record_of(jpeg, 177, 66, 95, 95);
    EXPECT_EQ(ZEVORAN_Silence_Edge(handle_, &image), 0) << "the same face as a JPEG is judged";
    EXPECT_EQ(net->runs, 1);
}

// ru_maxrss is the process's peak resident size, in kilobytes on Linux. A peak never falls, so its
// growth across one call shows only memory that rose above the earlier peak.
long peak_resident_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Headers of a few hundred bytes that claim a picture of up to 4.3 giga-pixels: refused from the
// header, before the decoder takes any pixel memory (the peak resident size does not move).
TEST_F(SilenceEdge, HeadersClaimingHugeSidesGiveMinusFiveWithoutDecoding) {
    ScriptedSpoofNet* net = script(0.9f);
    // Every case claims sides the engine must refuse. The last two exceed in one direction only,
    // first the width 4097 and then the height 4097.
    const struct {
        int width;
        int height;
    } cases[] = {{32000, 32000}, {20000, 20000}, {65500, 65500}, {4097, 3000}, {3000, 4097}};
    for (const auto& c : cases) {
        std::vector<unsigned char> bytes = zev::testjpeg::header_claiming(c.width, c.height);
        // The header stays under 1 kB, so any large allocation during the call would come from the
        // claimed size, not from the input.
        ASSERT_LT(bytes.size(), 1024u);
        Image image = record_of(bytes, 10, 10, 20, 20);
        log_.clear();
        const long peak_before = peak_resident_kb();
        EXPECT_EQ(ZEVORAN_Silence_Edge(handle_, &image), -5) << c.width << " x " << c.height;
        // 64 * 1024 kB is an allowance of 64 MB. A decoded 32000 x 32000 three-channel picture
        // would need 32000 * 32000 * 3 bytes, about 3 GB.
        EXPECT_LT(peak_resident_kb() - peak_before, 64 * 1024) << "kB more at the peak";
        EXPECT_EQ(log_.messages(), kNotJpegLines);
        EXPECT_EQ(image.type, 7);
    }
    EXPECT_EQ(net->runs, 0);
    // A whole picture at the limit is decoded and judged.
    cv::Mat wide(64, zev::kMaxJpegSide, CV_8UC3, cv::Scalar(80, 100, 120));
    std::vector<unsigned char> bytes = jpeg_of(wide);
    Image image = record_of(bytes, 2000, 10, 40, 40);
    EXPECT_EQ(ZEVORAN_Silence_Edge(handle_, &image), 0);
    EXPECT_EQ(net->runs, 1);
}

// A stream that ends early is not judged: the decoder would fill the missing rows with grey, and
// the verdict would be on a picture nobody sent. Nor is one the decoder warns about, or one of more
// progressive scans than the decoder's limit. Exact-size copies: nothing past the end may be read.
TEST_F(SilenceEdge, CutDamagedOrOverScannedStreamsGiveMinusFive) {
    // A cut stream, one without its end marker, one with stray bytes and one with kMaxJpegScans +
    // 1 progressive scans are each refused with the JPEG-decode lines, while the complete stream
    // passes.
    ScriptedSpoofNet* net = script(0.9f);
    cv::Mat picture = cv::imread(zev::testdata::astronaut_png(), cv::IMREAD_COLOR);
    // If the test image cannot be read, a 320 x 240 noise picture is used; it still encodes to a
    // complete JPEG for the final check.
    if (picture.empty()) {
        picture.create(240, 320, CV_8UC3);
        cv::randu(picture, 0, 255);
    }
    const std::vector<unsigned char> full = jpeg_of(picture);
    std::vector<unsigned char> stray = full;
    stray.insert(stray.begin() + 20, {0x12, 0x34});  // after APP0 (18 bytes from offset 2), before the next marker
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"cut at half", std::vector<unsigned char>(full.begin(), full.begin() + static_cast<long>(full.size() / 2))},
        {"no end marker", std::vector<unsigned char>(full.begin(), full.end() - 2)},
        {"stray bytes between markers", stray},
        {"progressive, one scan over the limit",
         zev::testjpeg::progressive_with_scans(picture, static_cast<int>(zev::kMaxJpegScans) + 1)},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> bytes = c.bytes;
        Image image = record_of(bytes, 100, 80, 60, 60);
        log_.clear();
        EXPECT_EQ(ZEVORAN_Silence_Edge(handle_, &image), -5) << c.what;
        EXPECT_EQ(log_.messages(), kNotJpegLines) << c.what;
        EXPECT_EQ(image.type, 7) << c.what;
    }
    EXPECT_EQ(net->runs, 0);
    // A fresh copy of the complete stream must be decoded and judged, with one network run.
    std::vector<unsigned char> whole = full;
    Image image = record_of(whole, 100, 80, 60, 60);
    EXPECT_EQ(ZEVORAN_Silence_Edge(handle_, &image), 0) << "the whole stream is judged";
    EXPECT_EQ(net->runs, 1);
}

// On a 640 x 480 picture each rectangle value is truncated toward zero to an integer. The
// rectangle is accepted only when x, y >= 0, w, h > 0, x + w < 640 and y + h < 480: 519 + 120 =
// 639 passes, 520 + 120 = 640 fails, -0.5 becomes 0 and passes, and -1 fails. NaN, infinite values
// and values beyond int range are refused as well.
TEST_F(SilenceEdge, FaceRectangleTable) {
    script(0.9f);
    std::vector<unsigned char> bytes = jpeg_of(cv::Mat(480, 640, CV_8UC3, cv::Scalar(60, 120, 180)));
    const struct {
        float x, y, w, h;
        int code;
        const char* why;
    } cases[] = {
        {300, 200, 120, 100, 0, "inside"},
        {520, 10, 120, 100, -11, "touches the last column"},
        {519, 10, 120, 100, 0, "ends one column short of the border"},
        {10, 380, 100, 100, -11, "touches the last row"},
        {10, 379, 100, 100, 0, "ends one row short of the border"},
        {10, 10, 0.9f, 50, -11, "width truncated to 0"},
        {10, 10, 50, 0.5f, -11, "height truncated to 0"},
        {-1, 10, 50, 50, -11, "x = -1"},
        {10, -1, 50, 50, -11, "y = -1"},
        {-0.5f, 10, 50, 50, 0, "x = -0.5 truncates to 0"},
        {10, -0.9f, 50, 50, 0, "y = -0.9 truncates to 0"},
        {639.5f, 10, 0.4f, 10, -11, "fractional at the right border"},
        {0, 0, 639.9f, 100, 0, "fractional width up to the border"},
        {10, 10, -50, 50, -11, "negative width"},
        {kNaN, 10, 50, 50, -11, "NaN x"},
        {10, kNaN, 50, 50, -11, "NaN y"},
        {10, 10, kNaN, 50, -11, "NaN width"},
        {10, 10, 50, kNaN, -11, "NaN height"},
        {kInf, 10, 50, 50, -11, "infinite x"},
        {-kInf, 10, 50, 50, -11, "minus infinite x"},
        {10, 10, kInf, 50, -11, "infinite width"},
        {10, 10, 50, 1e20f, -11, "height beyond int"},
        {2147483520.0f, 0, 2147483520.0f, 10, -11, "sum that would overflow an int"},
        {10, 10, -2147483520.0f, 50, -11, "most negative width"},
    };
    for (const auto& c : cases) {
        Image image = record_of(bytes, c.x, c.y, c.w, c.h);
        log_.clear();
        EXPECT_EQ(ZEVORAN_Silence_Edge(handle_, &image), c.code) << c.why;
        // A refused rectangle leaves the marker type, logs its error line exactly once and ends
        // with the return line.
        if (c.code == -11) {
            EXPECT_EQ(image.type, 7) << c.why;
            EXPECT_EQ(log_.count("ERROR: Wrong face-rect & image-size"), 1) << c.why;
            EXPECT_EQ(log_.messages().back(), "#1 return FACE_ERROR_NO_FACE") << c.why;
        } else {
            // Every accepted rectangle is judged by the 0.9 network and comes out live.
            EXPECT_EQ(image.type, 1) << c.why;
        }
    }
}

TEST_F(SilenceEdge, WrongRectangleLinesNameTheTruncatedValues) {
    script(0.9f);
    std::vector<unsigned char> bytes = jpeg_of(cv::Mat(480, 640, CV_8UC3, cv::Scalar(60, 120, 180)));
    // The refusal log prints the values after truncation, so 520.7 shows as 520 and 120.9 as 120,
    // next to the picture's 640 x 480. 520 + 120 reaches the width, so the rectangle is refused.
    Image image = record_of(bytes, 520.7f, 10.2f, 120.9f, 100.1f);
    EXPECT_EQ(ZEVORAN_Silence_Edge(handle_, &image), -11);
    EXPECT_EQ(log_.messages(), (std::vector<std::string>{
                                   "#1.............beg-ZEVORAN_Silence_Edge..............",
                                   "#1...........(ZEVORAN_Silence_Edge)............",
                                   "ERROR: Wrong face-rect & image-size",
                                   "face_rect: 520(X) 10(Y) 120(W) 100(H), imgsize(w,h): 640, 480",
                                   "#1.............end-ZEVORAN_Silence_Edge..............",
                                   "#1 return FACE_ERROR_NO_FACE",
                               }));
}

// On a 100 x 100 picture, (10, 97.9, 1.9, 1.9) truncates to (10, 97, 1, 1) and the 98.6 case to
// (10, 98, 1, 1). Both end inside the picture, yet each call gives -11 with the same error line
// and no network run, because the later check box comes out empty for them.
TEST_F(SilenceEdge, EmptyCheckBoxesAreRefusedBeforeTheNetwork) {
    ScriptedSpoofNet* net = script(0.9f);
    std::vector<unsigned char> bytes = jpeg_of(cv::Mat(100, 100, CV_8UC3, cv::Scalar(60, 120, 180)));
    for (const float y : {97.9f, 98.6f}) {
        Image image = record_of(bytes, 10, y, 1.9f, 1.9f);  // passes the rectangle test
        log_.clear();
        EXPECT_EQ(ZEVORAN_Silence_Edge(handle_, &image), -11) << y;
        EXPECT_EQ(log_.count("ERROR: Wrong face-rect & image-size"), 1);
        EXPECT_EQ(image.type, 7);
    }
    EXPECT_EQ(net->runs, 0);
}

TEST_F(SilenceEdge, NetworkSeesRawBgrOfTheBlackPaddedBox) {
    ScriptedSpoofNet* net = script(0.9f);
    // 200 x 150 picture, face (50, 30, 100, 90): the box (25, -1, 150, 150) starts one row above the
    // image, so the first input row mixes that black row with the picture.
    std::vector<unsigned char> bytes = jpeg_of(cv::Mat(150, 200, CV_8UC3, cv::Scalar(40, 100, 200)));
    Image image = record_of(bytes, 50, 30, 100, 90);
    ASSERT_EQ(ZEVORAN_Silence_Edge(handle_, &image), 0);
    const cv::Mat& in = net->last_input;
    // The network input is a 4-D blob of 1 x 3 x 80 x 80, with the channel planes one after
    // another.
    ASSERT_EQ(in.dims, 4);
    EXPECT_EQ(std::vector<int>(in.size.p, in.size.p + 4), (std::vector<int>{1, 3, 80, 80}));
    // The picture is BGR (40, 100, 200), so plane 0 reading about 40 shows that the channels stay
    // in BGR order, unscaled and not mean-shifted.
    const float* blue = in.ptr<float>(0, 0);
    const float* green = in.ptr<float>(0, 1);
    const float* red = in.ptr<float>(0, 2);
    // Row 79 starts 79 * 80 = 6320 floats into a plane; adding 40 reads the middle of the last
    // row, far from the padded top.
    const int last_row = 79 * 80;
    // A tolerance of 2 absorbs the JPEG loss on a flat colour.
    EXPECT_NEAR(blue[last_row + 40], 40, 2) << "blue first, raw values";
    EXPECT_NEAR(green[last_row + 40], 100, 2);
    EXPECT_NEAR(red[last_row + 40], 200, 2);
    // The first input row mixes the black padding row (0) with picture rows of red 200, so its red
    // lies strictly between them, here bounded by 20 and 150.
    EXPECT_LT(red[40], 150) << "the black row pulls the first input row down";
    EXPECT_GT(red[40], 20);
}

// Live means a score strictly above 0.5: 0.5 and 0 give type 0, 0.51 gives 1, and NaN also gives
// 0. The score is logged with six decimals.
TEST_F(SilenceEdge, ScoreAboveHalfIsLiveAndHalfIsNot) {
    std::vector<unsigned char> bytes = jpeg_of(cv::Mat(480, 640, CV_8UC3, cv::Scalar(60, 120, 180)));
    const struct {
        float score;
        int type;
        const char* line;
    } cases[] = {
        {0.5f, 0, "real score: 0.500000"},
        {0.51f, 1, "real score: 0.510000"},
        {0.0f, 0, "real score: 0.000000"},
        {kNaN, 0, nullptr},
    };
    for (const auto& c : cases) {
        // Each case installs a new network, which takes the place of the previous case's one.
        script(c.score);
        Image image = record_of(bytes, 300, 200, 120, 100);
        log_.clear();
        ASSERT_EQ(ZEVORAN_Silence_Edge(handle_, &image), 0);
        EXPECT_EQ(image.type, c.type) << c.score;
        // The NaN case has no expected line, so its log is not compared.
        if (c.line) {
            EXPECT_EQ(log_.messages(), (std::vector<std::string>{
                                           "#1.............beg-ZEVORAN_Silence_Edge..............",
                                           "#1...........(ZEVORAN_Silence_Edge)............",
                                           c.line,
                                           "#1 return FACE_SUCCESS",
                                       }));
        }
    }
}

// With the network slot cleared the call returns -100. A network that throws also gives -100,
// leaves the marker type and ends the log with the FACE_ERROR_NULL return line.
TEST_F(SilenceEdge, MissingOrFailingNetworkIsNoVerdict) {
    std::vector<unsigned char> bytes = jpeg_of(cv::Mat(480, 640, CV_8UC3, cv::Scalar(60, 120, 180)));
    Image image = record_of(bytes, 300, 200, 120, 100);
    zev::testing::backend_fields(handle_).m_silentNet.clear();
    EXPECT_EQ(ZEVORAN_Silence_Edge(handle_, &image), -100);
    // Installing after the clear puts a network back, so the second call reaches forward and fails
    // there.
    ScriptedSpoofNet* net = script(0.9f);
    net->fail = true;
    EXPECT_EQ(ZEVORAN_Silence_Edge(handle_, &image), -100);
    EXPECT_EQ(image.type, 7);
    EXPECT_EQ(log_.messages().back(), "#1 return FACE_ERROR_NULL");
}

// The embedded network on a real portrait: the face the cascade finds in the astronaut picture.
TEST_F(SilenceEdge, RealPortraitComesOutLive) {
    // This test uses the engine's own network, not a scripted one, so it is skipped when no model
    // of that name is embedded.
    if (zev::find_embedded_model("zevoranfas_sim_opt") == nullptr) GTEST_SKIP() << "no anti-spoofing model embedded";
    const cv::Mat portrait = cv::imread(zev::testdata::astronaut_png(), cv::IMREAD_COLOR);
    if (portrait.empty()) GTEST_SKIP() << "astronaut.png of python3-skimage not installed";
    std::vector<unsigned char> bytes = jpeg_of(portrait);
    Image image = record_of(bytes, 177, 66, 95, 95);
    ASSERT_EQ(ZEVORAN_Silence_Edge(handle_, &image), 0);
    EXPECT_EQ(image.type, 1);
}

// Live faces and printed-photo attacks of the NUAA set, face rectangles as the cascade found them.
// The shipped network learned from these people, so this guards the wiring (channel order, crop,
// output index) on real pictures rather than measuring accuracy; the measurements are in the
// anti-spoofing tool's report.
TEST_F(SilenceEdge, NuaaLiveFacesAndPrintedPhotos) {
    if (zev::find_embedded_model("zevoranfas_sim_opt") == nullptr) GTEST_SKIP() << "no anti-spoofing model embedded";
    const std::string root = zev::testdata::datasets_dir() + "/nuaa_train/";
    if (!zev::testdata::exists(root)) GTEST_SKIP() << "NUAA frames not found under " << root;
    const struct {
        const char* file;
        float face[4];
        int type;
    } cases[] = {
        {"ClientRaw/0001/0001_00_00_01_213.jpg", {246, 123, 184, 184}, 1},
        {"ClientRaw/0005/0005_00_00_02_305.jpg", {168, 82, 261, 261}, 1},
        {"ClientRaw/0009/0009_01_00_02_192.jpg", {171, 86, 207, 207}, 1},
        {"ImposterRaw/0002/0002_01_04_02_242.jpg", {75, 162, 242, 242}, 0},
        {"ImposterRaw/0006/0006_00_00_01_34.jpg", {231, 124, 227, 227}, 0},
        {"ImposterRaw/0008/0008_00_00_01_392.jpg", {212, 116, 237, 237}, 0},
    };
    // Each frame is decoded and re-encoded at quality 95 rather than passed as read from disk,
    // then judged with its listed rectangle. Client frames must come out live (1) and imposter
    // frames not (0).
    for (const auto& c : cases) {
        const cv::Mat frame = cv::imread(root + c.file, cv::IMREAD_COLOR);
        ASSERT_FALSE(frame.empty()) << c.file;
        std::vector<unsigned char> bytes = jpeg_of(frame);
        Image image = record_of(bytes, c.face[0], c.face[1], c.face[2], c.face[3]);
        ASSERT_EQ(ZEVORAN_Silence_Edge(handle_, &image), 0) << c.file;
        EXPECT_EQ(image.type, c.type) << c.file;
    }
}

}  // namespace
