// The whole-face gate: both eyes and the mouth seen, with the occlusion counters between frames.
#include "roads/action/whole_face_gate.h"

#include "core/engine_clock.h"
#include "core/engine_log.h"

namespace zev {

void WholeFaceGate::reset() {
    m_eyeMissCount = 0;
    m_mouthMissCount = 0;
    m_refuseCount = 0;
}

void WholeFaceGate::load_networks() {
    // A missing model leaves its slot empty; the presence check then stays undecided.
    m_mouthNet.load_embedded("mouth_exist");
    m_eyeNet.load_embedded("eye_exist");
}

void WholeFaceGate::clear_networks() {
    m_mouthNet.clear();
    m_eyeNet.clear();
}

bool WholeFaceGate::isWholeFace(std::vector<cv::Point2f>& points, cv::Mat& image, Info* info) {
    const zev::LogIdentity& sig = zev::log_identity::kIsWholeFace;
    ZLOG_AS(sig, "wholeFace pts size: %d", static_cast<int>(points.size()));
    const double start = now_ms();
    const int mouth = isMouthExist(points, image, info);
    const int eyes = isEyeExist(points, image, info);
    ZLOG_AS(sig, "wholeFace mouth result: %d", mouth);
    ZLOG_AS(sig, "wholeFace eye   result: %d", eyes);
    ZLOG_AS(sig, "whileface timeX: %f", now_ms() - start);

    constexpr int kMissing = 2;
    if (mouth == kMissing) {
        // The fourth covered frame in a row flags an occlusion and refuses the next three clear ones.
        if (m_mouthMissCount++ >= 3) {
            m_refuseCount = 3;
            info->face_status = static_cast<short>(info->face_status | FACE_STATUS_OCCLUDED);
        }
        ZLOG_AS(sig, "wholeFace mouth result: false");
        return false;
    }
    if (eyes == kMissing) {
        if (m_eyeMissCount++ >= 2) {
            m_refuseCount = 3;
            info->face_status = static_cast<short>(info->face_status | FACE_STATUS_OCCLUDED);
        }
        ZLOG_AS(sig, "wholeFace eye result: false");
        return false;
    }
    m_mouthMissCount = 0;
    m_eyeMissCount = 0;
    if (m_refuseCount >= 1) {
        --m_refuseCount;
        ZLOG_AS(sig, "wholeFace continue result: false");
        return false;
    }
    if (mouth == 1 && eyes == 1) {
        ZLOG_AS(sig, "wholeFace result: true");
        return true;
    }
    ZLOG_AS(sig, "wholeFace other result: false");
    return false;
}

}  // namespace zev
