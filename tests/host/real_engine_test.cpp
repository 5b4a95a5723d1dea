// The whole road with the real engine: frames made from a real face photo go through the test host
// into the kit, which guides the user and then accepts the face and hands over the kept JPEG.
#include <filesystem>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "host_fixture.h"

namespace zev::hosttest {
namespace {

using namespace std::chrono_literals;

const char* kPhoto = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
const char* kResultLine = "引擎库检测结果为:";

// A 360 x 480 frame showing the photo's region `crop`, scaled up.
HostFrame photo_frame(const cv::Mat& photo, const cv::Rect& crop) {
    cv::Mat scaled, bgra;
    cv::resize(photo(crop), scaled, cv::Size(360, 480), 0, 0, cv::INTER_CUBIC);
    cv::cvtColor(scaled, bgra, cv::COLOR_BGR2BGRA);
    return HostFrame::fromBgra(bgra.cols, bgra.rows, bgra.data);
}

class RealEngine : public HostTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kPhoto)) GTEST_SKIP() << "no face photo at " << kPhoto << " (python3-skimage)";
#ifdef __SANITIZE_THREAD__
        // OpenCV's worker pool (TBB) is not instrumented: ThreadSanitizer cannot see its hand-overs.
        // The host process chooses OpenCV's threading; here the network layers run on the caller.
        cv::setNumThreads(1);
#endif
        HostTest::SetUp();
        hooks().set_engine(nullptr);  // the engine inside the library
    }

    // Sends one frame and waits until the worker has judged it and raised the event that follows
    // (accepted faces and missing faces raise one); the engine's result.
    int judge(const HostFrame& f) {
        const std::size_t lines_before = judgedFrames();
        const std::size_t events_before = events().size();
        host_.sendFrame(f);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (judgedFrames() == lines_before && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
        const std::vector<std::string> lines = output().lines();
        if (judgedFrames() == lines_before) {
            ADD_FAILURE() << "the frame was not judged";
            return 1;
        }
        int result = 1;
        for (const std::string& line : lines) {
            if (line.rfind(kResultLine, 0) == 0) result = std::stoi(line.substr(std::string(kResultLine).size()));
        }
        if (result == 0 || result == -11) {
            EXPECT_TRUE(events().waitFor([](const HostEvent& e) { return e.code >= 2000 && e.code <= 2007; }, 5000ms,
                                         events_before));
        }
        return result;
    }
    std::size_t judgedFrames() const {
        std::size_t n = 0;
        for (const std::string& line : output().lines()) n += line.rfind(kResultLine, 0) == 0;
        return n;
    }
};

TEST_F(RealEngine, APhotoFaceIsGuidedCloserAndThenAccepted) {
    const cv::Mat photo = cv::imread(kPhoto, cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty());
    // The face takes about 0.05 of the far frame and 0.31 of the near one, well inside its margins.
    const HostFrame far = photo_frame(photo, cv::Rect(100, 0, 300, 400));
    const HostFrame near = photo_frame(photo, cv::Rect(152, 18, 150, 200));

    startReady();
    for (int i = 0; i < 3; ++i) judge(far);
    EXPECT_EQ(events().count(2003), 3u) << "move closer";
    EXPECT_EQ(output().jpegs().size(), 0u);
    for (int i = 0; i < 10 && events().count(2000) == 0; ++i) judge(near);
    ASSERT_EQ(events().count(2000), 1u) << "the near face is accepted";
    ASSERT_TRUE(output().waitForJpegs(1, 30000ms)) << "the kept face is handed over";

    const std::vector<unsigned char> jpeg = output().jpegs()[0];
    const cv::Mat kept = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.cols, 400);
    EXPECT_EQ(kept.rows, 533);
    EXPECT_EQ(events().count(1003), 0u);
    for (const HostEvent& e : events().all()) {
        EXPECT_TRUE(e.code == 2003 || e.code == 2000) << e.value << " (a photo in fixed frames)";
    }
}

}  // namespace
}  // namespace zev::hosttest
