#include "SilentAuth/ZEVSilentAuthTool.h"

#include "Platform/batch_scheduling.h"
#include "Platform/console.h"
#include "Platform/dispatch.h"
#include "SilentAuth/refusal_messages.h"
#include "Tools/Log/ZEVLogger.h"
#include "event_table.h"

namespace {

std::atomic<int64_t> g_loops_started{0};
std::atomic<int64_t> g_loops_running{0};

std::mutex& sender_mutex() {
    static auto* m = new std::mutex;
    return *m;
}
// Under sender_mutex(). None until the manager offers its default or a hook chooses one.
struct SenderSlot {
    bool chosen = false;
    std::shared_ptr<ZEVVerificationSender> sender;
};
SenderSlot& sender_slot() {
    static auto* slot = new SenderSlot;
    return *slot;
}

// The quality dictionary's members; a missing one reads as 0, blur as -1 (not rated).
Quality quality_from_dictionary(const nlohmann::json& dictionary) {
    Quality quality{};
    quality.face_x = dictionary.value("face_x", 0);
    quality.face_y = dictionary.value("face_y", 0);
    quality.face_w = dictionary.value("face_w", 0);
    quality.face_h = dictionary.value("face_h", 0);
    quality.brightness = dictionary.value("brightness", 0.0f);
    quality.blur = dictionary.value("blur", -1);
    return quality;
}

}  // namespace

std::shared_ptr<ZEVSilentAuthTool> ZEVSilentAuthTool::create() { return create(nullptr); }

std::shared_ptr<ZEVSilentAuthTool> ZEVSilentAuthTool::create(std::shared_ptr<zev::sdk::WorkerListener> listener) {
    return std::shared_ptr<ZEVSilentAuthTool>(new ZEVSilentAuthTool(std::move(listener)));
}

ZEVSilentAuthTool::ZEVSilentAuthTool(std::shared_ptr<zev::sdk::WorkerListener> listener)
    : listener_(std::move(listener)) {}

void ZEVSilentAuthTool::report(int64_t code) {
    if (listener_) listener_->report(code);
}

ZEVSilentAuthTool::~ZEVSilentAuthTool() = default;

std::shared_ptr<ZEVFaceDetector> ZEVSilentAuthTool::detector() {
    std::call_once(detector_once_, [this] { detector_ = std::make_shared<ZEVFaceDetector>(); });
    return detector_;
}

bool ZEVSilentAuthTool::start() {
    if (!detector()->openEngine()) return false;
    detect();
    return true;
}

void ZEVSilentAuthTool::pause() {
    busy_.store(false);
    if (listener_) listener_->wakeWaitingWorkers();
}

void ZEVSilentAuthTool::retry() {
    if (!detector()->isOpen()) {
        ZEV_LOG_ERROR("retry without an open engine: no detection loop");
        return;
    }
    detect();
}

void ZEVSilentAuthTool::detect() {
    if (!listener_) {
        ZEV_LOG_ERROR("worker without a listener: no detection loop");
        return;
    }
    std::lock_guard<std::mutex> lock(loop_mutex_);
    busy_.store(true);
    accepted_.store(false);  // a new attempt: a face accepted before it is not this attempt's
    box_settling_.restart();
    if (loop_running_) return;  // the running loop goes on
    loop_running_ = true;
    g_loops_started.fetch_add(1);
    g_loops_running.fetch_add(1);
    // The loop keeps this worker (and so its engine wrapper) alive until it has ended, even when
    // the manager drops the worker meanwhile.
    std::shared_ptr<ZEVSilentAuthTool> self = shared_from_this();
    const bool queued = zev::platform::Dispatch::highPriority().async([self] { self->runLoop(); });
    if (!queued) {
        // The queue is shutting down: there is no loop.
        loop_running_ = false;
        g_loops_running.fetch_sub(1);
    }
}

bool ZEVSilentAuthTool::loopRunning() const {
    std::lock_guard<std::mutex> lock(loop_mutex_);
    return loop_running_;
}

void ZEVSilentAuthTool::runLoop() {
    const bool accepted = judgeFrames();
    g_loops_running.fetch_sub(1);
    if (accepted) {
        keptFrameStep();
    } else {
        dropKeptFrameStep();
    }
}

bool ZEVSilentAuthTool::judgeFrames() {
    // Woken by the host's video thread for every queued frame: as batch work the wake-up does not
    // take that thread's processor while it is still in its frame call.
    const zev::platform::ScopedBatchScheduling batch;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(loop_mutex_);
            if (!busy_.load()) {
                loop_running_ = false;  // together with the test, so a retry is never lost
                return accepted_.load();
            }
        }
        // Waits for the next frame instead of polling; a pause or stop wakes it.
        if (std::unique_ptr<ZEVImage> image = listener_->waitForImage(busy_)) {
            if (image->hasData()) {
                const int32_t result = detector()->detectorWithImage(*image);
                if (zev::platform::console_enabled()) {
                    zev::platform::console_write(ZEVLogger::format("引擎库检测结果为:%d", result));
                }
                parseFaceInfoWithImage(*image);
            }
            deleteImage(*image);
        }
    }
}

void ZEVSilentAuthTool::keptFrameStep() {
    std::optional<ZEVData> jpeg = detector()->getImageData();
    if (!jpeg) {
        report(zev::sdk::kEventNoKeptFrame);
        return;
    }
    aliveDetect(*jpeg);
}

void ZEVSilentAuthTool::dropKeptFrameStep() {
    // A frame the engine kept although the SDK refused it (2002 to 2007) must not be judged live:
    // it is taken out of the engine and dropped.
    std::optional<ZEVData> jpeg = detector()->getImageData();
    if (!jpeg) {
        report(zev::sdk::kEventNoKeptFrame);
        return;
    }
    ZEV_LOG_DEBUG("kept face of %zu bytes not verified: no frame passed the checks in this attempt", jpeg->size());
}

void ZEVSilentAuthTool::parseFaceInfoWithImage(ZEVImage& image) {
    const zev::sdk::DetectionRecord detection = detector()->lastDetection();
    if (!detection.engineRan) return;  // no engine handle
    // Every result but -4 carries the frame's face box (none: 0 wide).
    const bool settled = detection.detectResult == FACE_ERROR_NULL ||
                         box_settling_.settled(detection.quality.face_w, detection.quality.face_h);
    if (detection.detectResult == 0) {
        if (image.data() == nullptr) return;
        const int64_t guidance = checkFaceQuality(detection.quality, *image.data());
        if (guidance == zev::sdk::kEventFaceAccepted && !settled) {
            ZEV_LOG_DEBUG("face box %dx%d still changing size: not accepted yet", detection.quality.face_w,
                          detection.quality.face_h);
            return;
        }
        if (guidance == zev::sdk::kEventFaceAccepted) {
            // Before the report, so that a retry from inside its event starts a new attempt.
            std::lock_guard<std::mutex> lock(loop_mutex_);
            accepted_.store(true);
            busy_.store(false);
        }
        report(guidance);
    } else if (detection.detectResult == -11) {
        report(zev::sdk::kEventNoFace);
    }
    // -4, -13, -16, -17: nothing; the next frame is tried.
}

int64_t ZEVSilentAuthTool::checkFaceQuality(const nlohmann::json& quality, const ZEVImageData& frame) {
    return checkFaceQuality(quality_from_dictionary(quality), frame);
}

int64_t ZEVSilentAuthTool::checkFaceQuality(const Quality& quality, const ZEVImageData& frame) {
    const int32_t face_x = quality.face_x;
    const int32_t face_y = quality.face_y;
    const int32_t face_w = quality.face_w;
    const int32_t face_h = quality.face_h;
    const float brightness = quality.brightness;
    const int32_t blur = quality.blur;
    const int32_t width = frame.width;
    const int32_t height = frame.height;

    // Margins: each an integer first, then a double-precision ratio. A 0/0 ratio is not a number
    // and passes.
    // (Held in 64 bits so that no value of the record can overflow; real values fit in 32.)
    const int64_t top = face_y;
    const int64_t left = face_x;
    const int64_t right = static_cast<int64_t>(width) - face_x - face_w;
    const int64_t bottom = static_cast<int64_t>(height) - face_y - face_h;
    const double top_ratio = static_cast<double>(top) / height;
    const double left_ratio = static_cast<double>(left) / width;
    const double right_ratio = static_cast<double>(right) / width;
    const double bottom_ratio = static_cast<double>(bottom) / height;
    if (top_ratio < 0.2 || left_ratio < 0.02 || right_ratio < 0.02 || bottom_ratio < 0.08) {
        return zev::sdk::kEventFaceAtEdge;
    }
    // Area: integer products, single-precision quotient (so a ratio of exactly 0.4 lies just above
    // the double-precision bound).
    const int64_t face_area = static_cast<int64_t>(face_w) * face_h;
    const int64_t frame_area = static_cast<int64_t>(width) * height;
    const float area = static_cast<float>(face_area) / static_cast<float>(frame_area);
    if (area < 0.25f) return zev::sdk::kEventFaceTooSmall;
    if (static_cast<double>(area) > 0.4) return zev::sdk::kEventFaceTooLarge;
    if (brightness < 100.0f) return zev::sdk::kEventTooDark;
    if (brightness > 210.0f) return zev::sdk::kEventTooBright;
    if (blur < 1) return zev::sdk::kEventNotSteady;
    return zev::sdk::kEventFaceAccepted;
}

void ZEVSilentAuthTool::deleteImage(ZEVImage& image) {
    if (image.data() == nullptr) return;
    ZEVImage::freeRecord(image.data());
    image.setData(nullptr);
}

void ZEVSilentAuthTool::destroy() {
    busy_.store(false);
    if (listener_) listener_->wakeWaitingWorkers();
    detector()->closeEngine();
}

void ZEVSilentAuthTool::aliveDetect(const ZEVData& jpeg) {
    std::shared_ptr<ZEVVerificationSender> sender = verificationSender();
    if (!sender) {
        zev::platform::console_write(ZEVLogger::format(
            "kept face of %zu bytes not verified: no verification sender is installed", jpeg.size()));
        return;
    }
    sender->send(jpeg);
}

std::string ZEVSilentAuthTool::getErrorMsgWithErrorCode(int32_t code) { return zev::sdk::refusal_message(code); }

void ZEVSilentAuthTool::setVerificationSender(std::shared_ptr<ZEVVerificationSender> sender) {
    std::lock_guard<std::mutex> lock(sender_mutex());
    sender_slot().chosen = true;
    sender_slot().sender = std::move(sender);
}

void ZEVSilentAuthTool::offerDefaultVerificationSender(std::shared_ptr<ZEVVerificationSender> sender) {
    std::lock_guard<std::mutex> lock(sender_mutex());
    if (sender_slot().chosen) return;
    sender_slot().chosen = true;
    sender_slot().sender = std::move(sender);
}

std::shared_ptr<ZEVVerificationSender> ZEVSilentAuthTool::verificationSender() {
    std::lock_guard<std::mutex> lock(sender_mutex());
    return sender_slot().sender;
}

int64_t ZEVSilentAuthTool::loopsStarted() { return g_loops_started.load(); }

int64_t ZEVSilentAuthTool::loopsRunning() { return g_loops_running.load(); }
