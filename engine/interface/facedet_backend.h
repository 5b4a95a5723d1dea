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

    // The action road: one frame (behind ZEVORAN_Face_AliveDetect).
    int facedet_process(Image* image, int rotation, Info* info, int reserved);

    // Kept images of the action road as JPEG records (at most maxCount, resized to `width` when it is
    // at least 1); the queue is always left empty.
    int get_collected_images(int width, int maxCount, Image* images);
    int get_processed_images(int width, int maxCount, Image* images);

    // Silent road: one frame, and the kept frame as a JPEG 400 pixels wide.
    int facedet_silent_process(Image* image, int rotation, Info* info, Quality* quality, int unused);
    int get_silent_image(Image* image);
    // The liveness network the single-image check runs.
    zev::NetSlot& silent_network() { return m_silent.network(); }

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
