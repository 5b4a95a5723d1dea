#include "SilentAuth/ZEVSilentAuthTool.h"

#include "Platform/batch_scheduling.h"
#include "Platform/console.h"
#include "Platform/dispatch.h"
#include "SilentAuth/server_verification.h"
#include "Tools/Log/ZEVLogger.h"
#include "ZEVManager.h"
#include "event_table.h"

namespace {

std::atomic<int64_t> g_loops_started{0};
std::atomic<int64_t> g_loops_running{0};

std::mutex& sender_mutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::shared_ptr<ZEVVerificationSender>& installed_sender() {
    static auto* sender =
        new std::shared_ptr<ZEVVerificationSender>(std::make_shared<zev::sdk::ServerVerificationSender>());
    return *sender;
}

}  // namespace

std::shared_ptr<ZEVSilentAuthTool> ZEVSilentAuthTool::create() {
    return std::shared_ptr<ZEVSilentAuthTool>(new ZEVSilentAuthTool());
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
    ZEVManager::wakeWaitingWorkers();
}

void ZEVSilentAuthTool::retry() {
    if (!detector()->isOpen()) {
        ZEV_LOG_ERROR("retry without an open engine: no detection loop");
        return;
    }
    detect();
}

void ZEVSilentAuthTool::detect() {
    std::lock_guard<std::mutex> lock(loop_mutex_);
    busy_.store(true);
    accepted_.store(false);  // a new attempt: a face accepted before it is not this attempt's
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
        if (std::unique_ptr<ZEVImage> image = ZEVManager::waitForImage(busy_)) {
            if (image->hasData()) {
                const int32_t result = detector()->detectorWithImage(*image);
                zev::platform::console_write(ZEVLogger::format("引擎库检测结果为:%d", result));
                parseFaceInfoWithImage(*image);
            }
            deleteImage(*image);
        }
    }
}

void ZEVSilentAuthTool::keptFrameStep() {
    std::optional<ZEVData> jpeg = detector()->getImageData();
    if (!jpeg) {
        ZEVManager::fireEventWithErrorCode(zev::sdk::kEventNoKeptFrame, std::nullopt);
        return;
    }
    aliveDetect(*jpeg);
}

void ZEVSilentAuthTool::dropKeptFrameStep() {
    // A frame the engine kept although the SDK refused it (2002 to 2007) must not be judged live:
    // it is taken out of the engine and dropped.
    std::optional<ZEVData> jpeg = detector()->getImageData();
    if (!jpeg) {
        ZEVManager::fireEventWithErrorCode(zev::sdk::kEventNoKeptFrame, std::nullopt);
        return;
    }
    ZEV_LOG_DEBUG("kept face of %zu bytes not verified: no frame passed the checks in this attempt", jpeg->size());
}

void ZEVSilentAuthTool::parseFaceInfoWithImage(ZEVImage& image) {
    const nlohmann::json result = detector()->getDetectorResult();
    auto code = result.find("detect_result");
    if (code == result.end()) return;  // no engine handle
    const int64_t detect_result = code->get<int64_t>();
    if (detect_result == 0) {
        if (image.data() == nullptr) return;
        const int64_t guidance = checkFaceQuality(result.at("face_quality"), *image.data());
        if (guidance == zev::sdk::kEventFaceAccepted) {
            // Before the event, so that a retry from inside it starts a new attempt.
            std::lock_guard<std::mutex> lock(loop_mutex_);
            accepted_.store(true);
            busy_.store(false);
        }
        ZEVManager::fireEventWithErrorCode(guidance, std::nullopt);
    } else if (detect_result == -11) {
        ZEVManager::fireEventWithErrorCode(zev::sdk::kEventNoFace, std::nullopt);
    }
    // -4, -13, -16, -17: nothing; the next frame is tried.
}

int64_t ZEVSilentAuthTool::checkFaceQuality(const nlohmann::json& quality, const ZEVImageData& frame) {
    const int32_t face_x = quality.value("face_x", 0);
    const int32_t face_y = quality.value("face_y", 0);
    const int32_t face_w = quality.value("face_w", 0);
    const int32_t face_h = quality.value("face_h", 0);
    const float brightness = quality.value("brightness", 0.0f);
    const int32_t blur = quality.value("blur", -1);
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
    ZEVManager::wakeWaitingWorkers();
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

std::string ZEVSilentAuthTool::getErrorMsgWithErrorCode(int32_t code) {
    switch (code) {
        case 2: return "检测到多张人脸";
        case 3: return "未检测到人脸";
        case 4: return "图片解码失败";
        case 5: return "图片质量过低";
        case 9: return "系统异常";
        case 500208: return "人脸像素数低";
        case 500211: return "侧脸或俯仰头";
        case 500212: return "图像过暗";
        case 500213: return "图像过亮";
        case 500214: return "人脸姿态不合法";
        case 500221: return "人脸不完整";
        case 500222: return "图像过暗或过亮";
        case 500223: return "图像模糊";
        default: return "疑似非活体";
    }
}

void ZEVSilentAuthTool::setVerificationSender(std::shared_ptr<ZEVVerificationSender> sender) {
    std::lock_guard<std::mutex> lock(sender_mutex());
    installed_sender() = std::move(sender);
}

std::shared_ptr<ZEVVerificationSender> ZEVSilentAuthTool::verificationSender() {
    std::lock_guard<std::mutex> lock(sender_mutex());
    return installed_sender();
}

int64_t ZEVSilentAuthTool::loopsStarted() { return g_loops_started.load(); }

int64_t ZEVSilentAuthTool::loopsRunning() { return g_loops_running.load(); }
