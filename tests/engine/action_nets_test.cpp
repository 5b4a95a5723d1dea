// The action road's five embedded networks: they load, take exactly their input, give two values
// under the names the engine reads, and reproduce, on real photos of the shared datasets, the
// outputs their evaluation reports (training/action_nets/reports/*.md) list.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/net_slot.h"
#include "test_data.h"

namespace {

struct ActionNet {
    const char* report;   // training/action_nets/reports/<report>.md
    const char* model;    // embedded model name
    bool gray24;          // 24 x 24 gray with softmax inside, else 64 x 64 RGB with raw scores
    const char* output;
};

const ActionNet kNets[] = {
    {"have_eye", "ncnn_havEye_proto", true, "8"},
    {"blink", "ncnn_blink_proto", true, "8"},
    {"mouth_state", "mouth_pelto", false, "63"},
    {"eye_exist", "eye_exist", false, "63"},
    {"mouth_exist", "mouth_exist", false, "63"},
};

// Test names and failure messages show the network's name.
void PrintTo(const ActionNet& net, std::ostream* os) { *os << net.model; }

const float kRgbMean[3] = {123.675f, 116.28f, 103.53f};
const float kRgbNorm[3] = {0.01712475f, 0.017507f, 0.0174291953f};
const float kGrayMean[3] = {0, 0, 0};
const float kGrayNorm[3] = {0.00390625f, 0.00390625f, 0.00390625f};

// The engine's input for one crop (BGR picture crop).
cv::Mat input_for(const ActionNet& net, const cv::Mat& bgr_crop) {
    // Gray networks take a one-channel crop resized to 24 x 24 with the flag false; kGrayMean and
    // kGrayNorm hold three entries each, though only one channel is filled.
    if (net.gray24) {
        cv::Mat gray;
        cv::cvtColor(bgr_crop, gray, cv::COLOR_BGR2GRAY);
        return zev::make_input_blob(gray, 24, 24, false, kGrayMean, kGrayNorm);
    }
    // RGB networks take the BGR crop at 64 x 64 with the flag true, which the gray path leaves
    // false, and with the per-channel mean and scale above.
    return zev::make_input_blob(bgr_crop, 64, 64, true, kRgbMean, kRgbNorm);
}

// Class-0 probability as the engine computes it from the output.
float class0(const ActionNet& net, const cv::Mat& out) {
    const float* v = out.ptr<float>();
    // The gray networks end in a softmax, so the first value already is the class-0 probability;
    // the RGB ones give raw scores, turned into a two-class softmax here, e.g. scores (2, 0) give
    // e^2 / (e^2 + 1) ≈ 0.881.
    if (net.gray24) return v[0];
    return std::exp(v[0]) / (std::exp(v[0]) + std::exp(v[1]));
}

class ActionNetTest : public testing::TestWithParam<ActionNet> {};

// A random input in [-2, 2] of the exact shape must run and give two values; only the gray
// networks are checked to sum to 1, since the RGB ones give raw scores.
TEST_P(ActionNetTest, LoadsAndGivesTwoValuesForItsInput) {
    const ActionNet& net = GetParam();
    zev::NetSlot slot;
    ASSERT_TRUE(slot.load_embedded(net.model)) << net.model;
    const int side = net.gray24 ? 24 : 64;
    const int channels = net.gray24 ? 1 : 3;
    const int dims[4] = {1, channels, side, side};
    cv::Mat input(4, dims, CV_32F);
    cv::randu(input, -2.0f, 2.0f);
    std::vector<cv::Mat> out;
    ASSERT_TRUE(slot.run(input, {net.output}, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].total(), 2u);
    if (net.gray24) {
        const float* p = out[0].ptr<float>();
        EXPECT_NEAR(p[0] + p[1], 1.0f, 1e-5f) << "probabilities expected";
        EXPECT_GE(p[0], 0.0f);
        EXPECT_GE(p[1], 0.0f);
    }
}

// A side of 32 for the gray networks and 48 for the RGB ones must make run return false and leave
// the outputs empty, not throw.
TEST_P(ActionNetTest, RefusesAnInputOfAnotherSize) {
    const ActionNet& net = GetParam();
    zev::NetSlot slot;
    ASSERT_TRUE(slot.load_embedded(net.model));
    const int side = net.gray24 ? 32 : 48;
    const int dims[4] = {1, net.gray24 ? 1 : 3, side, side};
    cv::Mat input(4, dims, CV_32F, cv::Scalar(0.5));
    std::vector<cv::Mat> out;
    EXPECT_FALSE(slot.run(input, {net.output}, out));
    EXPECT_TRUE(out.empty());
}

// One row of a report's table: the photo, the crop box, an optional rectangle painted in `colour`
// before cropping, and the class-0 probability the report lists.
struct Sample {
    std::string path;
    cv::Rect box;
    bool filled = false;
    cv::Rect fill;
    cv::Scalar colour;
    float p0 = 0;
};

// Splits comma-separated integers; std::stoi throws on a cell that is not a number, and an empty
// cell gives an empty vector that the callers' .at() then rejects.
std::vector<int> ints(const std::string& text) {
    std::vector<int> v;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) v.push_back(std::stoi(item));
    return v;
}

// Trims spaces only; an empty or all-space string gives "", and "  a " gives "a".
std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    const size_t b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Rows of the report's sample table: | path | x,y,w,h | fill or - | p0 |
std::vector<Sample> read_samples(const std::string& report) {
    // A report that cannot be opened gives no rows, which the test's size check reports.
    std::ifstream in(report);
    std::vector<Sample> rows;
    std::string line;
    bool in_table = false;
    while (std::getline(in, line)) {
        // The table begins at the "## Samples" heading and runs to the end of the file; lines not
        // opening with "| " and separator lines holding "---" are skipped.
        if (line.rfind("## Samples", 0) == 0) in_table = true;
        if (!in_table || line.rfind("| ", 0) != 0 || line.find("---") != std::string::npos) continue;
        std::vector<std::string> cells;
        // Dropping the leading pipe makes the path the first cell; the closing pipe adds no empty
        // cell, since getline stops at the end of the stream.
        std::stringstream ss(line.substr(1));
        std::string cell;
        while (std::getline(ss, cell, '|')) cells.push_back(trim(cell));
        // The header row, whose first cell reads "sample", is skipped.
        if (cells.size() < 4 || cells[0] == "sample") continue;
        Sample s;
        s.path = cells[0];
        const std::vector<int> b = ints(cells[1]);
        s.box = cv::Rect(b.at(0), b.at(1), b.at(2), b.at(3));
        // A fill cell holds a rectangle, a space, then a colour: "10,20,30,40 0,0,0" paints (10,
        // 20, 30, 40) with Scalar(0, 0, 0), in the picture's BGR order.
        if (cells[2] != "-") {
            const size_t space = cells[2].find(' ');
            const std::vector<int> f = ints(cells[2].substr(0, space));
            const std::vector<int> c = ints(cells[2].substr(space + 1));
            s.filled = true;
            s.fill = cv::Rect(f.at(0), f.at(1), f.at(2), f.at(3));
            s.colour = cv::Scalar(c.at(0), c.at(1), c.at(2));
        }
        s.p0 = std::stof(cells[3]);
        rows.push_back(s);
    }
    return rows;
}

TEST_P(ActionNetTest, AgreesWithItsReportOnRealPhotos) {
    const ActionNet& net = GetParam();
    const std::string report = zev::testdata::source_dir() + "/training/action_nets/reports/" + net.report + ".md";
    const std::vector<Sample> rows = read_samples(report);
    ASSERT_GE(rows.size(), 4u) << "no sample table in " << report;
    const std::string root = zev::testdata::datasets_dir();
    // Only the first row's photo is checked, so the test is skipped where the datasets are absent.
    if (!zev::testdata::exists(root + "/" + rows[0].path)) GTEST_SKIP() << "datasets not found at " << root;

    zev::NetSlot slot;
    ASSERT_TRUE(slot.load_embedded(net.model));
    int class0_rows = 0;
    for (const Sample& s : rows) {
        cv::Mat picture = cv::imread(root + "/" + s.path, cv::IMREAD_COLOR);
        ASSERT_FALSE(picture.empty()) << s.path;
        // The rectangle is painted before cropping, so the network sees the covered region, as the
        // report's run did.
        if (s.filled) cv::rectangle(picture, s.fill, s.colour, cv::FILLED);
        // The box must lie wholly inside the photo: its intersection with the photo bounds must
        // equal it.
        ASSERT_TRUE((s.box & cv::Rect(0, 0, picture.cols, picture.rows)) == s.box) << s.path;
        std::vector<cv::Mat> out;
        ASSERT_TRUE(slot.run(input_for(net, picture(s.box).clone()), {net.output}, out));
        const float p0 = class0(net, out.at(0));
        // Both the value (within 0.002) and its side of 0.5 must match: a reported 0.501 against a
        // computed 0.499 is near enough yet fails the second check.
        EXPECT_NEAR(p0, s.p0, 2e-3f) << s.path << " box " << s.box;
        EXPECT_EQ(p0 > 0.5f, s.p0 > 0.5f) << s.path;
        class0_rows += s.p0 > 0.5f;
    }
    // The samples show both classes, so a network stuck on one answer cannot pass.
    EXPECT_GT(class0_rows, 0);
    EXPECT_LT(class0_rows, static_cast<int>(rows.size()));
}

// Each network is a parameter; its report name becomes the test-name suffix, e.g. ".../blink".
INSTANTIATE_TEST_SUITE_P(Models, ActionNetTest, testing::ValuesIn(kNets),
                         [](const testing::TestParamInfo<ActionNet>& info) { return std::string(info.param.report); });

}  // namespace
