// Test-only access to a backend's per-handle state, its test hooks and a face tracker's state, in
// the testing library (never in the shipped one): tests and benchmarks read and set the state
// through it, by the names the state has always had.
#pragma once

#include <functional>

#include "interface/facedet_backend.h"

namespace zev {
namespace testing {

// Stands in for the face tracker when set: tests script the face that each frame shows (same
// arguments and results as the tracker's update).
using FaceTrackFn = std::function<int(const cv::Mat& image, cv::Rect* face, std::vector<cv::Point2f>* points,
                                      Info* info, float min_percent, float max_percent)>;
// Called when the action road has just made the detector of a new action, before its first frame:
// tests install scripted networks in its slots in place of the embedded models.
using DetectorMadeFn = std::function<void(CLivDetective& detector)>;

// References to one backend's state.
struct BackendFields {
    int& m_frameCount;
    NetSlot& m_silentNet;
    double& m_maxSide;
    double& m_scale;
    float& m_minPercent;
    float& m_maxPercent;
    int& m_aliveNum;
    int& m_aliveType;
    int& m_actionsSet;
    float (&m_faceFrame)[4];
    int& m_eyeMissCount;
    int& m_mouthMissCount;
    int& m_refuseCount;
    NetSlot& m_mouthNet;
    NetSlot& m_eyeNet;
    NetSlot& m_iqaNet;
    double& m_lostTime;
    FaceDetectParam& m_param;
    ImageQueue& collected_image_queue_;
    ImageQueue& processed_image_queue_;
    ImageQueue& silent_image_queue_;
    bool& m_aliveOn;
    int& m_aliveCount;
    int& m_checkMask;
    // The test hooks: a scripted face tracker for the action road and a call when the action road has
    // made a new action's detector (before its first frame).
    FaceTrackFn& m_trackOverride;
    DetectorMadeFn& m_detectorMade;
};

// References to a face tracker's state.
struct TrackerFields {
    FaceDetectParam& param_;
    float& align_score;
    cv::Rect& ssd_rect;
    std::unique_ptr<ncnnssd>& ncnnssd_;
    ZEVORAN_face_align& align_;
    std::vector<cv::Point2f>& landmarks;
    bool& alive_status;
};

// The parts of one backend that tests drive below the flat interface.
struct BackendParts {
    ActionRoad& action;
    WholeFaceGate& gate;
    KeptImages& kept;
    SharpnessRater& rater;
};

struct BackendProbe {
    static BackendFields fields(CZevoranFaceDetBackend& backend);
    static BackendParts parts(CZevoranFaceDetBackend& backend);
    static TrackerFields tracker(ZEVORAN_alive_detection& tracker);
};

inline BackendFields backend_fields(CZevoranFaceDetBackend& backend) { return BackendProbe::fields(backend); }
inline BackendFields backend_fields(void* handle) {
    return BackendProbe::fields(*static_cast<CZevoranFaceDetBackend*>(handle));
}
inline BackendParts backend_parts(CZevoranFaceDetBackend& backend) { return BackendProbe::parts(backend); }
inline TrackerFields tracker_fields(ZEVORAN_alive_detection& tracker) { return BackendProbe::tracker(tracker); }

}  // namespace testing
}  // namespace zev
