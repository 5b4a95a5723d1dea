/*
 * Collects pictures that should yield no usable face, each built in memory from files on disk.
 * These are the astronaut portrait turned three ways, a uniform grey frame, and dlib markup faces
 * placed in frames by marked_frame and then rotated. Two wall crops complete the set. A missing
 * file drops its entries instead of failing.
 */
#include "refused_pictures.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "dlib_faces.h"
#include "helen_faces.h"
#include "test_data.h"

namespace zev::testdata {

namespace {

cv::Mat turned(const cv::Mat& m, int code) {
    cv::Mat out;
    cv::rotate(m, out, code);
    return out;
}

cv::Mat resized(const cv::Mat& m, cv::Size size) {
    cv::Mat out;
    // INTER_AREA averages source pixels, the usual choice when shrinking.
    cv::resize(m, out, size, 0, 0, cv::INTER_AREA);
    return out;
}

}  // namespace

std::vector<RefusedPicture> refused_pictures() {
    std::vector<RefusedPicture> out;
    const cv::Mat astronaut = cv::imread(astronaut_png());
    if (!astronaut.empty()) {
        // Head and shoulders, mirrored as the roads see it.
        cv::Mat head;
        // A 360-pixel square from x 100, shrunk to 300 and flipped about the vertical axis.
        cv::flip(resized(astronaut(cv::Rect(100, 0, 360, 360)), {300, 300}), head, 1);
        out.push_back({"astronaut turned clockwise", turned(head, cv::ROTATE_90_CLOCKWISE), true});
        out.push_back({"astronaut turned anticlockwise", turned(head, cv::ROTATE_90_COUNTERCLOCKWISE), true});
        // Only the upside-down copy is marked as one the detector does not find.
        out.push_back({"astronaut upside down", turned(head, cv::ROTATE_180), false});
    }
    out.push_back({"blank frame", cv::Mat(225, 300, CV_8UC3, cv::Scalar(128, 128, 128)), false});

    // dlib photo faces in selfie frames (the face's markup a share of the frame's width), turned.
    const struct {
        const char* file;
        int left, top;
        double fraction;
        int turn;
        const char* name;
    } faces[] = {
        {"2008_002470.jpg", 274, 181, 0.30, cv::ROTATE_180, "dlib face upside down (1)"},
        {"2008_002470.jpg", 274, 181, 0.45, cv::ROTATE_180, "dlib face upside down (2)"},
        {"2008_004176.jpg", 206, 230, 0.30, cv::ROTATE_180, "dlib face upside down (3)"},
        {"2009_004587.jpg", 266, 280, 0.60, cv::ROTATE_90_CLOCKWISE, "dlib face turned clockwise"},
        {"2008_002506.jpg", 329, 78, 0.30, cv::ROTATE_90_COUNTERCLOCKWISE, "dlib face turned anticlockwise (1)"},
        {"2009_004587.jpg", 266, 280, 0.45, cv::ROTATE_90_COUNTERCLOCKWISE, "dlib face turned anticlockwise (2)"},
    };
    const std::vector<DlibFace> marked = dlib_faces();
    for (const auto& f : faces) {
        for (const DlibFace& d : marked) {
            // Table rows are matched to markups by path and box corner. Every matching markup adds
            // one picture, and a row that matches none adds nothing.
            if (d.file != dlib_dir() + "/" + f.file || d.box.x != f.left || d.box.y != f.top) continue;
            const cv::Mat photo = cv::imread(d.file);
            if (photo.empty()) continue;
            // The face is placed first and turned second, so its whole frame turns with it.
            out.push_back({f.name, turned(marked_frame(photo, d.points, f.fraction).frame, f.turn), true});
        }
    }
    // Textured walls of the same photos, where the detector sees a face.
    const struct {
        const char* file;
        cv::Rect crop;
        const char* name;
    } walls[] = {
        {"2009_004587.jpg", {0, 30, 120, 120}, "curtained wall"},
        {"2008_002470.jpg", {400, 60, 80, 80}, "wall with a guitar and a framed disc"},
    };
    for (const auto& w : walls) {
        const cv::Mat photo = cv::imread(dlib_dir() + "/" + w.file);
        if (photo.empty()) continue;
        cv::Mat wall;
        // The crop must lie inside the photo, since OpenCV refuses an out-of-range region; it is
        // then scaled up to 300 x 300.
        cv::resize(photo(w.crop), wall, cv::Size(300, 300), 0, 0, cv::INTER_LINEAR);
        out.push_back({w.name, wall, true});
    }
    return out;
}

}  // namespace zev::testdata
