// The action road's own state on a handle: its start values, its presence networks, liveness on or
// off, and the sampled status line of each frame.
#include "core/engine_log.h"
#include "core/status_log.h"
#include "roads/action/action_road.h"

namespace zev {

void ActionRoad::reset() {
    m_aliveOn = false;
    m_aliveCount = 0;
    m_frameCount = 0;
    m_aliveNum = 3;
    m_aliveType = 0;
    m_actionsSet = 0;
    m_eyeMissCount = 0;
    m_mouthMissCount = 0;
    m_refuseCount = 0;
}

void ActionRoad::load_networks() {
    // A missing model leaves its slot empty; the presence check then stays undecided.
    m_mouthNet.load_embedded("mouth_exist");
    m_eyeNet.load_embedded("eye_exist");
}

void ActionRoad::clear_networks() {
    m_mouthNet.clear();
    m_eyeNet.clear();
}

int ActionRoad::set_alive_detection(int status) {
    if (status == 1) {
        if (m_aliveOn) return FACE_SUCCESS;
        m_aliveOn = true;
        // A fresh tracking history and a freshly loaded face detector for the liveness run.
        if (!m_tracker.init(m_settings.param())) {
            m_aliveOn = false;
            return FACE_ERROR_NULL;
        }
        m_tracker.set_status(1);
        m_aliveCount = 0;
        ImageQueue().swap(collected_image_queue_);  // empty it and give its storage back
        return FACE_SUCCESS;
    }
    m_aliveOn = false;
    m_tracker.set_status(0);
    ZLOG_AS(zev::log_identity::kSetAliveDetection, "alive frame count\xEF\xBC\x9A %d", m_aliveCount);
    if (m_aliveCount >= 5) return FACE_SUCCESS;
    return FACE_ERROR_ALIVE_COUNT;
}

void ActionRoad::facedet_processed_log(const std::string& line, int code) {
    const int n = m_frameCount;
    const bool sampled = n < 5 || n % 5 == 0;
    const bool telling = code != FACE_NO_READY && code != FACE_PROCESS;
    if (!sampled && !telling) return;
    ZLOG_AS(zev::log_identity::kFacedetProcessedLog, "facedet_processed_log");
    WriteLog(line);
}

}  // namespace zev
