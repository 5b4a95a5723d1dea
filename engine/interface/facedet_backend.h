// The per-handle backend object behind the flat interface: a thin front over the handle's settings,
// its face tracker, its sharpness rater and its roads. Each operation forwards to the part that owns
// the work, which writes its lines under the operation's own log identity (log_identity.h).
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "core/frame_view.h"
#include "core/handle_settings.h"
#include "networks/iqa_sharpness.h"
#include "roads/action/action_road.h"
#include "roads/silent/silent_road.h"
#include "tracker/facealign.h"
#include "zevoran_facedet_interface.h"

namespace zev {
namespace testing {
struct BackendProbe;
}
}  // namespace zev

class CZevoranFaceDetBackend {
public:
    explicit CZevoranFaceDetBackend(const char* text = nullptr);
    ~CZevoranFaceDetBackend();
    CZevoranFaceDetBackend(const CZevoranFaceDetBackend&) = delete;
    CZevoranFaceDetBackend& operator=(const CZevoranFaceDetBackend&) = delete;

    // Resets every setting and the module-level run state, empties the kept images and (re)loads the
    // backend's networks. Returns false when a network the engine cannot run without fails to load.
    bool init(int param, int maxSide);

    int set_alive_detection(int status);
    int set_face_percent(float min_percent, float max_percent);
    int set_face_frame(float x, float y, float width, float height);
    int set_alive_type(unsigned char type);
    int set_face_losttime(unsigned char seconds);
    void set_check_mask(int mask) { m_settings.set_check_mask(mask); }

    // Eye and mouth presence on the detection image, from the 82 landmark points in its pixels:
    // 1 present, 2 missing, 0 undecided (too few points, an unusable box, or no two-value answer,
    // as with an empty network slot). Each writes its class-0 probabilities into info->debug.
    int isMouthExist(std::vector<cv::Point2f>& points, cv::Mat& image, Info* info);
    int isEyeExist(std::vector<cv::Point2f>& points, cv::Mat& image, Info* info);

    // The action road: one frame (behind ZEVORAN_Face_AliveDetect).
    int facedet_process(Image* image, int rotation, Info* info, int reserved);

    // Kept images of the action road. The keepers offer the frame's face crop (frame: turned,
    // mirrored, full size; face and info.land_mark in its pixels) to their queue and write their
    // count into info; the retrievals hand the kept crops out as JPEG records (at most maxCount,
    // resized to `width` when it is at least 1) and always leave their queue empty.
    int facedet_alive_collect(Image* image, const zev::FrameView& frame, int aliveResult, cv::Rect& face,
                              int rotation, int allDone, Info* info);
    int facedet_processed_img(Image* image, const zev::FrameView& frame, int code, cv::Rect& face, int rotation,
                              int allDone, Info* info);
    int get_collected_images(int width, int maxCount, Image* images);
    int get_processed_images(int width, int maxCount, Image* images);

    // Silent road: one frame, and the kept frame as a JPEG 400 pixels wide.
    int facedet_silent_process(Image* image, int rotation, Info* info, Quality* quality, int unused);
    int get_silent_image(Image* image);
    // The liveness network the single-image check runs.
    zev::NetSlot& silent_network() { return m_silent.network(); }

    // Keeps the action road's status line of the current frame when it is sampled.
    void facedet_processed_log(const std::string& line, int code);

    // Sharpness class of a BGR picture's central 160 x 160 pixels, 0 (blurred) to 4 (sharp); -1 when
    // it cannot be rated. The two differ only in the signature their log lines carry.
    int isblur(const cv::Mat& image);
    int isblur_register(const cv::Mat& image);

    // A copy of `image` whose longer side is at most maxSide; `scale` receives size before / after.
    static cv::Mat ResizeImage(cv::Mat image, int maxSide, double* scale);
    static cv::Mat ResizeImage(const zev::FrameView& image, int maxSide, double* scale);

private:
    zev::HandleSettings m_settings;
    ZEVORAN_alive_detection m_aliveDetection;  // the face tracker, shared by the action and silent roads
    zev::SharpnessRater m_rater;
    zev::SilentRoad m_silent;
    zev::ActionRoad m_action;
    friend struct zev::testing::BackendProbe;
};
