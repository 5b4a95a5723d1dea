/*
 * Keeps at most one subscription, made of a queue, a handler and a live flag, shared by the source
 * and every delivery in flight. startUpdates replaces any earlier subscription and then calls
 * onStart. stopUpdates calls onStop, clears the flag and drops the subscription.
 */
#include "Platform/accelerometer.h"

namespace zev::platform {

AccelerometerSource::~AccelerometerSource() {
    // Derived sources stop their timers in their own destructors; this only cuts the handler off.
    std::lock_guard<std::mutex> lock(mutex_);
    if (subscription_) subscription_->live.store(false);
}

void AccelerometerSource::startUpdates(DispatchQueue& queue, AccelerometerHandler handler) {
    // Stopping first clears the old flag, so updates already queued for the previous handler are
    // dropped.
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
        // The flag is read when the block runs, not when it is posted, so a stop in between keeps
        // the handler from being called.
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

}  // namespace zev::platform
