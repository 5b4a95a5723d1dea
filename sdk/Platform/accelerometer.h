// Accelerometer readings for the upright check, in place of the phone's motion manager. A source
// delivers one update per interval to a chosen queue; each update carries the acceleration along
// x, y and z in units of gravity, or an error text.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/dispatch_queue.h"

namespace zev::platform {

struct Acceleration {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct AccelerometerUpdate {
    std::optional<Acceleration> acceleration;  // absent when the update carries an error
    std::string error;

    static AccelerometerUpdate reading(double x, double y, double z) { return {Acceleration{x, y, z}, {}}; }
    static AccelerometerUpdate failure(std::string text) { return {std::nullopt, std::move(text)}; }
};

using AccelerometerHandler = std::function<void(const AccelerometerUpdate&)>;

// What every source offers. Deliveries run on the queue given to startUpdates; none starts after
// stopUpdates returns (one already running may still finish).
class AccelerometerSource {
public:
    virtual ~AccelerometerSource();

    void setUpdateInterval(double seconds) { interval_.store(seconds); }
    double updateInterval() const { return interval_.load(); }

    // Starts (or restarts) updates delivered through `handler` on `queue`.
    void startUpdates(DispatchQueue& queue, AccelerometerHandler handler);
    void stopUpdates();
    bool active() const;

protected:
    // Hands one update to the current handler on its queue; dropped when not started.
    void deliver(const AccelerometerUpdate& update);
    // Hands one update to the current handler at once, on the calling thread; dropped when not
    // started.
    void deliverNow(const AccelerometerUpdate& update);
    // Called after a start and before a stop, so a source can run or end its own timer.
    virtual void onStart() {}
    virtual void onStop() {}

private:
    struct Subscription {
        DispatchQueue* queue = nullptr;
        AccelerometerHandler handler;
        std::atomic<bool> live{true};
    };
    mutable std::mutex mutex_;
    std::shared_ptr<Subscription> subscription_;
    std::atomic<double> interval_{0.5};
};

}  // namespace zev::platform
