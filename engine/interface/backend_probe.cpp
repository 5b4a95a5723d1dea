#include "backend_probe.h"

namespace zev {
namespace testing {

BackendFields BackendProbe::fields(CZevoranFaceDetBackend& b) {
    return {b.m_frameCount,
            b.m_silentNet,
            b.m_maxSide,
            b.m_scale,
            b.m_minPercent,
            b.m_maxPercent,
            b.m_aliveNum,
            b.m_aliveType,
            b.m_actionsSet,
            b.m_faceFrame,
            b.m_eyeMissCount,
            b.m_mouthMissCount,
            b.m_refuseCount,
            b.m_mouthNet,
            b.m_eyeNet,
            b.m_iqaNet,
            b.m_lostTime,
            b.m_param,
            b.collected_image_queue_,
            b.processed_image_queue_,
            b.silent_image_queue_,
            b.m_aliveOn,
            b.m_aliveCount,
            b.m_checkMask,
            b.m_trackOverride,
            b.m_detectorMade,
            b.m_prepareWholeFrame};
}

}  // namespace testing
}  // namespace zev
