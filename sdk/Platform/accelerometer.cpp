#include "Platform/accelerometer.h"

#include "Platform/app_accelerometer.h"
#include "Platform/replay_accelerometer.h"
#include "Platform/settings.h"

namespace zev::platform {

AccelerometerSource::~AccelerometerSource() {
    // Derived sources stop their timers in their own destructors; this only cuts the handler off.
    std::lock_guard<std::mutex> lock(mutex_);
    if (subscription_) subscription_->live.store(false);
}

void AccelerometerSource::startUpdates(DispatchQueue& queue, AccelerometerHandler handler) {
    stopUpdates();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto subscription = std::make_shared<Subscription>();
        subscription->queue = &queue;
        subscription->handler = std::move(handler);
        subscription_ = std::move(subscription);
    }
    onStart();
}

void AccelerometerSource::stopUpdates() {
    onStop();
    std::lock_guard<std::mutex> lock(mutex_);
    if (subscription_) subscription_->live.store(false);
    subscription_.reset();
}

bool AccelerometerSource::active() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return subscription_ != nullptr;
}

void AccelerometerSource::deliver(const AccelerometerUpdate& update) {
    std::shared_ptr<Subscription> subscription;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        subscription = subscription_;
    }
    if (!subscription || !subscription->handler) return;
    subscription->queue->async([subscription, update] {
        if (subscription->live.load()) subscription->handler(update);
    });
}

void AccelerometerSource::deliverNow(const AccelerometerUpdate& update) {
    std::shared_ptr<Subscription> subscription;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        subscription = subscription_;
    }
    if (subscription && subscription->handler && subscription->live.load()) subscription->handler(update);
}

namespace {
std::mutex& factory_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
AccelerometerFactory& installed_factory() {
    static auto* factory = new AccelerometerFactory;
    return *factory;
}
}  // namespace

std::unique_ptr<AccelerometerSource> make_accelerometer_source() {
    AccelerometerFactory factory;
    {
        std::lock_guard<std::mutex> lock(factory_mutex());
        factory = installed_factory();
    }
    if (factory) return factory();
    const std::string replay = Settings::accelerometerReplayFile();
    if (!replay.empty()) return std::make_unique<ReplayAccelerometer>(replay);
    return std::make_unique<AppAccelerometer>();
}

void set_accelerometer_factory(AccelerometerFactory factory) {
    std::lock_guard<std::mutex> lock(factory_mutex());
    installed_factory() = std::move(factory);
}

}  // namespace zev::platform
