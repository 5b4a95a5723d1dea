// The action road's own state on a handle: its start values, its networks, liveness on or off (and
// what it does to the collected pictures), and the sampled status line of each frame.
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
    m_gate.reset();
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
        m_kept.drop_collected();
        return FACE_SUCCESS;
    }
    m_aliveOn = false;
    m_tracker.set_status(0);
    ZLOG_AS(zev::log_identity::kSetAliveDetection, "alive frame count\xEF\xBC\x9A %d", m_aliveCount);
    if (m_aliveCount >= 5) return FACE_SUCCESS;
    return FACE_ERROR_ALIVE_COUNT;
}

int ActionRoad::get_collected_images(int width, int maxCount, Image* images) {
    const zev::LogIdentity& sig = zev::log_identity::kGetCollectedImages;
    const int n = m_kept.drain_collected(width, maxCount, images, sig);
    // While liveness is on and too few alive frames were counted, the pictures come back untyped.
    if (m_aliveOn && m_aliveCount < 5) {
        ZLOG_AS(sig, "Discard all images type, %d", m_aliveCount);
        for (int k = 0; k < n; ++k) images[k].type = 0;
    }
    ZLOG_AS(sig, "#1....get_collected_images %d .....", n);
    m_aliveCount = 0;
    return n;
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
