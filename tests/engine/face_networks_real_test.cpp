// The three networks on real faces: the dlib example photos with their ground truth (research data
// from the shared datasets folder, skipped when absent) and the public-domain astronaut portrait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "dlib_faces.h"
#include "interface/facedet_backend.h"
#include "landmark_pass.h"
#include "networks/ncnn_feature_extractor.h"
#include "networks/ncnnssd.h"
#include "test_data.h"
#include "testing/backend_probe.h"

namespace {

using zev::testdata::DlibFace;

std::vector<ssdFaceRect> faces_above(ncnnssd& det, const cv::Mat& frame, float threshold = 0.6f) {
    cv::Mat f = frame.isContinuous() ? frame : frame.clone();
    std::vector<ssdFaceRect> all, kept;
    EXPECT_TRUE(det.detect(f.data, f.rows, f.cols, all, 260, 260, threshold));
    for (const auto& r : all)
        if (r.score > threshold) kept.push_back(r);
    return kept;
}

bool contains(const ssdFaceRect& r, cv::Point2f p) {
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

class DlibPhotos : public ::testing::Test {
protected:
    void SetUp() override {
        faces_ = zev::testdata::dlib_faces();
        if (faces_.empty()) GTEST_SKIP() << "dlib example photos absent in " << zev::testdata::dlib_dir();
        for (const DlibFace& f : faces_)
            if (!photos_.count(f.file)) photos_[f.file] = cv::imread(f.file);
        ASSERT_TRUE(det_.init());
        ASSERT_EQ(ex_.Init(), 0);
    }
    // Nose tips of every annotated face of the photo, in the frame.
    std::vector<cv::Point2f> noses(const std::string& file, const zev::testdata::FaceFrame& fr) const {
        std::vector<cv::Point2f> out;
        for (const DlibFace& f : faces_)
            if (f.file == file) out.push_back(fr.to_frame(f.points[30]));
        return out;
    }
    std::vector<DlibFace> faces_;
    std::map<std::string, cv::Mat> photos_;
    ncnnssd det_;
    CNCNNFeatureExtractor2 ex_;
};

TEST_F(DlibPhotos, DetectorFindsEachFaceInASelfieFrame) {
    // Frames as a selfie camera shows a face: the face 0.2 to 0.9 of the frame's width.
    for (double fraction : {0.2, 0.3, 0.45, 0.6, 0.9}) {
        int found = 0, false_pos = 0;
        for (const DlibFace& f : faces_) {
            const auto fr = zev::testdata::face_frame(photos_[f.file], f.box, fraction);
            const auto nose = fr.to_frame(f.points[30]);
            const auto all_noses = noses(f.file, fr);
            for (const auto& r : faces_above(det_, fr.frame)) {
                if (contains(r, nose)) ++found;
                else if (std::none_of(all_noses.begin(), all_noses.end(), [&](cv::Point2f p) { return contains(r, p); }))
                    ++false_pos;
            }
        }
        std::printf("face at %.2f of the frame width: %d/%zu found above 0.6, %d false positives\n", fraction, found,
                    faces_.size(), false_pos);
        // Every face in the usual selfie range; at the extremes (very far, very close) the score
        // calibration that keeps dark textures out costs a face or three.
        const bool usual = fraction >= 0.3 && fraction <= 0.6;
        EXPECT_GE(found, static_cast<int>(faces_.size()) - (usual ? 1 : 3)) << fraction;
        EXPECT_LE(false_pos, 1) << fraction;  // a round clock face once, at 0.3
    }
}

TEST_F(DlibPhotos, DetectorOnWholePhotos) {
    // Group photos with faces of 37 to 109 pixels in 500: small for a selfie detector; at most five
    // faces are kept per frame. Reported, and held to no false positive.
    int found = 0, false_pos = 0;
    for (const auto& [file, photo] : photos_) {
        std::vector<cv::Point2f> nose_pts;
        for (const DlibFace& f : faces_)
            if (f.file == file) nose_pts.push_back(f.points[30]);
        for (const auto& r : faces_above(det_, photo)) {
            const auto hit = std::count_if(nose_pts.begin(), nose_pts.end(), [&](cv::Point2f p) { return contains(r, p); });
            if (hit) ++found;
            else ++false_pos;
        }
    }
    std::printf("whole photos: %d/%zu faces found above 0.6, %d false positives\n", found, faces_.size(), false_pos);
    EXPECT_GE(found, 10);
    EXPECT_LE(false_pos, 1);
}

TEST_F(DlibPhotos, LandmarksLandOnTheGroundTruthAndTrackingHolds) {
    std::vector<double> detect_err, track_err, drift, size_ratio;
    int lost = 0;
    for (const DlibFace& f : faces_) {
        const auto fr = zev::testdata::face_frame(photos_[f.file], f.box, 0.45);
        const auto nose = fr.to_frame(f.points[30]);
        const auto faces = faces_above(det_, fr.frame);
        const auto it = std::find_if(faces.begin(), faces.end(), [&](const ssdFaceRect& r) { return contains(r, nose); });
        if (it == faces.end()) continue;
        std::array<cv::Point2f, 5> gt = zev::testdata::reference_points(f.points);
        for (auto& p : gt) p = fr.to_frame(p);
        auto error = [&](const std::vector<cv::Point2f>& pts) { return zev::testdata::reference_error(pts, gt); };
        zev::testdata::LandmarkPass pass(ex_);
        pass.from_box(fr.frame, cv::Rect(it->x, it->y, it->width, it->height));
        ASSERT_EQ(pass.points().size(), 82u);
        detect_err.push_back(error(pass.points()));
        std::vector<int> sides;
        float p = 1.f;
        for (int i = 0; i < 20 && p >= 0.6f; ++i) {
            p = pass.tracked(fr.frame);
            sides.push_back(pass.border_side());
        }
        if (p < 0.6f) {  // a strongly turned head loses the track; the engine then detects again
            ++lost;
            continue;
        }
        track_err.push_back(error(pass.points()));
        const auto [mn, mx] = std::minmax_element(sides.begin() + 5, sides.end());
        drift.push_back(static_cast<double>(*mx - *mn) / sides.back());
        size_ratio.push_back(static_cast<double>(it->width) / sides.back());
        // image sides: the left eye centre and mouth corner are left of the right ones
        EXPECT_LT(pass.points()[80].x, pass.points()[81].x);
        EXPECT_LT(pass.points()[43].x, pass.points()[49].x);
    }
    auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); };
    ASSERT_GE(track_err.size(), faces_.size() - 3);
    std::printf("82 points vs 68-point truth (eye centres, nose tip, mouth corners) / inter-ocular distance:\n"
                "  detected frames %.4f (%zu faces), tracked frames %.4f (%zu faces, %d tracks lost)\n"
                "  tracked size drift over frames 5-20: at most %.4f; detector square / tracked square %.3f\n",
                mean(detect_err), detect_err.size(), mean(track_err), track_err.size(), lost,
                *std::max_element(drift.begin(), drift.end()), mean(size_ratio));
    EXPECT_LT(mean(track_err), 0.1);
    EXPECT_LT(mean(detect_err), 0.15);
    EXPECT_LE(*std::max_element(drift.begin(), drift.end()), 0.05);
    EXPECT_NEAR(mean(size_ratio), 1.0, 0.1);
}

TEST(RealFaces, LandmarkRolesOnTheMirroredAstronaut) {
    cv::Mat photo = cv::imread(zev::testdata::astronaut_png());
    if (photo.empty()) GTEST_SKIP() << "astronaut.png absent (Debian python3-skimage)";
    cv::Mat frame;
    cv::flip(photo, frame, 1);  // the roads analyse mirrored frames
    cv::resize(frame, frame, cv::Size(300, 300), 0, 0, cv::INTER_AREA);
    ncnnssd det;
    ASSERT_TRUE(det.init());
    const auto faces = faces_above(det, frame);
    ASSERT_EQ(faces.size(), 1u);
    CNCNNFeatureExtractor2 ex;
    ex.Init();
    zev::testdata::LandmarkPass pass(ex);
    pass.from_box(frame, cv::Rect(faces[0].x, faces[0].y, faces[0].width, faces[0].height));
    for (int i = 0; i < 3; ++i) ASSERT_GE(pass.tracked(frame), 0.6f);
    const auto& L = pass.points();
    auto mean_y = [&](int a, int b) {
        float s = 0;
        for (int i = a; i <= b; ++i) s += L[static_cast<size_t>(i)].y;
        return s / static_cast<float>(b - a + 1);
    };
    // eyes: outer corner, inner corner of the image-left eye, then inner and outer of the right one
    EXPECT_LT(L[16].x, L[20].x);
    EXPECT_LT(L[20].x, L[28].x);
    EXPECT_LT(L[28].x, L[24].x);
    EXPECT_LT(L[80].x, L[81].x);
    // brows above the eyes, eyes above the nose tip, nose tip above the mouth
    EXPECT_LT(mean_y(0, 7), mean_y(16, 23));
    EXPECT_LT(mean_y(8, 15), mean_y(24, 31));
    EXPECT_LT(L[80].y, L[32].y);
    EXPECT_LT(L[32].y, L[52].y);
    EXPECT_GT(L[32].x, L[80].x);
    EXPECT_LT(L[32].x, L[81].x);
    // bridge top between the eyes; mouth corners left and right, the mouth's top above its bottom
    EXPECT_GT(L[33].x, L[20].x);
    EXPECT_LT(L[33].x, L[28].x);
    EXPECT_LT(L[43].x, L[49].x);
    EXPECT_LT(L[52].y, L[46].y);
    // contour: left side, chin, right side
    EXPECT_LT(L[61].x, L[70].x);
    EXPECT_LT(L[70].x, L[77].x);
    for (int i = 61; i <= 79; ++i) EXPECT_LE(L[static_cast<size_t>(i)].y, L[70].y + 2) << i;
}

// Sharpness classes of the same real picture blurred more and more.
std::vector<int> classes_by_sigma(CZevoranFaceDetBackend& b, const cv::Mat& picture, const std::vector<double>& sigmas) {
    std::vector<int> out;
    for (double s : sigmas) {
        cv::Mat blurred;  // a new buffer each time: the picture itself stays sharp
        if (s > 0) cv::GaussianBlur(picture, blurred, cv::Size(), s);
        else blurred = picture;
        out.push_back(zev::testing::backend_parts(b).rater.rate(blurred, zev::log_identity::kIsblur));
    }
    return out;
}

TEST(RealFaces, SharpnessFallsWithBlur) {
    std::vector<std::pair<std::string, cv::Mat>> pictures;
    const cv::Mat astro = cv::imread(zev::testdata::astronaut_png());
    if (!astro.empty()) pictures.emplace_back("astronaut face", astro(cv::Rect(126, 30, 200, 200)).clone());
    for (const char* p : {"0001/0001_00_00_01_0.jpg", "0004/0004_00_00_01_0.jpg", "0009/0009_00_00_01_0.jpg"}) {
        const cv::Mat m = cv::imread(zev::testdata::datasets_dir() + "/nuaa_train/ClientRaw/" + p);
        if (!m.empty()) pictures.emplace_back(std::string("webcam frame ") + p, m);
    }
    if (pictures.empty()) GTEST_SKIP() << "no real face picture available";
    CZevoranFaceDetBackend b;
    ASSERT_TRUE(b.init(1, 300));
    ASSERT_TRUE(zev::testing::backend_fields(b).m_iqaNet.loaded());
    const std::vector<double> sigmas{0, 0.5, 1, 1.5, 2, 2.5, 3, 4, 6};
    std::printf("sharpness class by Gaussian sigma 0 0.5 1 1.5 2 2.5 3 4 6:\n");
    for (const auto& [name, picture] : pictures) {
        const auto c = classes_by_sigma(b, picture, sigmas);
        std::printf("  %-40s", name.c_str());
        for (int v : c) std::printf(" %d", v);
        std::printf("\n");
        EXPECT_GE(c[0], 2) << name;
        for (size_t i = 1; i < c.size(); ++i) EXPECT_LE(c[i], c[i - 1]) << name << " sigma " << sigmas[i];
        for (size_t i = 6; i < c.size(); ++i) EXPECT_EQ(c[i], 0) << name << " sigma " << sigmas[i];
    }
}

}  // namespace

namespace {

// Faces of the face-api demo photos (1920 pixels wide): centre and width, placed by hand.
struct GroupFace {
    int sample, cx, cy, width;
};
const GroupFace kGroupFaces[] = {
    {1, 510, 502, 237}, {1, 1569, 343, 185}, {1, 939, 549, 216},
    {2, 1552, 293, 223}, {2, 455, 284, 241}, {2, 982, 369, 267},  // the last one looks down
    {3, 692, 485, 244}, {3, 1184, 379, 249}, {3, 1541, 456, 275},
    {4, 1072, 327, 216}, {4, 1364, 290, 207}, {4, 761, 212, 186}, {4, 321, 342, 201},
    {5, 867, 237, 173}, {5, 1205, 343, 215}, {5, 660, 558, 200}, {5, 1524, 554, 254}, {5, 441, 1040, 258},
    {6, 353, 651, 240}, {6, 1253, 468, 248}, {6, 1586, 437, 248}, {6, 770, 505, 249},
};

TEST(RealFaces, GroupPhotosInSelfieFrames) {
    std::map<int, cv::Mat> photos;
    for (int i = 1; i <= 6; ++i) {
        const std::string path = zev::testdata::fetched_file("face-api/sample" + std::to_string(i) + ".jpg");
        if (path.empty()) GTEST_SKIP() << "face-api demo photos absent: run tests/fetch-test-data.sh";
        photos[i] = cv::imread(path);
        ASSERT_FALSE(photos[i].empty()) << path;
    }
    ncnnssd det;
    ASSERT_TRUE(det.init());
    CNCNNFeatureExtractor2 ex;
    ex.Init();
    int whole_found = 0, whole_false = 0;
    for (const auto& [i, photo] : photos) {
        for (const auto& r : faces_above(det, photo)) {
            const bool face = std::any_of(std::begin(kGroupFaces), std::end(kGroupFaces), [&, i = i](const GroupFace& g) {
                return g.sample == i && contains(r, cv::Point2f(static_cast<float>(g.cx), static_cast<float>(g.cy)));
            });
            face ? ++whole_found : ++whole_false;
        }
    }
    int found = 0, tracked = 0;
    const int total = static_cast<int>(std::size(kGroupFaces));
    for (const GroupFace& g : kGroupFaces) {
        const cv::Rect box(g.cx - g.width / 2, g.cy - g.width / 2, g.width, g.width);
        const auto fr = zev::testdata::face_frame(photos[g.sample], box, 0.45);
        const cv::Point2f centre = fr.to_frame(cv::Point2f(static_cast<float>(g.cx), static_cast<float>(g.cy)));
        const auto faces = faces_above(det, fr.frame);
        const auto it = std::find_if(faces.begin(), faces.end(), [&](const ssdFaceRect& r) { return contains(r, centre); });
        if (it == faces.end()) continue;
        ++found;
        zev::testdata::LandmarkPass pass(ex);
        float p = pass.from_box(fr.frame, cv::Rect(it->x, it->y, it->width, it->height));
        for (int k = 0; k < 10 && p >= 0.6f; ++k) p = pass.tracked(fr.frame);
        if (p >= 0.6f && pass.points()[80].x < pass.points()[81].x) ++tracked;
        else std::printf("  track lost: sample %d face at %d,%d (p %.2f)\n", g.sample, g.cx, g.cy, p);
    }
    std::printf("face-api group photos: whole photos %d/%d faces above 0.6, %d false positives; "
                "selfie frames %d/%d found, %d tracked for 10 frames\n",
                whole_found, total, whole_false, found, total, tracked);
    EXPECT_GE(found, total - 1);  // one face looks down at its lap
    EXPECT_GE(tracked, found - 2);  // turned or tilted heads may lose the track: the engine then detects again
    EXPECT_EQ(whole_false, 0);
}

}  // namespace
