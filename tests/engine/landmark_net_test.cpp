/*
 * Tests the landmark extractor CNCNNFeatureExtractor2: how transformPts picks 82 landmarks from 97
 * raw points, how ExtractFeature scales those points into crop pixels and returns the face
 * probability, which crops and network outputs give the failure values, and how the face log-odds
 * are derived. ScriptedExtractor installs a ScriptedNetwork after Init, so each test sets the
 * network's outputs and can read back the input it was fed. The last test runs the real embedded
 * model on a one-pixel crop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "log_capture.h"
#include "networks/ncnn_feature_extractor.h"
#include "scripted_network.h"

namespace {

// An extractor whose network answers with the given probability pair and raw values.
struct ScriptedExtractor {
    CNCNNFeatureExtractor2 ex;
    // Non-owning pointer kept after the unique_ptr moves into the extractor's slot, so the test
    // can still set outputs and read last_input through it.
    zev::ScriptedNetwork* net = nullptr;
    ScriptedExtractor(const std::vector<float>& prob, const std::vector<float>& raw) {
        // Init runs before install, so the scripted network replaces whatever model Init loaded.
        ex.Init();
        auto net_owned = std::make_unique<zev::ScriptedNetwork>();
        net = net_owned.get();
        ex.network()->install(std::move(net_owned));
        // Output "128" carries the probability pair and "121" the raw coordinates, each as a
        // single row.
        net->outputs["128"] = zev::row(prob);
        net->outputs["121"] = zev::row(raw);
    }
};

// Builds 97 points (194 values) where point k is (k, 1000 + k), so a transformed x names its
// source point and its y shows the pair stayed together; point 16, for example, is (16, 1016).
std::vector<float> raw_index_values() {
    std::vector<float> raw;
    for (int k = 0; k < 97; ++k) {
        raw.push_back(static_cast<float>(k));
        raw.push_back(1000.f + static_cast<float>(k));
    }
    return raw;
}

TEST(LandmarkNet, TransformPicksTheTablesRawPoints) {
    CNCNNFeatureExtractor2 ex;
    std::vector<float> raw = raw_index_values();
    std::vector<float> out;
    ex.transformPts(raw, out);
    ASSERT_EQ(out.size(), 164u);
    // The x of a landmark is the index of the raw point it came from.
    auto raw_of = [&](int landmark) { return static_cast<int>(out[static_cast<size_t>(2 * landmark)]); };
    // Each y must equal 1000 plus its own x, so every landmark copies one whole raw point and
    // never mixes coordinates of two.
    for (int i = 0; i < 82; ++i) EXPECT_EQ(out[static_cast<size_t>(2 * i + 1)], 1000.f + out[static_cast<size_t>(2 * i)]);
    // a few anchors of the table
    const std::pair<int, int> anchors[] = {{0, 16}, {7, 17}, {8, 24}, {16, 32}, {20, 36}, {24, 40}, {32, 63},
                                           {33, 60}, {43, 96}, {49, 89}, {52, 69}, {61, 7}, {69, 1}, {70, 8},
                                           {79, 15}, {80, 48}, {81, 49}};
    // Each anchor pairs a landmark with its raw point; landmark 0 comes from raw point 16 and
    // landmark 81 from raw point 49.
    for (auto [landmark, raw_point] : anchors) EXPECT_EQ(raw_of(landmark), raw_point) << "landmark " << landmark;
    // duplicates: 61..63 and 77..79
    EXPECT_EQ(raw_of(61), raw_of(62));
    // Landmarks 61 to 63 share one raw point, and so do 77 to 79.
    EXPECT_EQ(raw_of(62), raw_of(63));
    EXPECT_EQ(raw_of(77), raw_of(78));
    EXPECT_EQ(raw_of(78), raw_of(79));
    // the raw points that no landmark uses
    std::set<int> used;
    for (int i = 0; i < 82; ++i) used.insert(raw_of(i));
    std::set<int> unused;
    for (int k = 0; k < 97; ++k)
        if (!used.count(k)) unused.insert(k);
    // The count works out: 82 landmarks with 4 repeats use 78 distinct raw points, and 97 minus 78
    // leaves these 19 unused.
    EXPECT_EQ(unused, (std::set<int>{0, 51, 56, 61, 62, 66, 68, 70, 72, 74, 76, 78, 80, 82, 84, 87, 90, 92, 94}));
}

// Only an input of exactly 194 values is transformed; sizes on either side of it leave the output
// untouched.
TEST(LandmarkNet, TransformAppendsOnlyForExactly194Values) {
    CNCNNFeatureExtractor2 ex;
    for (size_t n : {0u, 192u, 193u, 195u, 196u}) {
        std::vector<float> raw(n, 1.f);
        std::vector<float> out{7.f};
        ex.transformPts(raw, out);
        EXPECT_EQ(out, std::vector<float>{7.f}) << n;
    }
    std::vector<float> raw = raw_index_values();
    std::vector<float> out{7.f};
    ex.transformPts(raw, out);
    // The output is not cleared first: 1 existing value plus 164 new ones gives 165.
    EXPECT_EQ(out.size(), 165u);  // appended, not cleared
    EXPECT_EQ(out[0], 7.f);
}

TEST(LandmarkNet, PointsAreInPixelsOfTheCropPassedIn) {
    // Raw values of 0.5 scaled by a crop 200 wide and 100 tall give (100, 50) at every point,
    // showing that raw coordinates are fractions of the crop's width and height.
    ScriptedExtractor s({0.1f, 0.9f}, std::vector<float>(194, 0.5f));
    zev::LogCapture log;
    std::vector<float> pts;
    const float p = s.ex.ExtractFeature(cv::Mat(100, 200, CV_8UC3, cv::Scalar::all(0)), pts);
    // The returned probability is the second value of the pair.
    EXPECT_FLOAT_EQ(p, 0.9f);
    ASSERT_EQ(pts.size(), 164u);
    for (size_t i = 0; i < pts.size(); i += 2) {
        EXPECT_FLOAT_EQ(pts[i], 100.f);
        EXPECT_FLOAT_EQ(pts[i + 1], 50.f);
    }
    // Each of these log lines is written exactly once for a single call.
    EXPECT_EQ(log.count("97point size\xEF\xBC\x9A" "194"), 1);
    EXPECT_EQ(log.count("82point size\xEF\xBC\x9A" "164"), 1);
    EXPECT_EQ(log.count("97point prob: 1, 1, 2"), 1);
    EXPECT_EQ(log.count("97point mark: 1, 1, 194"), 1);
    // the network saw 160 x 160 RGB planes at (v - 127.5) / 255
    const cv::Mat& in = s.net->last_input;
    ASSERT_EQ(in.dims, 4);
    EXPECT_EQ(in.size[2], 160);
    EXPECT_EQ(in.size[3], 160);
    // A black pixel, 0, becomes (0 - 127.5) / 255 = -0.5 in the input.
    EXPECT_NEAR(in.ptr<float>(0, 0)[0], -0.5f, 1e-6);
}

TEST(LandmarkNet, CropsThatCannotBeRatedGiveMinusOneAndNoPoints) {
    ScriptedExtractor s({0.1f, 0.9f}, std::vector<float>(194, 0.5f));
    // Gray, four-channel, empty and 16-bit crops are each refused.
    const cv::Mat crops[] = {cv::Mat(50, 50, CV_8UC1, cv::Scalar(9)), cv::Mat(50, 50, CV_8UC4, cv::Scalar::all(9)),
                             cv::Mat(), cv::Mat(50, 50, CV_16UC3, cv::Scalar::all(9))};
    for (const cv::Mat& crop : crops) {
        std::vector<float> pts{1.f, 2.f};
        // A refused crop returns -1 and clears the caller's points, even when they held values
        // beforehand.
        EXPECT_FLOAT_EQ(s.ex.ExtractFeature(crop, pts), -1.f) << crop.type();
        EXPECT_TRUE(pts.empty());
    }
    // The network is never called, so every one of these crops is refused before inference.
    EXPECT_EQ(s.net->calls, 0);
}

TEST(LandmarkNet, BadNetworkOutputsGiveTheFailureValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> with_nan(194, 0.5f);
    with_nan[17] = nan;
    struct Case {
        std::vector<float> prob, raw;
        float expected;
        size_t points;
    };
    // A wrong point count still returns the probability but no points; a non-finite value in
    // either output, or a single probability, returns -1.
    const Case cases[] = {
        {{0.2f, 0.8f}, std::vector<float>(192, 0.5f), 0.8f, 0},  // wrong point count: probability, no points
        {{0.2f, nan}, std::vector<float>(194, 0.5f), -1.f, 0},   // non-finite probability
        {{0.2f, 0.8f}, with_nan, -1.f, 0},                       // non-finite point
        {{0.8f}, std::vector<float>(194, 0.5f), -1.f, 0},        // a single probability
    };
    const cv::Mat crop(60, 60, CV_8UC3, cv::Scalar::all(80));
    for (const Case& c : cases) {
        ScriptedExtractor s(c.prob, c.raw);
        std::vector<float> pts;
        const float p = s.ex.ExtractFeature(crop, pts);
        EXPECT_FLOAT_EQ(p, c.expected);
        EXPECT_EQ(pts.size(), c.points);
    }
    ScriptedExtractor s({0.2f, 0.8f}, std::vector<float>(194, 0.5f));
    s.net->fail = true;
    std::vector<float> pts;
    EXPECT_FLOAT_EQ(s.ex.ExtractFeature(crop, pts), -1.f);
    EXPECT_TRUE(pts.empty());

    // Never initialised, so it has no network and returns -1.
    CNCNNFeatureExtractor2 not_loaded;
    EXPECT_FLOAT_EQ(not_loaded.ExtractFeature(crop, pts), -1.f);
}

// The face odds: log(p_face / p_not_face) of the last rated crop, or of a crop rated on its own; they
// stay finite and ordered where the probability has rounded to 1.
TEST(LandmarkNet, FaceLogOddsOfTheTwoClasses) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        std::vector<float> prob;
        float odds;
    } cases[] = {
        {{0.25f, 0.75f}, std::log(3.f)},
        {{0.5f, 0.5f}, 0.f},
        {{0.9f, 0.1f}, -std::log(9.f)},
        {{1e-12f, 1.f}, -std::log(1e-12f)},
        {{0.f, 1.f}, -std::log(std::numeric_limits<float>::min())},  // a class that rounded to 0
        {{0.2f, std::numeric_limits<float>::quiet_NaN()}, -inf},        // no rating
        {{0.8f}, -inf},
    };
    const cv::Mat crop(60, 60, CV_8UC3, cv::Scalar::all(80));
    for (const auto& c : cases) {
        ScriptedExtractor s(c.prob, std::vector<float>(194, 0.5f));
        std::vector<float> pts;
        s.ex.ExtractFeature(crop, pts);
        // LastFaceLogOdds reuses the rating from the preceding ExtractFeature, while FaceLogOdds
        // rates the crop again; the two must agree.
        for (const float odds : {s.ex.LastFaceLogOdds(), s.ex.FaceLogOdds(crop)}) {
            if (std::isinf(c.odds)) {
                EXPECT_EQ(odds, c.odds) << c.prob[0];
            } else {
                EXPECT_NEAR(odds, c.odds, 1e-4) << c.prob[0];
            }
        }
    }
    ScriptedExtractor s({0.25f, 0.75f}, std::vector<float>(194, 0.5f));
    std::vector<float> pts;
    s.ex.ExtractFeature(crop, pts);
    s.ex.ExtractFeature(cv::Mat(), pts);
    // A refused crop resets the stored rating, so the earlier 0.75 result is no longer reported.
    EXPECT_EQ(s.ex.LastFaceLogOdds(), -inf) << "the last call rated nothing";
    EXPECT_EQ(s.ex.FaceLogOdds(cv::Mat(9, 9, CV_8UC1)), -inf);
    s.net->fail = true;
    EXPECT_EQ(s.ex.FaceLogOdds(crop), -inf);
    // A default-constructed extractor has no network and gives -infinity.
    EXPECT_EQ(CNCNNFeatureExtractor2().FaceLogOdds(crop), -inf) << "no network";
}

TEST(LandmarkNet, TinyCropsRunTheRealNetwork) {
    CNCNNFeatureExtractor2 ex;
    ASSERT_EQ(ex.Init(), 0);
    ASSERT_TRUE(ex.network()->loaded());
    std::vector<float> pts;
    // Even a one-pixel crop produces all 82 points from the real model, with a probability below
    // 0.6.
    const float p = ex.ExtractFeature(cv::Mat(1, 1, CV_8UC3, cv::Scalar(10, 20, 30)), pts);
    EXPECT_GE(p, 0.f);
    EXPECT_LT(p, 0.6f);  // one pixel is no face
    EXPECT_EQ(pts.size(), 164u);
}

}  // namespace
