// The identity-card road with its embedded network, on rendered camera frames of synthetic cards
// (tests/data/idcard, made by training/idcard/make_test_frames.py), on a real portrait and, when
// the shared datasets are present, on real phone frames of ID-1 cards and passport pages and on
// close-up face photos, each held still for 3 seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <opencv2/imgproc.hpp>

#include "core/model_registry.h"
#include "frames.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "roads/card/idcard_network.h"
#include "test_data.h"
#include "testing/run_state_fields.h"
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

// One frame of a dlc2021_dev design: the picture and the document's four marked corners.
struct RealFrame {
    std::string path;
    std::array<cv::Point2f, 4> quad;
};

// The next number at or after `at` in `text`, `at` moved past it; false when none is left.
bool next_number(const std::string& text, size_t& at, float& value) {
    for (;;) {
        at = text.find_first_of("-0123456789", at);
        if (at == std::string::npos) return false;
        const char* start = text.c_str() + at;
        char* end = nullptr;
        value = std::strtof(start, &end);
        at += end > start ? static_cast<size_t>(end - start) : 1;
        if (end > start) return true;
    }
}

// Reads <design>.json (a list of {"file", "width", "height", "quad": [[x, y] x 4]}). A plain scan:
// std::regex draws GCC 12's false maybe-uninitialized warnings under the sanitizers.
std::vector<RealFrame> read_design(const std::string& folder, const std::string& design) {
    std::ifstream file(folder + "/" + design + ".json");
    std::stringstream text;
    text << file.rdbuf();
    const std::string json = text.str();
    std::vector<RealFrame> frames;
    for (size_t at = json.find("\"file\""); at != std::string::npos; at = json.find("\"file\"", at)) {
        const size_t open = json.find('"', json.find(':', at));
        const size_t close = open == std::string::npos ? open : json.find('"', open + 1);
        const size_t quad_at = close == std::string::npos ? close : json.find("\"quad\"", close);
        if (quad_at == std::string::npos) break;
        RealFrame f;
        f.path = folder + "/" + json.substr(open + 1, close - open - 1);
        at = quad_at + 6;
        float v = 0.0f;
        for (int k = 0; k < 8 && next_number(json, at, v); ++k) {
            if (k % 2 == 0) f.quad[k / 2].x = v; else f.quad[k / 2].y = v;
        }
        frames.push_back(f);
    }
    return frames;
}

// The guide an app with a card outline would set: ID-1 shaped (upright for an upright card), the
// card's bounding box plus a tenth of its size on every side, moved inside the frame.
cv::Rect guide_region(const std::array<cv::Point2f, 4>& q, const cv::Size& frame) {
    float x0 = q[0].x, y0 = q[0].y, x1 = q[0].x, y1 = q[0].y;
    for (const cv::Point2f& p : q) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    float bw = (x1 - x0) * 1.2f, bh = (y1 - y0) * 1.2f;
    const float id1 = 85.6f / 53.98f;
    const float aspect = bw >= bh ? id1 : 1 / id1;
    if (bw / bh < aspect) bw = bh * aspect; else bh = bw / aspect;
    bw = std::min(bw, static_cast<float>(frame.width - 1));
    bh = std::min(bh, static_cast<float>(frame.height - 1));
    const float x = std::min(std::max((x0 + x1 - bw) / 2, 1.0f), frame.width - bw);
    const float y = std::min(std::max((y0 + y1 - bh) / 2, 1.0f), frame.height - bh);
    const int left = static_cast<int>(std::ceil(x)), top = static_cast<int>(std::ceil(y));
    return cv::Rect(left, top, std::max(1, std::min(static_cast<int>(bw), frame.width - left)),
                    std::max(1, std::min(static_cast<int>(bh), frame.height - top)));
}

void reset_card_state() {
    std::memset(zev::testing::card_run_fields().g_idcard_frame, 0, sizeof zev::testing::card_run_fields().g_idcard_frame);
    zev::testing::card_run_fields().g_idcard_time1 = 0;
    zev::testing::card_run_fields().g_idcard_time2 = 0;
    zev::clear_queue(zev::testing::card_run_fields().g_idcard_queue);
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

    // A picture held still for 3 seconds at 15 frames a second (the region, if any, set first): the
    // first side reported, or IDCARD_ERROR_NULL.
    int held_still(const cv::Mat& picture, const cv::Rect* region) {
        reset_card_state();
        if (region != nullptr) {
            EXPECT_EQ(ZEVORAN_IDcard_SetFrame(region->x, region->y, region->width, region->height), 0);
        }
        zev::OwnedFrame frame = zev::make_frame(picture);
        int reported = IDCARD_ERROR_NULL;
        for (int i = 0; i <= 45 && reported == IDCARD_ERROR_NULL; ++i) {
            clock_.set(zev::ManualClock::kDefaultStartMs + i * 1000.0 / 15);
            IDcard card;
            reported = ZEVORAN_IDcard_Detect(frame.get(), 0, &card, 0);
        }
        reset_card_state();
        return reported;
    }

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
        EXPECT_TRUE(zev::testing::card_run_fields().g_idcard_queue.empty());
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

// ---- real pictures (skipped when the shared datasets are absent) -----------------------------------

std::string dlc_dir() { return zev::testdata::datasets_dir() + "/dlc2021_dev"; }

// The shipped network, trained on rendered cards, reports about a third of these frames as fronts
// (training/idcard/REPORT.md): this guards that share and that a portrait side is never
// reported as a back.
TEST_F(IdcardModel, RealCardFramesInACardGuideAreReportedAsFronts) {
    if (!zev::testdata::exists(dlc_dir() + "/est_id.json")) GTEST_SKIP() << "dlc2021_dev not found";
    for (const char* design : {"est_id", "svk_id"}) {
        SCOPED_TRACE(design);
        const std::vector<RealFrame> frames = read_design(dlc_dir(), design);
        ASSERT_GE(frames.size(), 30u);
        int fronts = 0, backs = 0, tried = 0;
        for (size_t i = 0; i < frames.size(); i += 3) {
            const cv::Mat picture = zev::read_bgr(frames[i].path);
            ASSERT_FALSE(picture.empty()) << frames[i].path;
            const cv::Rect guide = guide_region(frames[i].quad, picture.size());
            const int code = held_still(picture, &guide);
            fronts += code == IDCARD_FRONT_SUCCESS;
            backs += code == IDCARD_BACK_SUCCESS;
            ++tried;
        }
        EXPECT_GE(fronts, tried / 5) << "of " << tried;
        EXPECT_EQ(backs, 0) << "a portrait side taken for a back";
    }
}

TEST_F(IdcardModel, PassportPagesAndFacePhotosHeldStillAreRarelyReported) {
    if (!zev::testdata::exists(dlc_dir() + "/lva_passport.json")) GTEST_SKIP() << "dlc2021_dev not found";
    int pages = 0, guided = 0, whole = 0;
    for (const char* design : {"lva_passport", "srb_passport"}) {
        const std::vector<RealFrame> frames = read_design(dlc_dir(), design);
        for (size_t i = 0; i < frames.size(); i += 5) {
            const cv::Mat picture = zev::read_bgr(frames[i].path);
            ASSERT_FALSE(picture.empty()) << frames[i].path;
            const cv::Rect guide = guide_region(frames[i].quad, picture.size());
            guided += held_still(picture, &guide) != IDCARD_ERROR_NULL;
            whole += held_still(picture, nullptr) != IDCARD_ERROR_NULL;
            ++pages;
        }
    }
    EXPECT_EQ(guided, 0) << "of " << pages << " passport pages in a card guide";
    EXPECT_LE(whole, pages / 10) << "of " << pages << " passport pages as whole frames";

    const std::string faces = zev::testdata::datasets_dir() + "/helen_mouth_smile";
    std::vector<cv::String> paths;
    cv::glob(faces + "/*.jpg", paths, false);
    if (paths.empty()) GTEST_SKIP() << "helen_mouth_smile not found";
    std::sort(paths.begin(), paths.end());
    int photos = 0, reported = 0;
    for (size_t i = 0; i < paths.size(); i += 5) {
        const cv::Mat picture = zev::read_bgr(paths[i]);
        ASSERT_FALSE(picture.empty()) << paths[i];
        reported += held_still(picture, nullptr) != IDCARD_ERROR_NULL;
        ++photos;
    }
    EXPECT_GT(photos, 100);
    // Without the card-shape check about 4 % of these photos were reported.
    EXPECT_LE(reported, photos / 100) << "of " << photos << " face photos";
}

// Close face photos that the card network scores as a card-shaped front above 0.9 on every frame;
// the card-shape check lets them through, and the face test refuses them.
TEST_F(IdcardModel, CloseFacePhotosTakenForCardsAreRefusedByTheFaceTest) {
    const std::string faces = zev::testdata::datasets_dir() + "/helen_mouth_smile/";
    if (!zev::testdata::exists(faces + "00110_0.jpg")) GTEST_SKIP() << "helen_mouth_smile not found";
    struct Case {
        const char* file;
        cv::Rect region;  // empty: the whole frame; else a card guide across the face
    };
    const Case cases[] = {
        {"150766294_1_0.jpg", {}},
        {"00110_0.jpg", {1, 118, 479, 303}},
        {"265195892_1_0.jpg", {1, 121, 547, 346}},
        {"person-7_0.jpg", {1, 17, 108, 69}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const cv::Mat picture = zev::read_bgr(faces + c.file);
        ASSERT_FALSE(picture.empty());
        log_.clear();
        EXPECT_EQ(held_still(picture, c.region.empty() ? nullptr : &c.region), IDCARD_ERROR_NULL);
        EXPECT_TRUE(log_.contains("a face wider than a card's portrait fills the region"));
    }
}

}  // namespace
