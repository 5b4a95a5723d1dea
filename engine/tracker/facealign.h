// The per-frame face finder: SSD detection until a face is found, then tracking by landmarks, with
// the size and brightness flags of the face gate.
#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "core/face_detect_param.h"
#include "zevoran_facedet_interface.h"

class ncnnssd;
class CNCNNFeatureExtractor2;
namespace zev {
namespace testing {
struct BackendProbe;
}
}  // namespace zev

// One face kept from the detector's output, in pixels of the analysed frame.
struct FaceRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    float score = 0;
};

// True when a's area is larger than b's.
bool compareVector(const FaceRect& a, const FaceRect& b);

// Mean gray level (0 to 255) of a 1- or 3-channel picture; -1 when empty or of another channel count.
float eval_face_quality(const cv::Mat& image);

// One landmark pass: crop a square around the face, run the landmark network, keep the square to
// crop on the next tracked frame.
class ZEVORAN_face_align {
public:
    explicit ZEVORAN_face_align(const char* unused);
    ~ZEVORAN_face_align();
    ZEVORAN_face_align(const ZEVORAN_face_align&) = delete;
    ZEVORAN_face_align& operator=(const ZEVORAN_face_align&) = delete;

    // False when the landmark network could not be loaded.
    bool loaded() const { return loaded_; }

    // Returns the face probability of the crop; `points` receives the 82 points in frame pixels.
    float update(const cv::Mat& frame, cv::Rect ssd_box, std::vector<cv::Point2f>* points);

    // False when the last pass's crop rates clearly more a face turned by a quarter, a half or three
    // quarters than as it stands. The landmark network fits an upright face even to a face lying on
    // its side or upside down, and rates some of those fits above the tracking threshold.
    bool last_crop_upright();

    std::unique_ptr<CNCNNFeatureExtractor2> extractor_;
    bool tracking = false;
    cv::Rect last_rect;             // square to crop on the next tracked frame, not clamped
    cv::Rect landmark_border_rect;  // square around the last landmarks, clamped to the frame

private:
    bool loaded_ = false;
    cv::Mat last_crop_;  // the crop of the last pass (it owns its pixels)
};

class ZEVORAN_alive_detection {
public:
    explicit ZEVORAN_alive_detection(const char* unused);
    ~ZEVORAN_alive_detection();
    ZEVORAN_alive_detection(const ZEVORAN_alive_detection&) = delete;
    ZEVORAN_alive_detection& operator=(const ZEVORAN_alive_detection&) = delete;

    // Fresh history and a newly loaded face detector. False when a network could not be loaded
    // (the landmark network at construction, or the face detector now).
    bool init(FaceDetectParam param);
    void set_status(int status);

    // One frame (8-bit BGR, continuous). Returns 1 or 0 with the face written, -2 no face or a lost
    // track, -3 several faces.
    int update(const cv::Mat& frame, cv::Rect* face, std::vector<cv::Point2f>* points, Info* info,
               float min_percent, float max_percent);

    // Faces scoring above 0.6, largest first, appended to `faces`.
    void zevorandetectface_ssd(const cv::Mat& frame, std::vector<FaceRect>& faces);

private:
    FaceDetectParam param_;
    float align_score = 0;
    cv::Rect ssd_rect;
    std::unique_ptr<ncnnssd> ncnnssd_;
    ZEVORAN_face_align align_;
    std::vector<cv::Point2f> landmarks;
    bool alive_status = false;
    friend struct zev::testing::BackendProbe;

    // The face gate on the square around the landmarks: size and brightness flags of `info`.
    void measure_face(const cv::Mat& frame, Info* info, float min_percent, float max_percent);
};
