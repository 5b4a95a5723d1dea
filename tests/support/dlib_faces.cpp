/*
 * Reads dlib's landmark XML files line by line into face boxes with 68 points, cuts edge-padded
 * 3:4 frames around a box, and reduces the markup to five reference points for scoring an 82-point
 * set.
 */
#include "dlib_faces.h"

#include <fstream>
#include <opencv2/imgproc.hpp>

#include "test_data.h"

namespace zev::testdata {

std::string dlib_dir() { return datasets_dir() + "/dlib_examples_faces"; }

namespace {

// Value of attribute `name` in one XML line, or "" when the line has none.
std::string attribute(const std::string& line, const std::string& name) {
    // The leading space and opening quote anchor the match, so a name does not hit the tail of a
    // longer attribute name.
    const std::string key = " " + name + "='";
    const size_t at = line.find(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    const size_t to = line.find('\'', from);
    return to == std::string::npos ? "" : line.substr(from, to - from);
}

}  // namespace

std::vector<DlibFace> dlib_faces() {
    std::vector<DlibFace> faces;
    // A missing file leaves the stream failed, so getline stops at once; with both files absent
    // the result is empty.
    for (const char* xml : {"training_with_face_landmarks.xml", "testing_with_face_landmarks.xml"}) {
        std::ifstream in(dlib_dir() + "/" + xml);
        std::string line, file;
        while (std::getline(in, line)) {
            if (line.find("<image ") != std::string::npos) {
                // Each image line sets the photo for every box after it until the next image line.
                file = dlib_dir() + "/" + attribute(line, "file");
            } else if (line.find("<box ") != std::string::npos) {
                DlibFace f;
                f.file = file;
                // std::stoi throws std::invalid_argument when an attribute is absent, since
                // attribute then returns "".
                f.box = cv::Rect(std::stoi(attribute(line, "left")), std::stoi(attribute(line, "top")),
                                 std::stoi(attribute(line, "width")), std::stoi(attribute(line, "height")));
                faces.push_back(f);
            } else if (line.find("<part ") != std::string::npos && !faces.empty()) {
                const int i = std::stoi(attribute(line, "name"));
                if (i >= 0 && i < 68)
                    faces.back().points[static_cast<size_t>(i)] = {std::stof(attribute(line, "x")),
                                                                   std::stof(attribute(line, "y"))};
            }
        }
    }
    return faces;
}

FaceFrame face_frame(const cv::Mat& photo, const cv::Rect& box, double fraction, int height) {
    // Example: box width 100 with fraction 0.5 gives cw 200 and ch 266, centred on the box centre.
    const int cw = static_cast<int>(box.width / fraction);
    const int ch = cw * 4 / 3;
    const int x0 = box.x + box.width / 2 - cw / 2;
    const int y0 = box.y + box.height / 2 - ch / 2;
    // Padding every side by the larger frame side lets a frame that reaches past the photo by up
    // to that much still be cut from padded.
    const int pad = std::max(cw, ch);
    cv::Mat padded;
    cv::copyMakeBorder(photo, padded, pad, pad, pad, pad, cv::BORDER_REPLICATE);
    FaceFrame f;
    const cv::Mat region = padded(cv::Rect(x0 + pad, y0 + pad, cw, ch));
    // Continuing the example, height 300 over ch 266 gives scale about 1.128 and width lround(200
    // * 1.128) = 226.
    f.scale = static_cast<float>(height) / static_cast<float>(ch);
    cv::resize(region, f.frame, cv::Size(static_cast<int>(std::lround(cw * f.scale)), height), 0, 0, cv::INTER_AREA);
    // The offset is kept in photo coordinates, not padded ones, so to_frame takes the photo's own
    // points.
    f.offset = cv::Point2f(static_cast<float>(x0), static_cast<float>(y0));
    return f;
}

std::array<cv::Point2f, 5> reference_points(const std::array<cv::Point2f, 68>& p) {
    cv::Point2f left(0, 0), right(0, 0);
    // Each eye centre is the mean of its six ring points.
    for (int i = 36; i < 42; ++i) left += p[static_cast<size_t>(i)] / 6.f;
    for (int i = 42; i < 48; ++i) right += p[static_cast<size_t>(i)] / 6.f;
    return {left, right, p[30], p[48], p[54]};
}

double reference_error(const std::vector<cv::Point2f>& points, const std::array<cv::Point2f, 5>& reference) {
    // points needs at least 82 entries; the five are taken in the reference order: eyes, nose tip,
    // mouth corners.
    const cv::Point2f ours[5] = {points[80], points[81], points[32], points[43], points[49]};
    const double eyes = cv::norm(reference[0] - reference[1]);
    double e = 0;
    // Dividing by the eye distance makes the error independent of scale: eyes 100 apart with every
    // point 5 off gives 0.05.
    for (size_t i = 0; i < 5; ++i) e += cv::norm(ours[i] - reference[i]) / eyes / 5;
    return e;
}

}  // namespace zev::testdata
