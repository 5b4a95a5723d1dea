/*
 * Tests ncnnssd face detection with a scripted network whose output "109" holds candidate rows
 * (label, score, x1, y1, x2, y2) in fractions of the frame. The same tests run the real embedded
 * model on a face-free gradient and on a photo. They check how a network box becomes a clamped
 * square face rectangle, which scores survive, how the frame becomes the network input, and that
 * every refusal leaves the caller's vector untouched.
 */
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "log_capture.h"
#include "networks/ncnnssd.h"
#include "scripted_network.h"
#include "test_data.h"

namespace {

// A detector whose network answers with the given candidate rows (label, score, x1, y1, x2, y2).
struct ScriptedDetector {
    ncnnssd det;
    zev::ScriptedNetwork* net = nullptr;
    explicit ScriptedDetector(const std::vector<std::vector<float>>& rows) {
        // The slot fills net through the pointer argument, and the next lines use that pointer to
        // script the output.
        det.set_network(zev::scripted_slot(&net));
        // One float row of six columns for each candidate.
        cv::Mat m(static_cast<int>(rows.size()), 6, CV_32F);
        for (size_t i = 0; i < rows.size(); ++i)
            for (int j = 0; j < 6; ++j) m.at<float>(static_cast<int>(i), j) = rows[i][static_cast<size_t>(j)];
        net->outputs["109"] = m;
    }
};

std::vector<ssdFaceRect> run(ncnnssd& det, cv::Mat frame) {
    std::vector<ssdFaceRect> faces;
    // Every call asks for a 260 x 260 network input and a 0.6 threshold, and expects detect to
    // succeed.
    EXPECT_TRUE(det.detect(frame.data, frame.rows, frame.cols, faces, 260, 260, 0.6f));
    return faces;
}

TEST(Ncnnssd, BoxBecomesAClampedSquareOfNineTenthsTheLargerSide) {
    struct Case {
        float cx, cy, w, h;  // network box in pixels of a 512 x 256 frame (fractions exact in binary)
        int x, y, width, height;
    };
    const Case cases[] = {
        {200, 150, 100, 60, 155, 105, 90, 90},  // half side 50, d 45
        {500, 246, 40, 40, 482, 228, 30, 28},   // past the right and bottom edges: cut at 512 and 256
        {5, 10, 40, 40, 0, 0, 23, 28},          // past the left and top edges
        {200, 150, 60, 100, 155, 105, 90, 90},  // the larger side decides, whichever it is
    };
    for (const Case& c : cases) {
        // Converts the pixel box to the network's fractions by dividing x by 512 and y by 256.
        ScriptedDetector s({{1, 0.9f, (c.cx - c.w / 2) / 512, (c.cy - c.h / 2) / 256, (c.cx + c.w / 2) / 512,
                             (c.cy + c.h / 2) / 256}});
        ASSERT_TRUE(s.det.network() != nullptr);
        const auto faces = run(s.det, cv::Mat(256, 512, CV_8UC3, cv::Scalar(90, 90, 90)));
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_EQ(faces[0].x, c.x) << c.cx << "," << c.cy;
        EXPECT_EQ(faces[0].y, c.y) << c.cx << "," << c.cy;
        EXPECT_EQ(faces[0].width, c.width) << c.cx << "," << c.cy;
        EXPECT_EQ(faces[0].height, c.height) << c.cx << "," << c.cy;
        EXPECT_FLOAT_EQ(faces[0].score, 0.9f);
    }
}

TEST(Ncnnssd, ReturnsRowsBelowTheTrackerThresholdButNotBelowTheModelsOwn) {
    // The 0.4 row is dropped, but the 0.5 row is returned despite the 0.6 argument, so the cut the
    // detector applies lies between them; the 0.95 row comes first even though it was given last.
    ScriptedDetector s({{1, 0.5f, 0.1f, 0.1f, 0.2f, 0.2f}, {1, 0.4f, 0.5f, 0.5f, 0.6f, 0.6f},
                        {1, 0.95f, 0.6f, 0.1f, 0.8f, 0.3f}});
    const auto faces = run(s.det, cv::Mat(100, 100, CV_8UC3, cv::Scalar::all(0)));
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_FLOAT_EQ(faces[0].score, 0.95f);
    EXPECT_FLOAT_EQ(faces[1].score, 0.5f);
}

TEST(Ncnnssd, FeedsTheNetworkRgbPlanesMinusTheMean) {
    ScriptedDetector s({});
    // Worked input: BGR (255, 10, 0) gives a red plane of 0 - 127.5, a green plane of 10 - 127.5
    // and a blue plane of 255 - 127.5, with no further scaling.
    cv::Mat frame(30, 50, CV_8UC3, cv::Scalar(255, 10, 0));  // blue
    zev::LogCapture log;
    EXPECT_TRUE(run(s.det, frame).empty());
    const cv::Mat& in = s.net->last_input;
    ASSERT_EQ(in.dims, 4);
    EXPECT_EQ(in.size[1], 3);
    EXPECT_EQ(in.size[2], 260);
    EXPECT_EQ(in.size[3], 260);
    EXPECT_FLOAT_EQ(in.ptr<float>(0, 0)[0], -127.5f);  // red plane first
    EXPECT_FLOAT_EQ(in.ptr<float>(0, 1)[0], 10 - 127.5f);
    EXPECT_FLOAT_EQ(in.ptr<float>(0, 2)[0], 127.5f);
    EXPECT_EQ(log.count("ncnnssd detect 1"), 1);
    EXPECT_EQ(log.count("ncnnssd detect 2"), 1);
}

TEST(Ncnnssd, RefusesWithoutANetworkOrAFrameAndKeepsTheOutput) {
    ncnnssd det;
    cv::Mat frame(20, 20, CV_8UC3, cv::Scalar::all(0));
    std::vector<ssdFaceRect> faces{{1, 2, 3, 4, 0.5f}};
    // Without init there is no network, so detect fails and the existing face remains.
    EXPECT_FALSE(det.detect(frame.data, 20, 20, faces, 260, 260, 0.6f));
    ASSERT_EQ(faces.size(), 1u);

    ScriptedDetector s({{1, 0.9f, 0.1f, 0.1f, 0.2f, 0.2f}});
    // A null frame, zero rows, negative columns and a network failure each return false before
    // anything is written to faces.
    EXPECT_FALSE(s.det.detect(nullptr, 20, 20, faces, 260, 260, 0.6f));
    EXPECT_FALSE(s.det.detect(frame.data, 0, 20, faces, 260, 260, 0.6f));
    EXPECT_FALSE(s.det.detect(frame.data, 20, -1, faces, 260, 260, 0.6f));
    s.net->fail = true;
    EXPECT_FALSE(s.det.detect(frame.data, 20, 20, faces, 260, 260, 0.6f));
    EXPECT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].x, 1);
}

TEST(Ncnnssd, InitLoadsTheEmbeddedModelEachTime) {
    ncnnssd det;
    zev::LogCapture log;
    ASSERT_TRUE(det.init());
    zev::NetSlot* first = det.network();
    ASSERT_TRUE(det.init());
    EXPECT_TRUE(det.network()->loaded());
    // Each init builds a new slot, so its address changes and the load is logged twice.
    EXPECT_NE(det.network(), first);
    EXPECT_EQ(log.count("load_model detect ok"), 2);
}

TEST(Ncnnssd, FindsNoFaceInAFaceFreeFrame) {
    ncnnssd det;
    ASSERT_TRUE(det.init());
    cv::Mat frame(300, 225, CV_8UC3);
    // A vertical colour gradient with no face in it: red rises and blue falls with the row.
    for (int y = 0; y < frame.rows; ++y) frame.row(y).setTo(cv::Scalar(y / 2, 100, 200 - y / 2));
    const auto faces = run(det, frame);
    int above = 0;
    for (const auto& f : faces) above += f.score > 0.6f;
    EXPECT_EQ(above, 0);
}

TEST(Ncnnssd, FindsTheAstronautsFace) {
    const cv::Mat photo = cv::imread(zev::testdata::astronaut_png());
    if (photo.empty()) GTEST_SKIP() << "astronaut.png absent (Debian python3-skimage)";
    cv::Mat frame;
    cv::resize(photo, frame, cv::Size(300, 300), 0, 0, cv::INTER_AREA);
    ncnnssd det;
    ASSERT_TRUE(det.init());
    auto faces = run(det, frame);
    std::vector<ssdFaceRect> kept;
    // Only candidates above 0.6 count, because run returns lower scores too.
    for (const auto& f : faces)
        if (f.score > 0.6f) kept.push_back(f);
    ASSERT_EQ(kept.size(), 1u);
    // the face lies about at x 104..160, y 48..110 of the 300-pixel picture
    const cv::Rect r(kept[0].x, kept[0].y, kept[0].width, kept[0].height);
    EXPECT_TRUE(r.contains({132, 80})) << r;
    EXPECT_GT(r.width, 45);
    EXPECT_LT(r.width, 80);
}

}  // namespace
