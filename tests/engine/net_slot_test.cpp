/*
 * Tests NetSlot, which holds a model loaded from the embedded registry or ONNX bytes, or an
 * installed Network, and runs it on an input blob; a failed run returns false with an empty
 * output. It also tests make_input_blob, which turns an 8-bit image into a 4-D float blob, and the
 * static observer that is told about runs of embedded models. SumNetwork gives a known answer and
 * records the shape it was given.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/model_registry.h"
#include "core/net_slot.h"

namespace {

// Echoes the sum of its input as output "1" and remembers the input's shape.
class SumNetwork : public zev::Network {
public:
    // Any output list other than {"1"} throws, which lets the tests check that the slot turns an
    // exception into a failed run.
    std::vector<cv::Mat> forward(const cv::Mat& input, const std::vector<std::string>& names) override {
        // Stores the blob's dimensions in order: batch, channels, height, width.
        last_dims.assign(input.size.p, input.size.p + input.dims);
        if (names != std::vector<std::string>{"1"}) throw std::runtime_error("unknown output");
        return {cv::Mat(1, 1, CV_32F, cv::Scalar(cv::sum(input)[0]))};
    }
    std::vector<int> last_dims;
};

TEST(NetSlot, EmptySlotRefusesToRun) {
    zev::NetSlot slot;
    std::vector<cv::Mat> out{cv::Mat(1, 1, CV_32F)};
    EXPECT_FALSE(slot.loaded());
    EXPECT_FALSE(slot.run(cv::Mat(1, 1, CV_32F), {"1"}, out));
    // A failed run clears the output even though it held one matrix before.
    EXPECT_TRUE(out.empty());
}

TEST(NetSlot, MissingOrBrokenModelsLeaveTheSlotEmpty) {
    zev::NetSlot slot;
    EXPECT_FALSE(slot.load_embedded("no_such_model"));
    EXPECT_FALSE(slot.loaded());
    // Eight arbitrary bytes are not a model, so the load fails and the slot stays empty.
    const unsigned char garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(slot.load_onnx(garbage, sizeof garbage));
    EXPECT_FALSE(slot.loaded());
    EXPECT_FALSE(slot.load_onnx(nullptr, 0));
}

// Every entry in the registry must load and have a nonzero size.
TEST(NetSlot, EveryEmbeddedModelLoads) {
    std::size_t count = 0;
    const zev::EmbeddedModel* models = zev::embedded_models(&count);
    for (std::size_t i = 0; i < count; ++i) {
        zev::NetSlot slot;
        EXPECT_TRUE(slot.load_embedded(models[i].name)) << models[i].name;
        EXPECT_GT(models[i].size, 0u);
    }
}

TEST(NetSlot, RunsAnInstalledNetworkAndContainsItsFailures) {
    zev::NetSlot slot;
    auto net = std::make_unique<SumNetwork>();
    SumNetwork* probe = net.get();
    slot.install(std::move(net));
    ASSERT_TRUE(slot.loaded());

    const float mean[3] = {0, 0, 0};
    const float norm[3] = {1, 1, 1};
    // The 4 x 4 image is resized to width 8 and height 6 with mean 0 and norm 1, giving a 1 x 3 x
    // 6 x 8 blob with uniform planes.
    cv::Mat blob = zev::make_input_blob(cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3)), 8, 6, false, mean, norm);
    std::vector<cv::Mat> out;
    ASSERT_TRUE(slot.run(blob, {"1"}, out));
    EXPECT_EQ(probe->last_dims, (std::vector<int>{1, 3, 6, 8}));
    // The sum is 48 pixels per plane times 1 + 2 + 3, which is 288.
    EXPECT_FLOAT_EQ(out.at(0).at<float>(0), 48.0f * (1 + 2 + 3));

    EXPECT_FALSE(slot.run(blob, {"2"}, out)) << "a throwing network is a failed run";
    EXPECT_TRUE(out.empty());
    slot.clear();
    EXPECT_FALSE(slot.loaded());
}

TEST(MakeInputBlob, SwapsNormalisesAndResizes) {
    cv::Mat bgr(2, 2, CV_8UC3, cv::Scalar(10, 20, 30));  // blue 10, green 20, red 30
    const float mean[3] = {1, 2, 3};
    const float norm[3] = {0.5f, 0.25f, 2.0f};

    cv::Mat swapped = zev::make_input_blob(bgr, 2, 2, true, mean, norm);
    // Mean and norm are indexed by output plane after the swap: plane 0 (red) is (30 - 1) * 0.5 =
    // 14.5, and plane 2 (blue) is (10 - 3) * 2 = 14.
    EXPECT_FLOAT_EQ(swapped.ptr<float>(0, 0)[0], (30 - 1) * 0.5f);   // red first
    EXPECT_FLOAT_EQ(swapped.ptr<float>(0, 1)[3], (20 - 2) * 0.25f);
    EXPECT_FLOAT_EQ(swapped.ptr<float>(0, 2)[1], (10 - 3) * 2.0f);

    cv::Mat kept = zev::make_input_blob(bgr, 3, 5, false, mean, norm);
    // The blob's dimension 2 is the height (5) and dimension 3 is the width (3), so index 14 is
    // the last of 15 values in the plane.
    EXPECT_EQ(kept.size[2], 5);
    EXPECT_EQ(kept.size[3], 3);
    EXPECT_FLOAT_EQ(kept.ptr<float>(0, 0)[14], (10 - 1) * 0.5f);  // blue first, uniform after resizing

    cv::Mat gray(3, 3, CV_8UC1, cv::Scalar(200));
    cv::Mat g = zev::make_input_blob(gray, 24, 24, false, mean, norm);
    // A single-channel image gives a one-plane blob.
    EXPECT_EQ(g.size[1], 1);
    EXPECT_FLOAT_EQ(g.ptr<float>(0, 0)[0], (200 - 1) * 0.5f);

    // Empty and four-channel images throw instead of producing a blob.
    EXPECT_THROW(zev::make_input_blob(cv::Mat(), 4, 4, false, mean, norm), cv::Exception);
    EXPECT_THROW(zev::make_input_blob(cv::Mat(2, 2, CV_8UC4), 4, 4, false, mean, norm), cv::Exception);
}

// For each reported run, the model name and the element count of its first output.
std::vector<std::pair<std::string, size_t>> g_seen;

void remember(const std::string& model, const cv::Mat& output) { g_seen.emplace_back(model, output.total()); }

TEST(NetSlot, ObserverSeesEmbeddedModelsByNameOnly) {
    // Skipped when the registry has no such model.
    if (zev::find_embedded_model("iqa_pelto") == nullptr) GTEST_SKIP() << "iqa_pelto not embedded";
    g_seen.clear();
    zev::NetSlot::set_observer(remember);
    zev::NetSlot slot;
    ASSERT_TRUE(slot.load_embedded("iqa_pelto"));
    const int dims[4] = {1, 3, 160, 160};
    std::vector<cv::Mat> out;
    ASSERT_TRUE(slot.run(cv::Mat(4, dims, CV_32F, cv::Scalar(0)), {"63"}, out));
    // An installed network has no embedded name, so its run is not reported.
    slot.install(std::make_unique<SumNetwork>());  // not an embedded model: not reported
    ASSERT_TRUE(slot.run(cv::Mat(1, 1, CV_32F, cv::Scalar(1)), {"1"}, out));
    zev::NetSlot::set_observer(nullptr);
    ASSERT_TRUE(slot.load_embedded("iqa_pelto"));
    ASSERT_TRUE(slot.run(cv::Mat(4, dims, CV_32F, cv::Scalar(0)), {"63"}, out));  // no observer any more
    // Only the first run reaches the observer: the installed network's run is unnamed, and the
    // last run comes after the observer was removed.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].first, "iqa_pelto");
    EXPECT_EQ(g_seen[0].second, out[0].total());
}

}  // namespace
