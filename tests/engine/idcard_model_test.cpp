// The identity-card road with its embedded network, on rendered camera frames of synthetic cards
// (tests/data/idcard, made by tools/models/idcard/make_test_frames.py) and on a real portrait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <opencv2/imgproc.hpp>

#include "frames.h"
#include "idcard_network.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "model_registry.h"
#include "run_state.h"
#include "test_data.h"
#include "zevoran_facedet_interface.h"

namespace {

std::string data_dir() { return zev::testdata::source_dir() + "/tests/data/idcard/"; }

cv::Rect bounding_box(float x0, float y0, float x1, float y1) {
    return cv::Rect(cv::Point(static_cast<int>(x0), static_cast<int>(y0)),
                    cv::Point(static_cast<int>(x1), static_cast<int>(y1)));
}

// truth.txt: per picture its name and the card's four corners (x y) in frame pixels.
std::map<std::string, cv::Rect> read_truth() {
    std::map<std::string, cv::Rect> boxes;
    std::ifstream file(data_dir() + "truth.txt");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string name;
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f, x, y;
        in >> name;
        for (int k = 0; k < 4 && (in >> x >> y); ++k) {
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
        boxes[name] = bounding_box(x0, y0, x1, y1);
    }
    return boxes;
}

double iou(const cv::Rect& a, const cv::Rect& b) {
    const double inter = (a & b).area();
    const double uni = a.area() + b.area() - inter;
    return uni > 0 ? inter / uni : 0.0;
}

void reset_card_state() {
    std::memset(g_idcard_frame, 0, sizeof g_idcard_frame);
    g_idcard_time1 = 0;
    g_idcard_time2 = 0;
    zev::clear_queue(g_idcard_queue);
}

class IdcardModel : public ::testing::Test {
protected:
    void SetUp() override {
        reset_card_state();
        zev::idcard_network().clear();  // the embedded network, loaded on first use
        truth_ = read_truth();
        ASSERT_EQ(truth_.size(), 3u) << "tests/data/idcard/truth.txt is missing or short";
    }
    void TearDown() override { reset_card_state(); }

    // Feeds the same frame at 0, 1.0, 2.0 and 2.6 seconds; returns the last call's code.
    int hold(zev::OwnedFrame& frame, IDcard& card) {
        int code = 0;
        for (double at : {0.0, 1000.0, 2000.0, 2600.0}) {
            clock_.set(zev::ManualClock::kDefaultStartMs + at);
            code = ZEVORAN_IDcard_Detect(frame.get(), 0, &card, 0);
            if (at < 2500) {
                EXPECT_EQ(code, IDCARD_ERROR_NULL) << "reported before the hold at " << at;
            }
        }
        return code;
    }

    zev::ManualClock clock_;
    zev::LogCapture log_;
    std::map<std::string, cv::Rect> truth_;
};

TEST_F(IdcardModel, TheCardNetworkIsEmbedded) {
    ASSERT_NE(zev::find_embedded_model(zev::kIdcardModelName), nullptr);
    float out[zev::kIdcardOutputs];
    cv::Mat gray(240, 320, CV_8UC3, cv::Scalar(128, 128, 128));
    ASSERT_TRUE(zev::run_idcard_network(gray, out));
    EXPECT_NEAR(out[0] + out[1] + out[2], 1.0f, 1e-4f) << "three softmax probabilities";
}

TEST_F(IdcardModel, CapturesEachSideOfARenderedCardWithItsRectangle) {
    struct Case {
        const char* name;
        int expected;
    };
    for (const Case& c : {Case{"front", IDCARD_FRONT_SUCCESS}, Case{"back", IDCARD_BACK_SUCCESS}}) {
        SCOPED_TRACE(c.name);
        reset_card_state();
        const cv::Mat picture = zev::read_bgr(data_dir() + c.name + ".jpg");
        ASSERT_FALSE(picture.empty());
        zev::OwnedFrame frame = zev::make_frame(picture);
        IDcard card;
        ASSERT_EQ(hold(frame, card), c.expected);
        EXPECT_EQ(card.card_flag, 4);

        const cv::Rect truth = truth_[c.name];
        const cv::Rect reported(static_cast<int>(card.card_rect[0]), static_cast<int>(card.card_rect[1]),
                                static_cast<int>(card.card_rect[2]), static_cast<int>(card.card_rect[3]));
        // The crop is the card with a 30-pixel margin, clipped to the frame.
        const cv::Rect ideal = cv::Rect(truth.x - 30, truth.y - 30, truth.width + 60, truth.height + 60) &
                               cv::Rect(0, 0, picture.cols, picture.rows);
        EXPECT_GE(iou(reported, ideal), 0.8) << "reported " << reported << ", card " << truth;
        EXPECT_GE((reported & truth).area(), 0.95 * truth.area()) << "the crop holds the card";

        Image jpeg{};
        ASSERT_EQ(ZEVORAN_IDcard_GetImage(&jpeg, 0), 0);
        EXPECT_GT(jpeg.size, 1000);
        EXPECT_EQ(ZEVORAN_IDcard_ReleaseImage(&jpeg), 0);
    }
}

TEST_F(IdcardModel, OtherCardsAndFacesAloneAreNeverReported) {
    std::vector<cv::Mat> pictures = {zev::read_bgr(data_dir() + "bank.jpg")};
    const cv::Mat portrait = zev::read_bgr(zev::testdata::astronaut_png());
    if (!portrait.empty()) pictures.push_back(portrait);
    for (const cv::Mat& picture : pictures) {
        ASSERT_FALSE(picture.empty());
        reset_card_state();
        zev::OwnedFrame frame = zev::make_frame(picture);
        IDcard card;
        EXPECT_EQ(hold(frame, card), IDCARD_ERROR_NULL);
        EXPECT_EQ(card.card_flag, 0);
        EXPECT_TRUE(g_idcard_queue.empty());
    }
}

TEST_F(IdcardModel, RegionRestrictsTheSearch) {
    // The front card lies in the left three quarters of its frame; a region over the right edge
    // alone holds no card.
    const cv::Mat picture = zev::read_bgr(data_dir() + "front.jpg");
    ASSERT_FALSE(picture.empty());
    zev::OwnedFrame frame = zev::make_frame(picture);
    ASSERT_EQ(ZEVORAN_IDcard_SetFrame(520, 1, 119, 478), 0);
    IDcard card;
    EXPECT_EQ(hold(frame, card), IDCARD_ERROR_NULL);
    EXPECT_TRUE(log_.contains("image_color_small: 478(H) 119(W) 3(C)"));
}

}  // namespace
