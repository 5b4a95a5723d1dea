#include "tracker/facealign.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "core/engine_clock.h"
#include "core/engine_log.h"
#include "core/tool.h"
#include "networks/ncnn_feature_extractor.h"
#include "networks/ncnnssd.h"

// The module this file's log lines name.
using zev::log_module::kTracker;

namespace {

constexpr double kTrackThreshold = 0.6;  // landmark face probability that keeps a face tracked
constexpr double kFaceScoreThreshold = 0.6;
constexpr float kDarkBelow = 40.0f;
constexpr float kBrightAbove = 210.0f;
constexpr int kDetectorInputSide = 260;

// Detection crop: a square about 1.16 x the box's larger side, a little right of and below its centre.
constexpr double kCropScale = 1.1618553936902316;
constexpr double kCropHalf = 0.5809276968451158;
constexpr double kCropShiftX = 0.029;
constexpr double kCropShiftY = 0.081;
// The tracking square: a little more than the landmarks' extent. The landmark network pads the crop
// with black itself; a wider square shows it more of the picture, where it fitted the jaw line and
// brows to the background and the square grew frame after frame until the face was lost.
constexpr double kTrackSquareScale = 1.1;

// A detected face lies turned when its crop turned by a quarter or a half rates as a face with
// log-odds this much higher than the crop as it stands (on real photos: upright faces at most 0.1
// higher, turned faces that still rate above the tracking threshold 1.8 and more).
constexpr float kTurnedFaceMargin = 1.0f;

// Log-odds of the landmark network (p >= 0.999994) above which a detected face needs no second look.
// Real faces in selfie frames: 95 % above; turned faces and walls that the detector took for faces:
// at most 7.4.
constexpr float kSureFace = 12.0f;

bool tracks(float score) { return static_cast<double>(score) >= kTrackThreshold; }

// The square the landmarks are looked for in when no face is followed yet, around the detector's box.
cv::Rect first_square(cv::Size frame, const cv::Rect& ssd_box) {
    const double m = std::max(ssd_box.width, ssd_box.height);
    const int side = static_cast<int>(m * kCropScale);
    const int left = static_cast<int>(ssd_box.x + 0.5 * ssd_box.width + kCropShiftX * m - kCropHalf * m);
    const int top = static_cast<int>(ssd_box.y + 0.5 * ssd_box.height + kCropShiftY * m - kCropHalf * m);
    return strip_rect(frame, cv::Rect(left, top, side, side));
}

struct PointBounds {
    float minx, miny, maxx, maxy;
};

// The points' extent, starting from the frame's far corner and the origin.
PointBounds point_bounds(const std::vector<cv::Point2f>& points, cv::Size frame) {
    PointBounds b{static_cast<float>(frame.width), static_cast<float>(frame.height), 0, 0};
    for (const cv::Point2f& pt : points) {
        b.minx = std::min(b.minx, pt.x);
        b.miny = std::min(b.miny, pt.y);
        b.maxx = std::max(b.maxx, pt.x);
        b.maxy = std::max(b.maxy, pt.y);
    }
    return b;
}

}  // namespace

bool compareVector(const FaceRect& a, const FaceRect& b) { return a.width * a.height > b.width * b.height; }

float eval_face_quality(const cv::Mat& image) {
    ZLOG(kTracker, "image size: %d %d", image.cols, image.rows);
    if (image.data == nullptr || image.empty()) return -1;
    cv::Mat gray;
    if (image.channels() == 3) {
        // The frames are BGR but are converted as RGB, exactly like the silent road's brightness.
        cv::cvtColor(image, gray, cv::COLOR_RGB2GRAY);
    } else if (image.channels() == 1) {
        gray = image;
    } else {
        ZLOG(kTracker, "image channal must be 1 or 3!");
        return -1;
    }
    const double mean = cv::sum(gray)[0] / (static_cast<double>(gray.rows) * gray.cols);
    ZLOG(kTracker, "ILLU: %f", mean);
    return static_cast<float>(mean);
}

ZEVORAN_face_align::ZEVORAN_face_align(const char* /*unused*/) : extractor_(new CNCNNFeatureExtractor2()) {
    // A model that does not load must not end the process: the backend refuses to open instead.
    loaded_ = extractor_->Init() == 0 && extractor_->network() != nullptr && extractor_->network()->loaded();
    if (!loaded_) ZLOG(kTracker, "NCNN model init failed!");
}

ZEVORAN_face_align::~ZEVORAN_face_align() = default;

float ZEVORAN_face_align::update(const cv::Mat& frame, cv::Rect ssd_box, std::vector<cv::Point2f>* points) {
    std::vector<cv::Point2f> local;
    std::vector<cv::Point2f>& out = points ? *points : local;
    ZLOG(kTracker, "align frame_image: %d(H) %d(W) %d(C)", frame.rows, frame.cols, frame.channels());

    cv::Rect R;
    if (tracking) {
        R = last_rect;
        ZLOG(kTracker, "align after large_face_rect: %d(X) %d(Y) %d(W) %d(H)", R.x, R.y, R.width, R.height);
    } else {
        R = first_square(frame.size(), ssd_box);
        ZLOG(kTracker, "align after large_face_rect: %d(X) %d(Y) %d(W) %d(H)", R.x, R.y, R.width, R.height);
        ZLOG(kTracker, "align after large_face_rect: %d(X) %d(Y) %d(W) %d(H)", R.x, R.y, R.width, R.height);
    }

    const cv::Rect inner_rect = get_intersect_rect(cv::Rect(0, 0, frame.cols, frame.rows), R);
    const cv::Rect image_offset_rect = inner_rect;
    const cv::Rect subimage_rect = get_offset_rect(R, inner_rect);
    ZLOG(kTracker,
         "align inner_rect: %d(X) %d(Y) %d(W) %d(H)", inner_rect.x, inner_rect.y, inner_rect.width, inner_rect.height);
    ZLOG(kTracker, "align image_offset_rect: %d(X) %d(Y) %d(W) %d(H)", image_offset_rect.x, image_offset_rect.y,
         image_offset_rect.width, image_offset_rect.height);
    ZLOG(kTracker,
         "align subimage_rect: %d(X) %d(Y) %d(W) %d(H)", subimage_rect.x, subimage_rect.y, subimage_rect.width,
         subimage_rect.height);

    // A square that no longer overlaps the frame (every landmark of the last pass lay outside it)
    // leaves nothing to look at: the face is lost.
    if (R.width <= 0 || R.height <= 0 || inner_rect.width <= 0 || inner_rect.height <= 0) {
        out.clear();
        last_crop_.release();
        return 0.0f;
    }

    cv::Mat crop = cv::Mat::zeros(R.height, R.width, frame.channels() == 3 ? CV_8UC3 : CV_8UC1);
    if (frame.channels() == crop.channels()) frame(image_offset_rect).copyTo(crop(subimage_rect));
    last_crop_ = crop;

    const double start = now_ms();
    std::vector<float> values;
    const float p = extractor_->ExtractFeature(crop, values);
    ZLOG(kTracker, "point timeX: %f", now_ms() - start);

    out.resize(values.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = cv::Point2f(static_cast<float>(static_cast<int>(values[2 * i]) + R.x),
                             static_cast<float>(static_cast<int>(values[2 * i + 1]) + R.y));
    }
    tracking = true;
    if (out.empty()) {
        // Without points there is no square to follow: never report such a pass as a tracked face.
        return tracks(p) ? 0.0f : p;
    }

    const PointBounds b = point_bounds(out, frame.size());
    const float minx = b.minx;
    const float miny = b.miny;
    const float maxx = b.maxx;
    const float maxy = b.maxy;
    ZLOG(kTracker, "align  82point rect  %f %f", minx, miny);
    ZLOG(kTracker, "align  82point rect  %f %f", maxx, maxy);

    const float cx = (maxx + minx) * 0.5f;
    const float cy = (maxy + miny) * 0.5f;
    const float S = std::max(maxx - minx + 1.0f, maxy - miny + 1.0f);
    landmark_border_rect =
        strip_rect(frame.size(), cv::Rect(static_cast<int>(static_cast<double>(cx) - 0.5 * S),
                                          static_cast<int>(static_cast<double>(cy) - 0.5 * S),
                                          static_cast<int>(S), static_cast<int>(S)));
    ZLOG(kTracker, "align  landmark_center %f %f", cx, cy);
    ZLOG(kTracker, "align  landmark_border_rect %d, %d, %d, %d", landmark_border_rect.x, landmark_border_rect.y,
         landmark_border_rect.width, landmark_border_rect.height);

    const double track_side = kTrackSquareScale * S;
    last_rect = cv::Rect(static_cast<int>(cx - 0.5 * track_side), static_cast<int>(cy - 0.5 * track_side),
                         static_cast<int>(track_side), static_cast<int>(track_side));
    ZLOG(kTracker, "align last_rect %d, %d, %d, %d", last_rect.x, last_rect.y, last_rect.width, last_rect.height);
    return p;
}

bool ZEVORAN_face_align::last_crop_upright() {
    if (last_crop_.empty()) return false;
    const float as_it_stands = extractor_->LastFaceLogOdds();
    for (const cv::RotateFlags turn : {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE}) {
        cv::Mat turned;
        cv::rotate(last_crop_, turned, turn);
        const float odds = extractor_->FaceLogOdds(turned);
        if (odds > as_it_stands + kTurnedFaceMargin) {
            ZLOG(kTracker,
                 "align crop reads as a face turned by %d degrees: %f over %f", turn == cv::ROTATE_180 ? 180 : 90,
                 odds, as_it_stands);
            return false;
        }
    }
    return true;
}

ZEVORAN_alive_detection::ZEVORAN_alive_detection(const char* unused) : align_(unused) {}

ZEVORAN_alive_detection::~ZEVORAN_alive_detection() = default;

bool ZEVORAN_alive_detection::init(FaceDetectParam param) {
    param_ = param;
    alive_status = false;
    align_score = 0;
    ncnnssd_.reset(new ncnnssd());
    if (!ncnnssd_->init()) {
        // The process stays up: the caller reports a failed opening instead.
        ZLOG(kTracker, "ncnnssd_ init failed!");
        return false;
    }
    return align_.loaded();
}

void ZEVORAN_alive_detection::set_status(int status) {
    alive_status = status != 0;
    ZLOG(kTracker, "Inner open alive detection status: %d", alive_status ? 1 : 0);
}

void ZEVORAN_alive_detection::zevorandetectface_ssd(const cv::Mat& frame, std::vector<FaceRect>& faces) {
    const double start = now_ms();
    std::vector<ssdFaceRect> found;
    if (ncnnssd_) {
        const cv::Mat packed = frame.isContinuous() ? frame : frame.clone();
        ncnnssd_->detect(packed.data, packed.rows, packed.cols, found, kDetectorInputSide, kDetectorInputSide,
                         static_cast<float>(kFaceScoreThreshold));
    }
    ZLOG(kTracker, "detect timeX %.02f ms !", now_ms() - start);
    for (const ssdFaceRect& r : found) {
        if (static_cast<double>(r.score) > kFaceScoreThreshold) faces.push_back({r.x, r.y, r.width, r.height, r.score});
    }
    std::sort(faces.begin(), faces.end(), compareVector);
}

int ZEVORAN_alive_detection::update(const cv::Mat& frame, cv::Rect* face, std::vector<cv::Point2f>* points,
                                    Info* info, float min_percent, float max_percent) {
    if (info) {
        for (float& v : info->face_rect) v = 0;
    }
    const bool tracked = tracks(align_score);

    if (tracked) {
        ZLOG(kTracker, "detectAlign USE LANDMARK");
        const double start = now_ms();
        align_score = align_.update(frame, ssd_rect, &landmarks);
        ZLOG(kTracker, "detectAlign landmark face: %.02ff ms !", now_ms() - start);
        if (!tracks(align_score)) {
            ZLOG(kTracker, "detectAlign NO FACE LANDMARK %f.", align_score);
            return -2;
        }
    } else {
        ZLOG(kTracker, "detectAlign USE SSD");
        std::vector<FaceRect> faces;
        zevorandetectface_ssd(frame, faces);
        ZLOG(kTracker, "detectAlign face num: %d", static_cast<int>(faces.size()));
        align_score = 0;
        if (faces.empty()) {
            if (info) info->face_status |= FACE_STATUS_NO_FACE;
            ZLOG(kTracker, "NO FACE DETECTED");
            return -2;
        }
        if (faces.size() > 1) return -3;
        align_.tracking = false;
        ssd_rect = cv::Rect(faces[0].x, faces[0].y, faces[0].width, faces[0].height);
        align_score = align_.update(frame, ssd_rect, &landmarks);
        // A detected face counts only when the landmark network agrees that it is one, standing
        // upright: a texture the detector took for a face, or a face lying on its side, is no face
        // (and the next frame detects again). The network is sure of nearly every real face; the
        // rest get a second look, on the square that their points give (the next frame's crop),
        // which must hold a face that is not turned.
        if (tracks(align_score) && align_.extractor_->LastFaceLogOdds() < kSureFace) {
            align_score = align_.update(frame, ssd_rect, &landmarks);
            ZLOG(kTracker, "detectAlign second look: %f", align_score);
            if (tracks(align_score) && !align_.last_crop_upright()) align_score = 0;
        }
        if (!tracks(align_score)) {
            ZLOG(kTracker, "detectAlign NO FACE LANDMARK %f.", align_score);
            align_score = 0;
            if (info) info->face_status |= FACE_STATUS_NO_FACE;
            return -2;
        }
    }

    if (face) *face = strip_rect(frame.size(), tracked ? align_.landmark_border_rect : ssd_rect);
    if (points && points != &landmarks) *points = landmarks;
    // Detected frames pass the same size and brightness gate as tracked ones, on the square around
    // the landmarks; only a tracked frame answers 1.
    measure_face(frame, info, min_percent, max_percent);
    if (!tracked) {
        ZLOG(kTracker, "FACE_DETECTED");
        return 0;
    }
    if (alive_status) {
        ZLOG(kTracker, "FACE_ALIVE_DETECTED_AND_ALIVE");
        return 1;
    }
    ZLOG(kTracker, "FACE_ALIVE_DETECTED");
    return 0;
}

void ZEVORAN_alive_detection::measure_face(const cv::Mat& frame, Info* info, float min_percent, float max_percent) {
    const cv::Rect& border = align_.landmark_border_rect;
    float mid_degree = 0;
    double tilt_degree = 90.0;
    if (landmarks.size() >= 82) {
        // Diagnostic angles, logged only.
        const cv::Point2f& L32 = landmarks[32];
        const cv::Point2f& L33 = landmarks[33];
        const cv::Point2f& L38 = landmarks[38];
        const float right = std::fabs(landmarks[77].x - L32.x);
        const float left = std::fabs(L32.x - landmarks[63].x);
        mid_degree = std::fabs(right - left) / std::max(left, right);
        const float d = std::hypot(L38.x - L33.x, L38.y - L33.y);
        tilt_degree = d < 1e-20f ? 90.0 : std::acos((L38.y - L33.y) / d) * 57.2957795131;
    }
    ZLOG(kTracker, "align_ rect: %d %d %d %d", border.x, border.y, border.width, border.height);
    // The border square is already inside the frame; the intersection only guards the view.
    const cv::Rect region =
        get_intersect_rect(strip_rect(frame.size(), border), cv::Rect(0, 0, frame.cols, frame.rows));
    const float illu = region.area() > 0 ? eval_face_quality(frame(region)) : -1.0f;
    const float face_percent = static_cast<float>(border.width) / static_cast<float>(frame.cols);
    ZLOG(kTracker,
         "mid_degree: %f tilt_degree: %f face_percent: %f illu %f", mid_degree, tilt_degree, face_percent, illu);

    if (info) {
        info->face_status = 0;
        if (face_percent < min_percent) {
            info->face_status = FACE_STATUS_TOO_SMALL;
            ZLOG(kTracker, "too small, X:%d Y:%d W:%d H:%d", border.x, border.y, border.width, border.height);
        }
        if (face_percent > max_percent) {
            info->face_status |= FACE_STATUS_TOO_LARGE;
            ZLOG(kTracker, "too large, X:%d Y:%d W:%d H:%d", border.x, border.y, border.width, border.height);
        }
        if (illu < kDarkBelow) {
            info->face_status |= FACE_STATUS_TOO_DARK;
            ZLOG(kTracker, "too dark %f", illu);
        }
        if (illu > kBrightAbove) {
            info->face_status |= FACE_STATUS_TOO_BRIGHT;
            ZLOG(kTracker, "too light %f", illu);
        }
    }
}
