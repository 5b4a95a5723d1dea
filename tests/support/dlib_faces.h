// The dlib example photos (research data, read from the shared datasets folder, never copied):
// face boxes and 68-point landmarks, and the frames the tests cut from them.
#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace zev::testdata {

struct DlibFace {
    std::string file;  // path of the photo
    cv::Rect box;
    std::array<cv::Point2f, 68> points;
};

// Faces of training_with_face_landmarks.xml and testing_with_face_landmarks.xml; empty when the
// folder is absent.
std::vector<DlibFace> dlib_faces();
std::string dlib_dir();

// A portrait 3:4 frame around a face so that the face box is `fraction` of the frame's width, scaled
// to `height` rows (as a selfie camera frame analysed at the engine's size would show it); the
// outside of the photo is filled by repeating its edge. `to_frame` maps photo points into the frame.
struct FaceFrame {
    cv::Mat frame;
    cv::Point2f offset;
    float scale = 1.f;
    cv::Point2f to_frame(cv::Point2f p) const { return (p - offset) * scale; }
};
FaceFrame face_frame(const cv::Mat& photo, const cv::Rect& box, double fraction, int height = 300);

// Reference points of a 68-point face: eye centres (image-left eye first), nose tip, mouth
// corners (image-left first).
std::array<cv::Point2f, 5> reference_points(const std::array<cv::Point2f, 68>& p);

// Mean distance of the same five points of an 82-point set (80, 81, 32, 43, 49) to the reference
// points, over the distance between the reference eye centres.
double reference_error(const std::vector<cv::Point2f>& points, const std::array<cv::Point2f, 5>& reference);

}  // namespace zev::testdata
