#include "facedet_backend.h"

#include <opencv2/imgproc.hpp>

#include "engine_log.h"
#include "run_state.h"
#include "status_log.h"

namespace {

// Actions in the sequence for each alive type the engine knows.
int actions_for_alive_type(int type) {
    switch (type) {
        case 0: case 32: case 33: case 34: case 35: return 1;
        case 3: case 5: case 9: return 2;
        case 11: case 13: case 25: case 26: case 28: return 3;
        default: return 0;
    }
}

}  // namespace

CZevoranFaceDetBackend::CZevoranFaceDetBackend(const char* text) : m_aliveDetection(text) {}

CZevoranFaceDetBackend::~CZevoranFaceDetBackend() {
    zev::action_run().drop_detector();
    m_mouthNet.clear();
    m_eyeNet.clear();
    m_iqaNet.clear();
    m_silentNet.clear();
    zev::clear_queue(processed_image_queue_);
    zev::clear_queue(silent_image_queue_);
    g_log_queue.clear();
}

bool CZevoranFaceDetBackend::init(int param, int maxSide) {
    m_maxSide = maxSide;
    m_param = FaceDetectParam{};
    m_param.mode = param;
    m_param.scale_step = 1.3f;
    m_param.flags = 0;
    m_scale = 1.0;
    m_aliveOn = false;
    m_aliveCount = 0;
    // The face tracker's networks are the ones the engine cannot run without.
    const bool tracker_ready = m_aliveDetection.init(m_param);

    m_checkMask = 0;
    m_frameCount = 0;
    m_minPercent = 0.2f;
    m_maxPercent = 0.9f;
    m_aliveNum = 3;
    m_aliveType = 0;
    m_actionsSet = 0;
    for (float& v : m_faceFrame) v = 0;
    m_eyeMissCount = 0;
    m_mouthMissCount = 0;
    m_refuseCount = 0;
    m_lostTime = 10000;

    zev::action_run().restart();

    zev::clear_queue(processed_image_queue_);
    zev::clear_queue(silent_image_queue_);
    g_log_queue.clear();

    // A missing model leaves its slot empty; the road that needs it then reports its failure code.
    m_mouthNet.load_embedded("mouth_exist");
    m_iqaNet.load_embedded("iqa_pelto");
    m_eyeNet.load_embedded("eye_exist");
    m_silentNet.load_embedded("zevoranfas_sim_opt");
    return tracker_ready;
}

int CZevoranFaceDetBackend::set_alive_detection(int status) {
    if (status == 1) {
        if (m_aliveOn) return FACE_SUCCESS;
        m_aliveOn = true;
        // A fresh tracking history and a freshly loaded face detector for the liveness run.
        if (!m_aliveDetection.init(m_param)) {
            m_aliveOn = false;
            return FACE_ERROR_NULL;
        }
        m_aliveDetection.set_status(1);
        m_aliveCount = 0;
        ImageQueue().swap(collected_image_queue_);  // empty it and give its storage back
        return FACE_SUCCESS;
    }
    m_aliveOn = false;
    m_aliveDetection.set_status(0);
    ZLOG("alive frame count\xEF\xBC\x9A %d", m_aliveCount);
    return m_aliveCount >= 5 ? FACE_SUCCESS : -15;
}

int CZevoranFaceDetBackend::set_face_percent(float min_percent, float max_percent) {
    if (min_percent >= 0 && max_percent <= 1 && max_percent > min_percent) {
        m_minPercent = min_percent;
        m_maxPercent = max_percent;
        ZLOG("#1...........(ZEVORAN_Face_SetFacePercent type: %.2f, %.2f)..........", min_percent, max_percent);
        return FACE_SUCCESS;
    }
    ZLOG("#1...........(ZEVORAN_Face_SetFacePercent type: %.2f, %.2f invalid)..........", min_percent, max_percent);
    return FACE_ERROR_NULL;
}

int CZevoranFaceDetBackend::set_face_frame(float x, float y, float width, float height) {
    if (x > 0 && y > 0 && width > 0 && height > 0) {
        m_faceFrame[0] = x;
        m_faceFrame[1] = y;
        m_faceFrame[2] = width;
        m_faceFrame[3] = height;
        ZLOG("#1...........(ZEVORAN_Face_SetFaceFrame x y w h: %.2f, %.2f, %.2f, %.2f)..........", x, y, width, height);
        return FACE_SUCCESS;
    }
    ZLOG("#1...........(ZEVORAN_Face_SetFaceFrame x y w h: %.2f, %.2f, %.2f, %.2f invalid)..........", x, y, width,
         height);
    return FACE_ERROR_NULL;
}

int CZevoranFaceDetBackend::set_alive_type(unsigned char type) {
    if (m_actionsSet >= 1) {
        ZLOG("ZEVORAN_Face_SetAliveType -- actions have been set: %d", type);
        return FACE_ERROR_NULL;
    }
    // The type is stored before it is checked: an unknown type stays stored, the count stays as it was.
    m_aliveType = type;
    ZLOG("ZEVORAN_Face_SetAliveType -- type set to %d", type);
    const int actions = actions_for_alive_type(type);
    if (actions == 0) {
        ZLOG("ZEVORAN_Face_SetAliveType -- value invalid: %d", type);
        return FACE_ERROR_NULL;
    }
    m_aliveNum = actions;
    return FACE_SUCCESS;
}

int CZevoranFaceDetBackend::set_face_losttime(unsigned char seconds) {
    if (seconds >= 1 && seconds <= 100) {
        m_lostTime = seconds * 1000.0;
        ZLOG("set_face_losttime\xEF\xBC\x9A %d  ok inrange", seconds);
        return FACE_SUCCESS;
    }
    ZLOG("set_face_losttime\xEF\xBC\x9A %d not inrange", seconds);
    return FACE_ERROR_NULL;
}

void CZevoranFaceDetBackend::facedet_processed_log(const std::string& line, int code) {
    const int n = m_frameCount;
    const bool sampled = n < 5 || n % 5 == 0;
    const bool telling = code != FACE_NO_READY && code != FACE_PROCESS;
    if (!sampled && !telling) return;
    ZLOG("facedet_processed_log");
    WriteLog(line);
}

cv::Mat CZevoranFaceDetBackend::ResizeImage(cv::Mat image, int maxSide, double* scale) {
    return ResizeImage(zev::FrameView(image), maxSide, scale);
}

cv::Mat CZevoranFaceDetBackend::ResizeImage(const zev::FrameView& image, int maxSide, double* scale) {
    double factor = 1.0;
    cv::Mat result;
    if (image.rows() <= maxSide && image.cols() <= maxSide) {
        result = image.copy();
    } else {
        int width = 0;
        int height = 0;
        if (image.rows() > image.cols()) {
            factor = static_cast<double>(image.rows()) / maxSide;
            height = maxSide;
            width = static_cast<int>(image.cols() / factor);
        } else {
            factor = static_cast<double>(image.cols()) / maxSide;
            width = maxSide;
            height = static_cast<int>(image.rows() / factor);
        }
        // A picture more than maxSide times longer than wide would shrink to nothing: refuse it
        // the way the image library refuses an empty size.
        CV_Assert(width > 0 && height > 0);
        result = image.resized(cv::Size(width, height));
    }
    if (scale != nullptr) *scale = factor;
    return result;
}
