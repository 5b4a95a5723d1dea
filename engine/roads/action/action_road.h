// The action road's part of a handle: the asked actions, the whole-face gate's counters and its two
// presence networks, liveness on or off, the frame count and the two kept-image queues. The run of
// the sequence itself (actions drawn, current detector) is process-wide (run_state.h). Its lines
// carry the backend operations' log identities (log_identity.h).
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "core/frame_view.h"
#include "core/handle_settings.h"
#include "core/image_elem.h"
#include "core/net_slot.h"
#include "networks/iqa_sharpness.h"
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
        : m_settings(settings), m_tracker(tracker), m_rater(rater) {}

    // The start values (the kept queues are emptied by the caller, which chooses which ones).
    void reset();
    void load_networks();
    void clear_networks();
    void clear_processed() { clear_queue(processed_image_queue_); }

    // Liveness on (1) or off; off answers whether enough alive frames were counted.
    int set_alive_detection(int status);
    // Once the sequence is drawn, the asked actions no longer change.
    bool actions_drawn() const { return m_actionsSet >= 1; }
    void set_alive_type(int type) { m_aliveType = type; }
    void set_action_count(int count) { m_aliveNum = count; }

    // The backend operations of the same names.
    int facedet_process(Image* image, int rotation, Info* info, int reserved);
    int facedet_face_process(Image* image, FrameView& frame, cv::Rect& face, int rotation, Info* info);
    int facedet_alive_process(short* points, int count, const FrameView& frame, int* allDone, int* aliveAction,
                              int* errorAction, Info* info);
    bool isWholeFace(std::vector<cv::Point2f>& points, cv::Mat& image, Info* info);
    static int check_roi(Image* image);
    float GetIOU(Image* image, cv::Rect& face);
    int isMouthExist(std::vector<cv::Point2f>& points, cv::Mat& image, Info* info);
    int isEyeExist(std::vector<cv::Point2f>& points, cv::Mat& image, Info* info);
    int facedet_alive_collect(Image* image, const FrameView& frame, int aliveResult, cv::Rect& face, int rotation,
                              int allDone, Info* info);
    int facedet_processed_img(Image* image, const FrameView& frame, int code, cv::Rect& face, int rotation, int allDone,
                              Info* info);
    int get_collected_images(int width, int maxCount, Image* images);
    int get_processed_images(int width, int maxCount, Image* images);
    void facedet_processed_log(const std::string& line, int code);

private:
    // The tracking step: the hooks' stand-in when they have one, else the face tracker.
    int track_face(const cv::Mat& image, cv::Rect* face, std::vector<cv::Point2f>* points, Info* info);

    HandleSettings& m_settings;
    ZEVORAN_alive_detection& m_tracker;
    SharpnessRater& m_rater;

    int m_frameCount = 0;
    int m_aliveNum = 3;
    int m_aliveType = 0;
    int m_actionsSet = 0;
    int m_eyeMissCount = 0;
    int m_mouthMissCount = 0;
    int m_refuseCount = 0;
    NetSlot m_mouthNet;
    NetSlot m_eyeNet;
    ImageQueue collected_image_queue_;
    ImageQueue processed_image_queue_;
    bool m_aliveOn = false;
    int m_aliveCount = 0;
    ActionRoadHooks* m_hooks = nullptr;  // owned by the testing library
    friend struct testing::BackendProbe;
};

}  // namespace zev
