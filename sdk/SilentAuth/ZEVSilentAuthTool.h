// The detection worker: one loop per attempt on the high-priority queue takes the frame its
// listener (the liveness manager's) hands over, has the engine judge it, reports one guidance code
// per judged frame and goes on until a face is accepted, the manager's time-out pauses it or the
// run stops. Then it fetches the engine's kept frame and hands it to the verification sender, or
// reports 1003. Only a
// face that passed the SDK's own checks (event 2000) in this attempt is handed over: after a
// time-out or a stop without one, a frame the engine kept is dropped and nothing is posted.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <nlohmann/json.hpp>

#include "SilentAuth/ZEVFaceDetector.h"
#include "SilentAuth/ZEVImage.h"
#include "SilentAuth/ZEVVerificationSender.h"
#include "SilentAuth/face_box_settling.h"
#include "SilentAuth/worker_listener.h"
#include "Tools/ZEVTypes.h"
#include "zev_export.h"

class ZEV_EXPORT ZEVSilentAuthTool : public std::enable_shared_from_this<ZEVSilentAuthTool> {
public:
    // A worker without a listener: it takes no frames and starts no loop.
    static std::shared_ptr<ZEVSilentAuthTool> create();
    // A worker that takes its frames from `listener` and reports its outcomes to it.
    ZEV_HIDDEN static std::shared_ptr<ZEVSilentAuthTool> create(std::shared_ptr<zev::sdk::WorkerListener> listener);
    ~ZEVSilentAuthTool();
    ZEVSilentAuthTool(const ZEVSilentAuthTool&) = delete;
    ZEVSilentAuthTool& operator=(const ZEVSilentAuthTool&) = delete;

    // Opens the engine and starts the loop; false (nothing started) when the engine does not open.
    // The caller raises 1002 then, once it holds no lock of its own: an app may stop or retry
    // from inside the event.
    bool start();
    // Lets the running loop end after its current frame.
    void pause();
    // Keeps the running loop going, or starts a new one once the last has ended. Nothing happens
    // while the engine is closed: a loop without an engine could only poll until a time-out.
    void retry();
    // Marks the worker busy and starts a loop unless one is running.
    void detect();
    // The verdict step on a judged frame. A face the quality rules accept on a box that has not
    // settled after a jump in size raises nothing: the next frame decides.
    void parseFaceInfoWithImage(ZEVImage& image);
    // The guidance code of an accepted face: 2000, or 2002 to 2007, from the quality dictionary
    // (a missing member reads as 0, blur as -1).
    static int64_t checkFaceQuality(const nlohmann::json& quality, const ZEVImageData& frame);
    // The same verdict on the engine's typed record.
    ZEV_HIDDEN static int64_t checkFaceQuality(const Quality& quality, const ZEVImageData& frame);
    // Frees the holder's record and pixel copy.
    void deleteImage(ZEVImage& image);
    // Ends the loop and closes the engine.
    void destroy();
    // The end-of-loop hand-over of the kept JPEG to the verification sender (by default the
    // server road: credential checks, encrypted request, the server's answer as the last event).
    void aliveDetect(const ZEVData& jpeg);
    // The message of a refusal code of the verification server.
    static std::string getErrorMsgWithErrorCode(int32_t code);

    bool isBusy() const { return busy_.load(); }
    void setIsBusy(bool busy) { busy_.store(busy); }
    std::shared_ptr<ZEVFaceDetector> detector();
    // True while a loop of this worker runs.
    bool loopRunning() const;

    // The sender that receives kept frames (process-wide). The liveness manager offers the kit's
    // server road as the default; the testing library's hooks may replace it; nullptr: none, the
    // frame is only logged. Not exported: no code outside the library can take the kept face.
    ZEV_HIDDEN static void setVerificationSender(std::shared_ptr<ZEVVerificationSender> sender);
    ZEV_HIDDEN static std::shared_ptr<ZEVVerificationSender> verificationSender();
    // Installs `sender` unless one was chosen already (a hook's choice, even none, stays).
    ZEV_HIDDEN static void offerDefaultVerificationSender(std::shared_ptr<ZEVVerificationSender> sender);

    // Loops started and loops running, over every worker of the process (tests; not exported).
    ZEV_HIDDEN static int64_t loopsStarted();
    ZEV_HIDDEN static int64_t loopsRunning();

private:
    ZEV_HIDDEN explicit ZEVSilentAuthTool(std::shared_ptr<zev::sdk::WorkerListener> listener);
    ZEV_HIDDEN void report(int64_t code);
    void runLoop();
    // The loop's frames, one after another, until it is to end; whether it accepted a face.
    ZEV_HIDDEN bool judgeFrames();
    // The end of a loop that accepted a face: the kept frame goes to the sender, or 1003.
    void keptFrameStep();
    // The end of a loop without an accepted face: the engine's kept frame is fetched and dropped,
    // or 1003 when there is none.
    ZEV_HIDDEN void dropKeptFrameStep();

    const std::shared_ptr<zev::sdk::WorkerListener> listener_;
    std::atomic<bool> busy_{false};
    // A frame passed the SDK's checks (2000) since the last start or retry of the loop.
    std::atomic<bool> accepted_{false};
    // The face boxes of the attempt's judged frames.
    zev::sdk::FaceBoxSettling box_settling_;
    std::once_flag detector_once_;
    std::shared_ptr<ZEVFaceDetector> detector_;
    // Guards the loop's final test of busy_ and its marking as ended against detect().
    mutable std::mutex loop_mutex_;
    bool loop_running_ = false;
};
