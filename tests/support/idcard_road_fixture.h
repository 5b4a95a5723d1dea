// The identity-card road's test fixture: a scripted card network installed in the road's slot, a
// manual clock, captured log lines and a square test picture as the frame; the card state is reset
// before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "core/net_slot.h"
#include "frames.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "roads/card/idcard_network.h"
#include "test_data.h"
#include "testing/run_state_fields.h"
#include "zevoran_facedet_interface.h"

namespace idcard_road_fixture {

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

// Answers every inference with the output the test set last; counts calls.
class ScriptedCardNet : public zev::Network {
public:
    std::vector<float> output = std::vector<float>(zev::kIdcardOutputs, 0.0f);
    int calls = 0;
    cv::Size input_size;
    cv::Mat last_input;

    std::vector<cv::Mat> forward(const cv::Mat& input, const std::vector<std::string>& names) override {
        ++calls;
        input_size = cv::Size(input.size[3], input.size[2]);
        last_input = input.clone();
        EXPECT_EQ(names, std::vector<std::string>{"34"});
        return {cv::Mat(1, static_cast<int>(output.size()), CV_32F, output.data()).clone()};
    }
};

// Output with the given probabilities and a card whose edges lie at the given fractions of the region.
// The default card is ID-1 shaped (aspect 1.58) on the square test picture.
inline std::vector<float> card_output(float none, float front, float back, float left = 0.2f, float top = 0.31f,
                               float right = 0.8f, float bottom = 0.69f) {
    std::vector<float> o(zev::kIdcardOutputs, 0.0f);
    o[0] = none;
    o[1] = front;
    o[2] = back;
    const float pts[8][2] = {{left, top}, {right, top}, {right, top}, {right, bottom},
                             {right, bottom}, {left, bottom}, {left, bottom}, {left, top}};
    for (int k = 0; k < 8; ++k) {
        o[3 + 2 * k] = pts[k][0];
        o[4 + 2 * k] = pts[k][1];
    }
    return o;
}

inline void reset_card_state() {
    std::memset(zev::testing::card_run_fields().g_idcard_frame, 0, sizeof zev::testing::card_run_fields().g_idcard_frame);
    zev::testing::card_run_fields().g_idcard_time1 = 0;
    zev::testing::card_run_fields().g_idcard_time2 = 0;
    zev::clear_queue(zev::testing::card_run_fields().g_idcard_queue);
}

inline cv::Mat test_picture() {
    cv::Mat picture = zev::read_bgr(zev::testdata::astronaut_png());
    if (picture.empty()) {  // still a square picture with structure, so crops can be compared
        picture.create(512, 512, CV_8UC3);
        cv::randu(picture, 0, 255);
    }
    return picture;
}

}  // namespace idcard_road_fixture

class IdcardRoad : public ::testing::Test {
public:
    void SetUp() override {
        idcard_road_fixture::reset_card_state();
        auto net = std::make_unique<idcard_road_fixture::ScriptedCardNet>();
        net_ = net.get();
        zev::idcard_network().install(std::move(net));
        picture_ = idcard_road_fixture::test_picture();
        frame_ = zev::make_frame(picture_);
    }
    void TearDown() override {
        zev::idcard_network().clear();
        idcard_road_fixture::reset_card_state();
    }

    int detect(IDcard* card) { return ZEVORAN_IDcard_Detect(frame_.get(), 0, card, 0); }
    int detect() {
        IDcard card;
        return detect(&card);
    }

    zev::ManualClock clock_;
    zev::LogCapture log_;
    idcard_road_fixture::ScriptedCardNet* net_ = nullptr;
    cv::Mat picture_;
    zev::OwnedFrame frame_;
};
