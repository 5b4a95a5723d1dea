// Every engine log line names the engine module its writer belongs to, one of six, written one way:
// a line from each road carries its module's name.
#include <gtest/gtest.h>

#include <map>
#include <opencv2/imgproc.hpp>
#include <set>
#include <string>
#include <vector>

#include "frames.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "test_data.h"
#include "zevoran_facedet_interface.h"

namespace {

const std::set<std::string> kModules = {"zevoran_facedet_interface.cpp", "facealign.cpp", "ncnnssd.cpp",
                                        "ncnn_feature_extractor.cpp", "FaceShakeDetector.cpp", "LivDetProcess.cpp"};

// The source name of a line "[signature] [source:line] message".
std::string source_of(const std::string& line) {
    const size_t open = line.find("] [");
    const size_t colon = line.find(':', open + 3);
    if (open == std::string::npos || colon == std::string::npos) return "";
    return line.substr(open + 3, colon - open - 3);
}

// One line of each road, found by its signature, carries the module's name; and so does every
// other line those calls wrote.
class RoadLines : public testing::Test {
protected:
    void SetUp() override {
        const cv::Mat portrait = zev::read_bgr(zev::testdata::astronaut_png());
        if (portrait.empty()) GTEST_SKIP() << "astronaut.png not installed (python3-skimage)";
        cv::resize(portrait(cv::Rect(100, 0, 360, 360)), head_, cv::Size(1024, 1024), 0, 0, cv::INTER_CUBIC);
    }

    // The action road asked for one action (`type`), a few frames.
    void run_action(unsigned char type) {
        FACE_ENGINE_HANDLE handle = ZEVORAN_Face_Initialize(0, nullptr);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(ZEVORAN_Face_SetAliveType(handle, type), 0);
        zev::OwnedFrame frame = zev::make_frame(head_);
        Info info{};
        for (int i = 0; i < 6; ++i) {
            clock_.advance(66);
            ZEVORAN_Face_AliveDetect(handle, frame.get(), 0, &info, 0);
        }
        ZEVORAN_Face_Release(handle);
    }

    // The silent road until it keeps the frame, then the single-image check on the kept frame.
    void run_silent_and_check() {
        FACE_ENGINE_HANDLE handle = ZEVORAN_Face_Initialize(0, nullptr);
        ASSERT_NE(handle, nullptr);
        zev::OwnedFrame frame = zev::make_frame(head_);
        Info info{};
        Quality quality{};
        // A frame with no face first: its refusal lines too.
        zev::OwnedFrame blank = zev::make_frame(cv::Mat(480, 640, CV_8UC3, cv::Scalar(128, 128, 128)));
        EXPECT_NE(ZEVORAN_Face_SilentDetect(handle, blank.get(), 0, &info, &quality, 0), 0);
        int road = -1;
        for (int i = 0; i < 5 && road != 0; ++i) road = ZEVORAN_Face_SilentDetect(handle, frame.get(), 0, &info, &quality, 0);
        Image kept{};
        ASSERT_EQ(ZEVORAN_Face_SilentGetImage(handle, 400, 1, &kept), 0) << "the silent road kept the head";
        ZEVORAN_Silence_Edge(handle, &kept);
        ZEVORAN_Face_SilentReleaseImage(handle, &kept);
        ZEVORAN_Face_Release(handle);
    }

    void run_card() {
        const cv::Mat card = zev::read_bgr(zev::testdata::source_dir() + "/tests/data/idcard/front.jpg");
        ASSERT_FALSE(card.empty());
        zev::OwnedFrame frame = zev::make_frame(card);
        IDcard result{};
        ZEVORAN_IDcard_Detect(frame.get(), 0, &result, 0);
    }

    cv::Mat head_;
    zev::ManualClock clock_;
    zev::LogCapture log_;
};

TEST_F(RoadLines, EachRoadsLinesCarryTheirModule) {
    run_action(33);  // the left shake
    run_action(32);  // the blink
    run_silent_and_check();
    run_card();
    const struct {
        const char* road;
        const char* signature;  // a fragment of the writer's signature
        const char* source;
    } table[] = {
        {"action road", "CZevoranFaceDetBackend::facedet_process(", "zevoran_facedet_interface.cpp"},
        {"tracker", "ZEVORAN_alive_detection::", "facealign.cpp"},
        {"face detector", "ncnnssd::", "ncnnssd.cpp"},
        {"landmark network", "CNCNNFeatureExtractor2::", "ncnn_feature_extractor.cpp"},
        {"left shake detector", "CLivLeftShake::Processing", "LivDetProcess.cpp"},
        {"left shake machine", "FaceLeftShakeState::", "FaceShakeDetector.cpp"},
        {"blink detector", "CLivDetectBlink::Processing", "LivDetProcess.cpp"},
        {"silent road", "CZevoranFaceDetBackend::facedet_silent_process(", "zevoran_facedet_interface.cpp"},
        {"sharpness", "CZevoranFaceDetBackend::isblur(", "zevoran_facedet_interface.cpp"},
        {"single-image check", "ZEVORAN_Silence_Edge(", "zevoran_facedet_interface.cpp"},
        {"card road", "ZEVORAN_IDcard_Detect(", "zevoran_facedet_interface.cpp"},
        {"release", "ZEVORAN_Face_Release(", "zevoran_facedet_interface.cpp"},
    };
    const std::vector<std::string> lines = log_.lines();
    std::map<std::string, int> seen;
    for (const std::string& line : lines) {
        const std::string source = source_of(line);
        EXPECT_EQ(kModules.count(source), 1u) << line;
        const std::string signature = line.substr(0, line.find("] ["));
        EXPECT_EQ(signature.find("{anonymous}"), std::string::npos) << "a line names a helper, not its operation: " << line;
        for (const auto& row : table) {
            if (signature.find(row.signature) == std::string::npos) continue;
            EXPECT_EQ(source, row.source) << row.road << ": " << line;
            ++seen[row.road];
        }
    }
    for (const auto& row : table) EXPECT_GT(seen[row.road], 0) << "no line of the " << row.road;
}

}  // namespace
