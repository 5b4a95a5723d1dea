/*
 * These tests check the backend's sharpness rater. A scripted network stands in for the sharpness
 * network and answers with chosen scores on output "63". The tests check which class the rater
 * returns, the "IQAExist" lines it logs, and the central crop and normalised input the network
 * sees. They also check that unusable pictures, a failing network and a missing network give -1,
 * and that each log identity marks its own lines. Each script call installs a new network into the
 * backend before the rating.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interface/facedet_backend.h"
#include "log_capture.h"
#include "scripted_network.h"
#include "testing/backend_probe.h"

namespace {

class Sharpness : public ::testing::Test {
protected:
    // A backend whose sharpness network answers with `scores`.
    zev::ScriptedNetwork* script(const std::vector<float>& scores) {
        // The raw pointer is kept before ownership moves into the backend, so the test can read
        // the network's call count and last input afterwards.
        auto net = std::make_unique<zev::ScriptedNetwork>();
        zev::ScriptedNetwork* probe = net.get();
        probe->outputs["63"] = zev::row(scores);
        zev::testing::backend_fields(backend_).m_iqaNet.install(std::move(net));
        return probe;
    }
    // The rater treats its scores as log-probabilities. Taking logs of plain probabilities makes
    // the cases read as probabilities.
    static std::vector<float> logs(const std::vector<float>& probabilities) {
        std::vector<float> out;
        for (float p : probabilities) out.push_back(std::log(p));
        return out;
    }
    // The backend's sharpness rating, its lines carrying `who`.
    int rate(const cv::Mat& picture, const zev::LogIdentity& who = zev::log_identity::kIsblur) {
        return zev::testing::backend_parts(backend_).rater.rate(picture, who);
    }
    CZevoranFaceDetBackend backend_;
    zev::LogCapture log_;
};

TEST_F(Sharpness, DecisionTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> scores;
        int expected;
    };
    // In the first case class 0 has probability 0.15, over a tenth, so it wins although 0.6 is
    // larger. In the second, 0.05 is under a tenth and the largest, 0.65 at index 3, wins.
    // exp(1000) overflows float, so that case counts as a failure like a NaN or a wrong count.
    const Case cases[] = {
        {logs({0.15f, 0.05f, 0.05f, 0.6f, 0.15f}), 0},   // class 0 over a tenth wins
        {logs({0.05f, 0.1f, 0.1f, 0.65f, 0.1f}), 3},     // otherwise the largest score
        {{0.f, 1.f, 3.f, 2.f, 3.f}, 2},                  // equal largest scores: the lower index
        {{0.f, 0.f, 0.f, 0.f, 0.f, 0.f}, -1},            // six values
        {{0.f, 1.f, 2.f, 3.f}, -1},                      // four values
        {{0.f, nan, 2.f, 3.f, 4.f}, -1},                 // not a number
        {{0.f, 1.f, 2.f, 3.f, 1000.f}, -1},              // exponential overflows
    };
    const cv::Mat picture(200, 200, CV_8UC3, cv::Scalar(10, 120, 200));
    for (const Case& c : cases) {
        script(c.scores);
        log_.clear();
        EXPECT_EQ(rate(picture), c.expected);
        // A failed rating returns -1 but logs its score as -2.
        EXPECT_EQ(log_.count("IQAExist score: " + std::to_string(c.expected == -1 ? -2 : c.expected)), 1);
    }
}

TEST_F(Sharpness, RatesTheCentralSquareOfPicturesFrom182Pixels) {
    struct Case {
        int rows, cols;
        std::vector<int> rect;  // logged x0, y0, x1, y1; empty when refused
    };
    // Sides under 182 are refused without running the network. The logged square is always 160
    // wide, and its corners fit x0 = cols / 2 − 81. For 640 columns that is 320 − 81 = 239 and 239
    // + 160 = 399. For 480 rows it is 159 to 319, and for 182 it is 10 to 170.
    const Case cases[] = {
        {181, 400, {}}, {400, 181, {}}, {182, 182, {10, 10, 170, 170}}, {480, 640, {239, 159, 399, 319}},
    };
    for (const Case& c : cases) {
        // A score of 9 at index 2 outweighs the others, so the rating is 2 whenever the network
        // runs.
        zev::ScriptedNetwork* net = script({0.f, 0.f, 9.f, 0.f, 0.f});
        cv::Mat picture(c.rows, c.cols, CV_8UC3);
        cv::randu(picture, 0, 256);
        log_.clear();
        const int result = rate(picture);
        if (c.rect.empty()) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(net->calls, 0);
            EXPECT_EQ(log_.count("IQAExist score: -2"), 1);
            continue;
        }
        EXPECT_EQ(result, 2);
        std::vector<int> logged;
        for (const std::string& m : log_.messages())
            if (m.rfind("IQAExist rect ", 0) == 0) logged.push_back(std::stoi(m.substr(14)));
        EXPECT_EQ(logged, c.rect);
        // the network saw the square's top-left pixel first: R, G, B planes, ImageNet normalisation
        const cv::Vec3b px = picture.at<cv::Vec3b>(c.rect[1], c.rect[0]);
        const cv::Mat& in = net->last_input;
        ASSERT_EQ(in.size[2], 160);
        // Channel 0 takes the picture's third byte (red) and channel 2 its first (blue). So the
        // BGR picture reaches the network as RGB planes, each with its own mean and scale.
        EXPECT_NEAR(in.ptr<float>(0, 0)[0], (px[2] - 123.675f) * 0.017124753f, 1e-4);
        EXPECT_NEAR(in.ptr<float>(0, 2)[0], (px[0] - 103.53f) * 0.017429194f, 1e-4);
        EXPECT_EQ(log_.count("IQAExist detection"), 1);
        EXPECT_EQ(log_.count("IQAExist result: 1, 1, 5"), 1);
    }
}

TEST_F(Sharpness, PicturesThatCannotBeRatedGiveMinusOne) {
    zev::ScriptedNetwork* net = script({0.f, 0.f, 9.f, 0.f, 0.f});
    // An empty picture, one channel, four channels and a single pixel are all refused before the
    // network is called.
    const cv::Mat pictures[] = {cv::Mat(), cv::Mat(200, 200, CV_8UC1, cv::Scalar(90)),
                                cv::Mat(200, 200, CV_8UC4, cv::Scalar::all(90)), cv::Mat(1, 1, CV_8UC3)};
    for (const cv::Mat& p : pictures) EXPECT_EQ(rate(p), -1);
    EXPECT_EQ(net->calls, 0);
    // Then a network that fails, and no network at all, must each give -1 for a valid picture.
    net->fail = true;
    EXPECT_EQ(rate(cv::Mat(200, 200, CV_8UC3, cv::Scalar::all(90))), -1);
    zev::testing::backend_fields(backend_).m_iqaNet.clear();
    EXPECT_EQ(rate(cv::Mat(200, 200, CV_8UC3, cv::Scalar::all(90))), -1);
}

TEST_F(Sharpness, EachOperationSignsItsOwnLines) {
    script({0.f, 0.f, 0.f, 9.f, 0.f});
    const cv::Mat picture(200, 200, CV_8UC3, cv::Scalar::all(90));
    EXPECT_EQ(rate(picture), 3);
    EXPECT_EQ(rate(picture, zev::log_identity::kIsblurRegister), 3);
    int plain = 0, reg = 0;
    // Each score line is counted under the identity whose name it carries. One call per identity
    // must give one line each.
    for (const std::string& line : log_.lines()) {
        if (line.find("IQAExist score: 3") == std::string::npos) continue;
        if (line.find("isblur_register(") != std::string::npos) ++reg;
        else if (line.find("isblur(") != std::string::npos) ++plain;
    }
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(reg, 1);
}

}  // namespace
