/*
 * Test access to private state: BackendProbe reads fields from a CZevoranFaceDetBackend's
 * settings, action road, silent road and rater, and from a ZEVORAN_alive_detection tracker, and
 * gathers them into BackendFields and TrackerFields.
 */
#include "interface/backend_probe.h"

namespace zev {
namespace testing {

BackendFields BackendProbe::fields(CZevoranFaceDetBackend& b) {
    HandleSettings& s = b.m_settings;
    ActionRoad& a = b.m_action;
    SilentRoad& silent = b.m_silent;
    // The braces fill BackendFields by position, so this list must keep the order in which
    // BackendFields declares its members.
    return {a.m_frameCount,
            silent.m_silentNet,
            s.m_maxSide,
            s.m_scale,
            s.m_minPercent,
            s.m_maxPercent,
            a.m_aliveNum,
            a.m_aliveType,
            a.m_actionsSet,
            s.m_faceFrame,
            a.m_eyeMissCount,
            a.m_mouthMissCount,
            a.m_refuseCount,
            a.m_mouthNet,
            a.m_eyeNet,
            b.m_rater.m_iqaNet,
            s.m_lostTime,
            s.m_param,
            a.collected_image_queue_,
            a.processed_image_queue_,
            silent.silent_image_queue_,
            a.m_aliveOn,
            a.m_aliveCount,
            s.m_checkMask,
            a.m_trackOverride,
            a.m_detectorMade,
            s.m_prepareWholeFrame};
}

TrackerFields BackendProbe::tracker(ZEVORAN_alive_detection& t) {
    // TrackerFields is filled by position in the same way.
    return {t.param_, t.align_score, t.ssd_rect, t.ncnnssd_, t.align_, t.landmarks, t.alive_status};
}

}  // namespace testing
}  // namespace zev
