// The engine wrapper: owns the single engine handle and serialises every engine call (open, close,
// per-frame detection, kept-frame fetch) behind one lock. The engine's run state is process-wide,
// so the lock is too: a wrapper that is ending (its worker was dropped) never overlaps the next
// run's wrapper.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "SilentAuth/ZEVImage.h"
#include "SilentAuth/detection_record.h"
#include "Tools/ZEVTypes.h"
#include "zev_export.h"
#include "zevoran_facedet_interface.h"

class ZEV_EXPORT ZEVFaceDetector {
public:
    ZEVFaceDetector() = default;  // init: no handle
    ~ZEVFaceDetector();           // closes the engine when it is still open
    ZEVFaceDetector(const ZEVFaceDetector&) = delete;
    ZEVFaceDetector& operator=(const ZEVFaceDetector&) = delete;

    // True when the engine is open (a second call opens nothing).
    bool openEngine();
    // True when the engine is closed by this call or was not open; false when another thread
    // closed it meanwhile or the release failed.
    bool closeEngine();
    // One silent-road step on the holder's record: the engine's result, or -10 without a handle.
    int32_t detectorWithImage(ZEVImage& image);
    // True exactly when `value` is below 1 (`standard` is not used).
    static bool isLegal(int32_t value, int32_t standard);
    // The result dictionary of the last detection (empty without a handle), for apps.
    nlohmann::json getDetectorResult() const;
    // The last detection as typed values, for the SDK's own verdict.
    ZEV_HIDDEN zev::sdk::DetectionRecord lastDetection() const;
    // A copy of the kept frame's JPEG bytes, or none.
    std::optional<ZEVData> getImageData();

    // The process-wide engine lock.
    static std::mutex& lock();
    FACE_ENGINE_HANDLE pHandle() const { return handle_.load(); }
    bool isOpen() const { return handle_.load() != nullptr; }
    Info info() const;
    Quality quality() const;
    nlohmann::json faceIndoDic() const { return getDetectorResult(); }

    static constexpr int32_t kNoHandle = -10;

private:
    std::atomic<FACE_ENGINE_HANDLE> handle_{nullptr};
    // Written under the lock by the worker's detections.
    zev::sdk::DetectionRecord last_{};
    Quality quality_{};
    Info info_{};
};
