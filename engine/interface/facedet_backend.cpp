/*
 * Holds one handle's settings, face tracker, sharpness rater and its two roads, and passes each
 * flat-interface call to the part that does the work. Both roads are built from the same settings,
 * tracker and rater. init resets the settings and the action road and initialises the tracker. It
 * then restarts the module-level action run state, empties the kept images and the log queue, and
 * loads the networks. The setters check their input, log the outcome and return FACE_SUCCESS or
 * FACE_ERROR_NULL.
 */
#include "interface/facedet_backend.h"

#include "core/engine_log.h"
#include "core/run_state.h"
#include "core/status_log.h"

// The module this file's log lines name.
using zev::log_module::kInterface;

namespace {

// Actions in the sequence for each alive type the engine knows.
int actions_for_alive_type(int type) {
    // Maps an alive type to its action count, with 0 meaning unknown: type 32 gives 1 action, 9
    // gives 2, 28 gives 3, and 4 gives 0.
    switch (type) {
        case 0: case 32: case 33: case 34: case 35: return 1;
        case 3: case 5: case 9: return 2;
        case 11: case 13: case 25: case 26: case 28: return 3;
        default: return 0;
    }
}

}  // namespace

// The roads are built from m_settings, m_aliveDetection and m_rater, which are declared earlier in
// the class and so are constructed first.
CZevoranFaceDetBackend::CZevoranFaceDetBackend(const char* text)
    : m_aliveDetection(text),
      m_silent(m_settings, m_aliveDetection, m_rater),
      m_action(m_settings, m_aliveDetection, m_rater) {}

// Clears the run state and the networks first, then the kept images and the log queue. g_log_queue
// is not a member, so this empties it beyond this handle as well.
CZevoranFaceDetBackend::~CZevoranFaceDetBackend() {
    zev::action_run().drop_detector();
    m_action.clear_networks();
    m_rater.clear();
    m_silent.clear_network();
    m_action.clear_processed();
    m_silent.clear_kept();
    g_log_queue.clear();
}

bool CZevoranFaceDetBackend::init(int param, int maxSide) {
    m_settings.reset(param, maxSide);
    m_action.reset();
    // The face tracker's networks are the ones the engine cannot run without.
    const bool tracker_ready = m_aliveDetection.init(m_settings.param());

    // The run state reached through zev::action_run() is not a member of this backend, so
    // restarting it affects the whole module.
    zev::action_run().restart();

    m_action.clear_processed();
    m_silent.clear_kept();
    g_log_queue.clear();

    // A missing model leaves its slot empty; the road that needs it then reports its failure code.
    m_action.load_networks();
    m_rater.load();
    m_silent.load_network();
    // Only the tracker's result decides success; a network that fails to load below does not
    // change it.
    return tracker_ready;
}

int CZevoranFaceDetBackend::set_alive_detection(int status) {
    return m_action.set_alive_detection(status);
}

int CZevoranFaceDetBackend::set_face_percent(float min_percent, float max_percent) {
    // Accepts 0 <= min < max <= 1. For example, (0.2, 0.8) is stored, while (0.5, 0.5) and (-0.1,
    // 0.5) are refused; NaN fails every comparison and is refused too.
    if (min_percent >= 0 && max_percent <= 1 && max_percent > min_percent) {
        m_settings.set_percent(min_percent, max_percent);
        ZLOG(kInterface,
             "#1...........(ZEVORAN_Face_SetFacePercent type: %.2f, %.2f)..........", min_percent, max_percent);
        return FACE_SUCCESS;
    }
    ZLOG(kInterface,
         "#1...........(ZEVORAN_Face_SetFacePercent type: %.2f, %.2f invalid)..........", min_percent, max_percent);
    return FACE_ERROR_NULL;
}

int CZevoranFaceDetBackend::set_face_frame(float x, float y, float width, float height) {
    // Every value must be strictly positive, so a frame at x = 0 is refused, as is any NaN.
    if (x > 0 && y > 0 && width > 0 && height > 0) {
        m_settings.set_face_frame(x, y, width, height);
        ZLOG(kInterface,
             "#1...........(ZEVORAN_Face_SetFaceFrame x y w h: %.2f, %.2f, %.2f, %.2f)..........", x, y, width, height);
        return FACE_SUCCESS;
    }
    ZLOG(kInterface,
         "#1...........(ZEVORAN_Face_SetFaceFrame x y w h: %.2f, %.2f, %.2f, %.2f invalid)..........", x, y, width,
         height);
    return FACE_ERROR_NULL;
}

int CZevoranFaceDetBackend::set_alive_type(unsigned char type) {
    // Once the action road has drawn its actions, the type can no longer change.
    if (m_action.actions_drawn()) {
        ZLOG(kInterface, "ZEVORAN_Face_SetAliveType -- actions have been set: %d", type);
        return FACE_ERROR_NULL;
    }
    // The type is stored before it is checked: an unknown type stays stored, the count stays as it was.
    m_action.set_alive_type(type);
    ZLOG(kInterface, "ZEVORAN_Face_SetAliveType -- type set to %d", type);
    const int actions = actions_for_alive_type(type);
    if (actions == 0) {
        ZLOG(kInterface, "ZEVORAN_Face_SetAliveType -- value invalid: %d", type);
        return FACE_ERROR_NULL;
    }
    m_action.set_action_count(actions);
    return FACE_SUCCESS;
}

int CZevoranFaceDetBackend::set_face_losttime(unsigned char seconds) {
    // Seconds from 1 to 100 are stored as milliseconds, so 5 becomes 5000.0; 0 and anything above
    // 100 are refused.
    if (seconds >= 1 && seconds <= 100) {
        m_settings.set_lost_time(seconds * 1000.0);
        ZLOG(kInterface, "set_face_losttime\xEF\xBC\x9A %d  ok inrange", seconds);
        return FACE_SUCCESS;
    }
    ZLOG(kInterface, "set_face_losttime\xEF\xBC\x9A %d not inrange", seconds);
    return FACE_ERROR_NULL;
}

// The action road.

int CZevoranFaceDetBackend::facedet_process(Image* image, int rotation, Info* info, int reserved) {
    return m_action.facedet_process(image, rotation, info, reserved);
}

int CZevoranFaceDetBackend::get_collected_images(int width, int maxCount, Image* images) {
    return m_action.get_collected_images(width, maxCount, images);
}

int CZevoranFaceDetBackend::get_processed_images(int width, int maxCount, Image* images) {
    return m_action.kept().get_processed_images(width, maxCount, images);
}

// The silent road.

int CZevoranFaceDetBackend::facedet_silent_process(Image* image, int rotation, Info* info, Quality* quality,
                                                   int /*unused*/) {
    return m_silent.facedet_silent_process(image, rotation, info, quality);
}

int CZevoranFaceDetBackend::get_silent_image(Image* image) {
    return m_silent.get_silent_image(image);
}

cv::Mat CZevoranFaceDetBackend::ResizeImage(cv::Mat image, int maxSide, double* scale) {
    return zev::shrink_to_side(zev::FrameView(image), maxSide, scale);
}

cv::Mat CZevoranFaceDetBackend::ResizeImage(const zev::FrameView& image, int maxSide, double* scale) {
    return zev::shrink_to_side(image, maxSide, scale);
}
