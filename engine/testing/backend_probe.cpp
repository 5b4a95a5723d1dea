#include "testing/backend_probe.h"

#include <map>
#include <memory>
#include <mutex>

namespace zev {
namespace testing {
namespace {

// The action road's hooks as two functions a test sets, each unset at first.
class ScriptedHooks : public ActionRoadHooks {
public:
    bool tracks_faces() const override { return static_cast<bool>(track); }
    int track_face(const cv::Mat& image, cv::Rect* face, std::vector<cv::Point2f>* points, Info* info,
                   float min_percent, float max_percent) override {
        return track(image, face, points, info, min_percent, max_percent);
    }
    void detector_made(CLivDetective& detector) override {
        if (made) made(detector);
    }

    FaceTrackFn track;
    DetectorMadeFn made;
};

// The hooks of a road, made the first time a probe reaches it. They live on after the road: a later
// road at the same address starts with none attached and gets fresh ones.
ScriptedHooks& hooks_of(ActionRoad& road, ActionRoadHooks*& attached) {
    static std::mutex guard;
    static std::map<const ActionRoad*, std::unique_ptr<ScriptedHooks>> kept;
    std::lock_guard<std::mutex> lock(guard);
    std::unique_ptr<ScriptedHooks>& hooks = kept[&road];
    if (hooks == nullptr || attached != hooks.get()) {
        hooks = std::make_unique<ScriptedHooks>();
        attached = hooks.get();
    }
    return *hooks;
}

}  // namespace

BackendFields BackendProbe::fields(CZevoranFaceDetBackend& b) {
    HandleSettings& s = b.m_settings;
    ActionRoad& a = b.m_action;
    SilentRoad& silent = b.m_silent;
    ScriptedHooks& hooks = hooks_of(a, a.m_hooks);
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
            a.m_gate.m_eyeMissCount,
            a.m_gate.m_mouthMissCount,
            a.m_gate.m_refuseCount,
            a.m_gate.m_mouthNet,
            a.m_gate.m_eyeNet,
            b.m_rater.m_iqaNet,
            s.m_lostTime,
            s.m_param,
            a.m_kept.collected_image_queue_,
            a.m_kept.processed_image_queue_,
            silent.silent_image_queue_,
            a.m_aliveOn,
            a.m_aliveCount,
            s.m_checkMask,
            hooks.track,
            hooks.made};
}

BackendParts BackendProbe::parts(CZevoranFaceDetBackend& b) {
    return {b.m_action, b.m_action.m_gate, b.m_action.m_kept, b.m_rater};
}

TrackerFields BackendProbe::tracker(ZEVORAN_alive_detection& t) {
    return {t.param_, t.align_score, t.ssd_rect, t.ncnnssd_, t.align_, t.landmarks, t.alive_status};
}

}  // namespace testing
}  // namespace zev
