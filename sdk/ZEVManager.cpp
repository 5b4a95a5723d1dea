#include "ZEVManager.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "Platform/accelerometer_factory.h"
#include "Platform/console.h"
#include "Platform/dispatch.h"
#include "Platform/media_clock.h"
#include "SilentAuth/frame_buffer_pool.h"
#include "SilentAuth/server_verification.h"
#include "Tools/Log/ZEVLogger.h"
#include "Tools/json_text.h"
#include "event_delivery.h"
#include "event_table.h"

namespace {

constexpr const char* kPropertyKey = "set_property";

// A frame the engine can read: positive sides, pixels, and at least width * height * 4 bytes.
bool frame_acceptable(int32_t width, int32_t height, int32_t size, const unsigned char* data) {
    if (data == nullptr || width <= 0 || height <= 0 || size <= 0) return false;
    const int64_t pixels = static_cast<int64_t>(width) * height;  // below 2^62: no overflow
    return pixels <= size / 4;
}

// "retry" counts as true when it is JSON true or a number other than 0; other kinds count as false.
bool counts_as_true(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<int64_t>() != 0;
    if (value.is_number_unsigned()) return value.get<uint64_t>() != 0;
    if (value.is_number_float()) return value.get<double>() != 0.0;
    return false;
}

// The manager as its workers see it: the queue to drain and the events to raise.
class ManagerWorkerListener : public zev::sdk::WorkerListener {
public:
    std::unique_ptr<ZEVImage> waitForImage(const std::atomic<bool>& busy) override {
        return ZEVManager::waitForImage(busy);
    }
    void wakeWaitingWorkers() override { ZEVManager::wakeWaitingWorkers(); }
    void report(int64_t code) override { ZEVManager::fireEventWithErrorCode(code, std::nullopt); }
};

}  // namespace

ZEVManager::ZEVManager() : worker_listener_(std::make_shared<ManagerWorkerListener>()) {
    ZEVSilentAuthTool::offerDefaultVerificationSender(serverVerificationSender());
}

ZEVManager& ZEVManager::manager() {
    // Never destroyed: the worker and the host's threads may still call in while the process exits.
    static ZEVManager* instance = new ZEVManager();
    return *instance;
}

// ---- class-level entry points ----

void ZEVManager::start() {
    if (!manager().startRun()) fireEventWithErrorCode(zev::sdk::kEventEngineNotOpen, std::nullopt);
}

void ZEVManager::destroy() { manager().destroyRun(); }

void ZEVManager::setPropertyWithKey(ZEVTextArg key, ZEVTextArg value) { manager().applyProperty(key, value); }

void ZEVManager::setImageWidth(int32_t width, int32_t height, int32_t size, const unsigned char* data) {
    manager().gateFrame(width, height, size, data);
}

std::unique_ptr<ZEVImage> ZEVManager::getImage() {
    ZEVManager& self = manager();
    std::lock_guard<std::mutex> lock(self.queue_mutex_);
    if (self.image_array_.empty()) return nullptr;
    std::unique_ptr<ZEVImage> image = std::move(self.image_array_.front());
    self.image_array_.pop_front();
    return image;
}

std::unique_ptr<ZEVImage> ZEVManager::waitForImage(const std::atomic<bool>& busy) {
    // A bound on the wait, for a loop ended without a wake-up (the worker's plain busy setter).
    constexpr auto kLongestWait = std::chrono::milliseconds(100);
    ZEVManager& self = manager();
    std::unique_lock<std::mutex> lock(self.queue_mutex_);
    self.image_queued_.wait_for(lock, kLongestWait, [&] { return !self.image_array_.empty() || !busy.load(); });
    if (self.image_array_.empty() || !busy.load()) return nullptr;
    std::unique_ptr<ZEVImage> image = std::move(self.image_array_.front());
    self.image_array_.pop_front();
    return image;
}

void ZEVManager::wakeWaitingWorkers() {
    ZEVManager& self = manager();
    {
        // Taken and left, so that a worker that has just found itself busy is waiting by now.
        std::lock_guard<std::mutex> lock(self.queue_mutex_);
    }
    self.image_queued_.notify_all();
}

void ZEVManager::fireEventWithErrorCode(int64_t code, ZEVTextArg message) { zev::sdk::deliver_event(code, message); }

std::shared_ptr<ZEVVerificationSender> ZEVManager::serverVerificationSender() {
    return std::make_shared<zev::sdk::ServerVerificationSender>([] {
        ZEVManager& self = manager();
        return zev::sdk::VerificationCredentials{self.appKey(), self.appSecret(), self.requestId()};
    });
}

// ---- run lifecycle ----

void ZEVManager::clearQueue() {
    std::deque<std::unique_ptr<ZEVImage>> dropped;
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        dropped.swap(image_array_);
        ++attempt_;
    }
    // The records are freed with `dropped`, outside the lock.
}

bool ZEVManager::startRun() {
    std::lock_guard<std::mutex> run(run_mutex_);
    // Clock and count first: a frame gated while the worker starts must not find the last run's
    // clock and time the new loop out.
    setStartDetectTime(zev::platform::media_time());
    setUselessCount(0);
    clearQueue();
    // The watch before the engine opens (which takes a while): a frame gated meanwhile finds a
    // phone without a sensor upright already.
    startMontionDetect();
    return authTool()->start();
}

void ZEVManager::retryRun() {
    std::lock_guard<std::mutex> run(run_mutex_);
    setStartDetectTime(zev::platform::media_time());
    setUselessCount(0);
    clearQueue();  // a frame of the last attempt does not reach the new one
    if (auto worker = currentAuthTool()) worker->retry();
}

void ZEVManager::destroyRun() {
    std::lock_guard<std::mutex> run(run_mutex_);
    stopMotionDetect();
    if (auto worker = currentAuthTool()) worker->destroy();
    setAuthTool(nullptr);
    clearQueue();
    zev::sdk::FrameBufferPool::shared().trim();  // a stopped run keeps no frame-sized buffers
}

// ---- accelerometer ----

void ZEVManager::startMontionDetect() {
    std::lock_guard<std::mutex> lock(motion_mutex_);
    if (!motion_manager_) {
        motion_manager_ = zev::platform::make_accelerometer_source();
        if (!motion_manager_) return;
        motion_manager_->setUpdateInterval(kMotionInterval);
    }
    motion_manager_->startUpdates(zev::platform::Dispatch::main(),
                                  [this](const zev::platform::AccelerometerUpdate& update) {
                                      if (!update.acceleration) {
                                          zev::platform::console_write("motion manger error :" + update.error);
                                          return;
                                      }
                                      // A y that is not a number compares false: not upright.
                                      setIsPortrait(update.acceleration->y <= kUprightY);
                                  });
}

void ZEVManager::stopMotionDetect() {
    std::unique_ptr<zev::platform::AccelerometerSource> source;
    {
        std::lock_guard<std::mutex> lock(motion_mutex_);
        source = std::move(motion_manager_);
    }
    if (source) source->stopUpdates();
}

// ---- properties ----

void ZEVManager::applyProperty(ZEVTextArg key, ZEVTextArg value) {
    nlohmann::json parsed;
    const zev::JsonLimits limits{kMaxPropertyBytes, kMaxPropertyDepth, false};
    const bool parsed_ok = value && zev::read_json(*value, limits, parsed) == zev::JsonRead::Ok;
    if (!parsed_ok) {
        fireEventWithErrorCode(zev::sdk::kEventBadProperty, std::nullopt);
        return;
    }
    if (!key || *key != kPropertyKey) return;
    if (!parsed.is_object()) {
        fireEventWithErrorCode(zev::sdk::kEventBadProperty, std::nullopt);
        return;
    }
    auto retry = parsed.find("retry");
    if (retry != parsed.end() && counts_as_true(*retry)) retryRun();

    using Setter = void (ZEVManager::*)(ZEVTextArg);
    const std::pair<const char*, Setter> members[] = {
        {"appKey", &ZEVManager::setAppKey},
        {"appSecret", &ZEVManager::setAppSecret},
        {"requestId", &ZEVManager::setRequestId},
    };
    for (const auto& [name, setter] : members) {
        auto member = parsed.find(name);
        if (member == parsed.end()) continue;
        if (!member->is_string()) {
            // The server check needs texts: a member of another kind leaves the stored value as it is.
            ZEV_LOG_ERROR("%s is not a text; ignored", name);
            continue;
        }
        (this->*setter)(member->get_ref<const std::string&>());
    }
}

std::optional<std::string> ZEVManager::appKey() const {
    std::lock_guard<std::mutex> lock(credentials_mutex_);
    return app_key_;
}

void ZEVManager::setAppKey(ZEVTextArg key) {
    std::lock_guard<std::mutex> lock(credentials_mutex_);
    app_key_ = key ? std::optional<std::string>(std::string(*key)) : std::nullopt;
}

std::optional<std::string> ZEVManager::appSecret() const {
    std::lock_guard<std::mutex> lock(credentials_mutex_);
    return app_secret_;
}

void ZEVManager::setAppSecret(ZEVTextArg secret) {
    std::lock_guard<std::mutex> lock(credentials_mutex_);
    app_secret_ = secret ? std::optional<std::string>(std::string(*secret)) : std::nullopt;
}

std::optional<std::string> ZEVManager::requestId() const {
    std::lock_guard<std::mutex> lock(credentials_mutex_);
    return request_id_;
}

void ZEVManager::setRequestId(ZEVTextArg id) {
    std::lock_guard<std::mutex> lock(credentials_mutex_);
    request_id_ = id ? std::optional<std::string>(std::string(*id)) : std::nullopt;
}

// ---- frame gate ----

void ZEVManager::gateFrame(int32_t width, int32_t height, int32_t size, const unsigned char* data) {
    if (zev::platform::media_time() - startDetectTime() > kTimeoutSeconds) {
        // The loop stops before the app hears of the time-out. Only a worker that exists is
        // paused: a time-out before start or after stop has none.
        if (auto worker = currentAuthTool()) worker->pause();
        fireEventWithErrorCode(zev::sdk::kEventTimeout, std::nullopt);
        return;
    }
    if (!isPortrait()) {
        fireEventWithErrorCode(zev::sdk::kEventNotUpright, std::nullopt);
        return;
    }
    uint64_t attempt = 0;
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        if (!image_array_.empty()) return;  // one frame waits already: dropped, not counted
        attempt = attempt_;
    }
    int64_t count = useless_count_.load();
    while (count < kSkippedFrames) {
        if (useless_count_.compare_exchange_weak(count, count + 1)) return;  // skipped
    }
    {
        // No loop would take the frame (it ended with a verdict or a time-out, or the engine did not
        // open): it is not copied. A retry or start empties the queue anyway.
        std::shared_ptr<ZEVSilentAuthTool> worker = currentAuthTool();
        if (!worker || !worker->isBusy()) return;
    }
    if (!frame_acceptable(width, height, size, data)) {
        // Dropped before any copy: the engine could not read it anyway.
        ZEV_LOG_DEBUG("frame dropped: %d x %d, %d bytes", width, height, size);
        return;
    }
    // The copy is made outside the lock, so the worker never waits for it.
    std::unique_ptr<ZEVImage> image = ZEVImage::initWithData(ZEVImage::makeRecord(width, height, size, data));
    std::size_t count_now = 0;
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        // A retry, start or stop meanwhile began another attempt; a frame may also have been
        // queued since the test above.
        if (attempt_ != attempt || !image_array_.empty()) return;
        image_array_.push_back(std::move(image));
        count_now = image_array_.size();
    }
    image_queued_.notify_all();
    ZEV_LOG_DEBUG("current frames count: %ld", static_cast<long>(count_now));
}

// ---- worker and queue ----

std::shared_ptr<ZEVSilentAuthTool> ZEVManager::authTool() {
    std::lock_guard<std::mutex> lock(worker_mutex_);
    if (!auth_tool_) auth_tool_ = ZEVSilentAuthTool::create(worker_listener_);
    return auth_tool_;
}

std::shared_ptr<ZEVSilentAuthTool> ZEVManager::currentAuthTool() const {
    std::lock_guard<std::mutex> lock(worker_mutex_);
    return auth_tool_;
}

void ZEVManager::setAuthTool(std::shared_ptr<ZEVSilentAuthTool> tool) {
    std::shared_ptr<ZEVSilentAuthTool> old;
    {
        std::lock_guard<std::mutex> lock(worker_mutex_);
        old = std::move(auth_tool_);
        auth_tool_ = std::move(tool);
    }
    // `old` goes here, outside the lock (its loop may still hold it).
}

std::size_t ZEVManager::imageCount() const {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    return image_array_.size();
}

