// The action road's part of a handle: the step driver that takes each frame through the face step
// (the tracker and the gates) and the action step (the current detector), with the asked actions,
// liveness on or off and the frame count; beside it the whole-face gate and the kept-image keeper.
// The run of the sequence itself (actions drawn, current detector) is process-wide (run_state.h).
// Its lines carry the backend operations' log identities (log_identity.h).
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "core/frame_view.h"
#include "core/handle_settings.h"
#include "networks/iqa_sharpness.h"
#include "roads/action/kept_images.h"
#include "roads/action/whole_face_gate.h"
#include "tracker/facealign.h"
#include "zevoran_facedet_interface.h"

class CLivDetective;

namespace zev {
namespace testing {
struct BackendProbe;
}

// What the testing library puts beside an action road (testing/action_road_hooks.cpp); the shipped
// kit never makes one, and a road without one runs the face tracker and nothing else.
class ActionRoadHooks {
public:
    virtual ~ActionRoadHooks() = default;
    // True when track_face stands in for the face tracker (same arguments and result as its update).
    virtual bool tracks_faces() const = 0;
    virtual int track_face(const cv::Mat& image, cv::Rect* face, std::vector<cv::Point2f>* points, Info* info,
                           float min_percent, float max_percent) = 0;
    // The road has just made the detector of a new action, before its first frame.
    virtual void detector_made(CLivDetective& detector) = 0;
};

class ActionRoad {
public:
    ActionRoad(HandleSettings& settings, ZEVORAN_alive_detection& tracker, SharpnessRater& rater)
        : m_settings(settings), m_tracker(tracker), m_kept(rater) {}

    // The start values (the kept queues are emptied by the caller, which chooses which ones).
    void reset();
    void load_networks() { m_gate.load_networks(); }
    void clear_networks() { m_gate.clear_networks(); }
    void clear_processed() { m_kept.clear_processed(); }

    WholeFaceGate& gate() { return m_gate; }
    KeptImages& kept() { return m_kept; }
    int frame_count() const { return m_frameCount; }

    // Liveness on (1) or off; off answers whether enough alive frames were counted.
    int set_alive_detection(int status);
    // Once the sequence is drawn, the asked actions no longer change.
    bool actions_drawn() const { return m_actionsSet >= 1; }
    void set_alive_type(int type) { m_aliveType = type; }
    void set_action_count(int count) { m_aliveNum = count; }

    // The backend operations of the same names.
    int facedet_process(Image* image, int rotation, Info* info, int reserved);
    int get_collected_images(int width, int maxCount, Image* images);
    // Keeps the frame's status line (for ZEVORAN_GetLog) when it is sampled or tells more than
    // "in progress".
    void facedet_processed_log(const std::string& line, int code);

private:
    // The frame's face step: the frame viewed (turned, mirrored), the face tracked and passed through
    // the gates; 0 with the face written into info, else the refusal's code.
    int facedet_face_process(Image* image, FrameView& frame, cv::Rect& face, int rotation, Info* info);
    // The frame's action step: the sequence drawn and the current action's detector fed the points.
    int facedet_alive_process(short* points, int count, const FrameView& frame, int* allDone, int* aliveAction,
                              int* errorAction, Info* info);
    // The region-of-interest gate: 0 when the frame record carries a usable region.
    static int check_roi(Image* image);
    // The face-frame gate: the share of the face inside the caller's face frame.
    float GetIOU(Image* image, cv::Rect& face);
    // The tracking step: the hooks' stand-in when they have one, else the face tracker.
    int track_face(const cv::Mat& image, cv::Rect* face, std::vector<cv::Point2f>* points, Info* info);

    HandleSettings& m_settings;
    ZEVORAN_alive_detection& m_tracker;
    WholeFaceGate m_gate;
    KeptImages m_kept;

    int m_frameCount = 0;
    int m_aliveNum = 3;
    int m_aliveType = 0;
    int m_actionsSet = 0;
    bool m_aliveOn = false;
    int m_aliveCount = 0;
    ActionRoadHooks* m_hooks = nullptr;  // owned by the testing library
    friend struct testing::BackendProbe;
};

}  // namespace zev
