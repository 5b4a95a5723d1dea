/*
 * Wraps the face engine behind a handle that openEngine sets and closeEngine clears. All detectors
 * share one static mutex, which serializes every engine call and guards the detection state.
 * detectorWithImage runs one silent detection and stores the engine's info and quality, with the
 * frame-to-screen scale, in last_. getDetectorResult turns that record into a JSON dictionary, and
 * getImageData copies out the image the engine kept.
 */
#include "SilentAuth/ZEVFaceDetector.h"

#include "Platform/settings.h"
#include "SilentAuth/engine_calls.h"
#include "Tools/Log/ZEVLogger.h"

namespace {

constexpr unsigned char kAliveType = 0;
constexpr float kMinFacePercent = 0.45f;
constexpr float kMaxFacePercent = 0.9f;
constexpr int kKeptImageWidth = 320;  // not read by the engine: its kept JPEG is 400 pixels wide
constexpr int kKeptImageFlags = 1;

nlohmann::json quality_dictionary(const Quality& q) {
    return {{"face_x", q.face_x},         {"face_y", q.face_y},
            {"face_w", q.face_w},         {"face_h", q.face_h},
            {"brightness", q.brightness}, {"bright_score", q.bright_score},
            {"blur", q.blur},             {"face_percent", q.face_percent}};
}

// The result dictionary of one detection; empty when the engine did not run.
nlohmann::json result_dictionary(const zev::sdk::DetectionRecord& record) {
    nlohmann::json result = nlohmann::json::object();
    if (!record.engineRan) return result;
    const Info& info = record.info;
    // The face box in screen points; the 50 points are added to y only.
    const float x = static_cast<float>(record.screenScaleX * info.face_rect[0]);
    const float y = static_cast<float>(record.screenScaleY * info.face_rect[1] + 50.0);
    const float w = static_cast<float>(record.screenScaleX * info.face_rect[2]);
    const float h = static_cast<float>(record.screenScaleY * info.face_rect[3]);
    // Example: a 375-point-wide screen over a 750-pixel frame gives screenScaleX 0.5, so a
    // face_rect x of 100 becomes 50 points. A zero width, whether from no face or from a zero
    // scale, leaves hasFace false and faceRect absent.
    const bool has_face = w > 0.0f;
    result["hasFace"] = has_face;
    if (has_face) result["faceRect"] = {x, y, w, h};
    // isLegal is true for any value under 1, so each zev_ key is true when its masked status is 0
    // and false when that status is positive.
    result["zev_large"] = ZEVFaceDetector::isLegal(info.face_status & FACE_STATUS_TOO_LARGE, 1);
    result["zev_small"] = ZEVFaceDetector::isLegal(info.face_status & FACE_STATUS_TOO_SMALL, 1);
    result["zev_dark"] = ZEVFaceDetector::isLegal(info.face_status & FACE_STATUS_TOO_DARK, 1);
    result["zev_bright"] = ZEVFaceDetector::isLegal(info.face_status & FACE_STATUS_TOO_BRIGHT, 1);
    result["zev_multiFace"] = ZEVFaceDetector::isLegal(info.multi_face, 1);
    result["alive_action"] = info.alive_action;
    result["detect_result"] = record.detectResult;
    result["face_quality"] = quality_dictionary(record.quality);
    return result;
}

}  // namespace

ZEVFaceDetector::~ZEVFaceDetector() { closeEngine(); }

std::mutex& ZEVFaceDetector::lock() {
    // This is a function-level static, so every ZEVFaceDetector shares this mutex; it is never
    // destroyed.
    static auto* engine_lock = new std::mutex;
    return *engine_lock;
}

bool ZEVFaceDetector::isLegal(int32_t value, int32_t /*standard*/) { return value < 1; }

bool ZEVFaceDetector::openEngine() {
    // The handle is checked once without the lock for the common case where the engine is already
    // open, and again under the lock.
    if (handle_.load() != nullptr) return true;
    std::lock_guard<std::mutex> guard(lock());
    if (handle_.load() != nullptr) return true;  // opened by another thread meanwhile
    const zev::sdk::EngineCalls& engine = zev::sdk::engine_calls();
    const char* version = engine.getVersionNumber();
    ZEV_LOG_DEBUG("引擎库版本号：%s", version != nullptr ? version : "");
    FACE_ENGINE_HANDLE handle = engine.initialize(0, nullptr);
    if (handle == nullptr) ZEV_LOG_ERROR("引擎库打开失败");
    // Also without a handle: the engine refuses both then.
    engine.setAliveType(handle, kAliveType);
    engine.setFacePercent(handle, kMinFacePercent, kMaxFacePercent);
    // A null handle is stored too, so a later call tries to open the engine again.
    handle_.store(handle);
    return handle != nullptr;
}

bool ZEVFaceDetector::closeEngine() {
    if (handle_.load() == nullptr) return true;
    std::lock_guard<std::mutex> guard(lock());
    FACE_ENGINE_HANDLE handle = handle_.exchange(nullptr);
    if (handle == nullptr) return false;  // closed by another thread meanwhile
    ZEV_LOG_DEBUG("app ZEVORAN_Face_Release");
    return zev::sdk::engine_calls().release(handle) == 0;
}

int32_t ZEVFaceDetector::detectorWithImage(ZEVImage& image) {
    ZEVImageData* frame = image.data();
    double sx = 0.0;
    double sy = 0.0;
    // A missing frame, or one with a zero width or height, leaves both scales at 0; the scales are
    // worked out before the engine lock is taken.
    if (frame != nullptr && frame->width > 0 && frame->height > 0) {
        const zev::platform::ScreenSize screen = zev::platform::Settings::screenSize();
        sx = screen.width / frame->width;
        sy = screen.height / frame->height;
    }
    std::lock_guard<std::mutex> guard(lock());
    zev::sdk::DetectionRecord detection;
    FACE_ENGINE_HANDLE handle = handle_.load();
    if (handle == nullptr) {
        ZEV_LOG_ERROR("_pHandle is NULL");
        // last_ is overwritten with a fresh record, so a detection from an earlier frame is not
        // reported once the handle is gone.
        last_ = detection;
        return kNoHandle;
    }
    // The engine writes into the members info_ and quality_, which the lock guards along with
    // last_.
    const int32_t code = zev::sdk::engine_calls().silentDetect(handle, frame, 0, &info_, &quality_, 0);
    detection.engineRan = true;
    detection.detectResult = code;
    detection.info = info_;
    detection.quality = quality_;
    detection.screenScaleX = sx;
    detection.screenScaleY = sy;
    last_ = detection;
    return code;
}

// lastDetection takes the lock and returns a copy, so the dictionary is built without holding the
// lock.
nlohmann::json ZEVFaceDetector::getDetectorResult() const { return result_dictionary(lastDetection()); }

zev::sdk::DetectionRecord ZEVFaceDetector::lastDetection() const {
    std::lock_guard<std::mutex> guard(lock());
    return last_;
}

Info ZEVFaceDetector::info() const {
    std::lock_guard<std::mutex> guard(lock());
    return info_;
}

Quality ZEVFaceDetector::quality() const {
    std::lock_guard<std::mutex> guard(lock());
    return quality_;
}

std::optional<ZEVData> ZEVFaceDetector::getImageData() {
    std::lock_guard<std::mutex> guard(lock());
    FACE_ENGINE_HANDLE handle = handle_.load();
    if (handle == nullptr) return std::nullopt;
    const zev::sdk::EngineCalls& engine = zev::sdk::engine_calls();
    Image kept{};
    if (engine.silentGetImage(handle, kKeptImageWidth, kKeptImageFlags, &kept) != 0 || kept.data == nullptr) {
        return std::nullopt;
    }
    ZEVData bytes;
    // The bytes are copied before the buffer goes back to the engine, and only the copy is used
    // afterwards.
    if (kept.size > 0) bytes.assign(kept.data, kept.data + kept.size);
    unsigned char* pointer = kept.data;
    // A failed release is only logged; the copied bytes are still returned.
    if (engine.silentReleaseImage(handle, &kept) != 0) {
        ZEV_LOG_DEBUG("sssss error2---%p", static_cast<void*>(pointer));
    }
    if (bytes.empty()) return std::nullopt;
    return bytes;
}
