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

}  // namespace

ZEVFaceDetector::~ZEVFaceDetector() { closeEngine(); }

std::mutex& ZEVFaceDetector::lock() {
    static auto* engine_lock = new std::mutex;
    return *engine_lock;
}

bool ZEVFaceDetector::isLegal(int32_t value, int32_t /*standard*/) { return value < 1; }

bool ZEVFaceDetector::openEngine() {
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
    ZEVImageData* record = image.data();
    double sx = 0.0;
    double sy = 0.0;
    if (record != nullptr && record->width > 0 && record->height > 0) {
        const zev::platform::ScreenSize screen = zev::platform::Settings::screenSize();
        sx = screen.width / record->width;
        sy = screen.height / record->height;
    }
    std::lock_guard<std::mutex> guard(lock());
    nlohmann::json result = nlohmann::json::object();
    FACE_ENGINE_HANDLE handle = handle_.load();
    if (handle == nullptr) {
        ZEV_LOG_ERROR("_pHandle is NULL");
        faceIndoDic_ = result;
        return kNoHandle;
    }
    const int32_t code = zev::sdk::engine_calls().silentDetect(handle, record, 0, &info_, &quality_, 0);

    // The face box in screen points; the 50 points are added to y only.
    const float x = static_cast<float>(sx * info_.face_rect[0]);
    const float y = static_cast<float>(sy * info_.face_rect[1] + 50.0);
    const float w = static_cast<float>(sx * info_.face_rect[2]);
    const float h = static_cast<float>(sy * info_.face_rect[3]);
    const bool has_face = w > 0.0f;
    result["hasFace"] = has_face;
    if (has_face) result["faceRect"] = {x, y, w, h};
    result["zev_large"] = isLegal(info_.face_status & FACE_STATUS_TOO_LARGE, 1);
    result["zev_small"] = isLegal(info_.face_status & FACE_STATUS_TOO_SMALL, 1);
    result["zev_dark"] = isLegal(info_.face_status & FACE_STATUS_TOO_DARK, 1);
    result["zev_bright"] = isLegal(info_.face_status & FACE_STATUS_TOO_BRIGHT, 1);
    result["zev_multiFace"] = isLegal(info_.multi_face, 1);
    result["alive_action"] = info_.alive_action;
    result["detect_result"] = code;
    result["face_quality"] = quality_dictionary(quality_);
    faceIndoDic_ = std::move(result);
    return code;
}

nlohmann::json ZEVFaceDetector::getDetectorResult() const {
    std::lock_guard<std::mutex> guard(lock());
    return faceIndoDic_;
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
    if (kept.size > 0) bytes.assign(kept.data, kept.data + kept.size);
    unsigned char* pointer = kept.data;
    if (engine.silentReleaseImage(handle, &kept) != 0) {
        ZEV_LOG_DEBUG("sssss error2---%p", static_cast<void*>(pointer));
    }
    if (bytes.empty()) return std::nullopt;
    return bytes;
}
