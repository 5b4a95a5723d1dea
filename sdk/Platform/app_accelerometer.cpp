#include "Platform/app_accelerometer.h"

#include <limits>
#include <mutex>
#include <optional>

namespace zev::platform {

namespace {

struct Registry {
    std::mutex mutex;
    AppMotion motion = AppMotion::NoSensor;
    AppAccelerometer* watched = nullptr;  // the started source, if any
    std::optional<Acceleration> last;      // the last reading a run took
};

// What the app's sensor says while it has said nothing yet: a reading that is not a number, which
// the upright check counts as not upright.
const Acceleration kNotReadYet{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::quiet_NaN()};

Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

}  // namespace

AppAccelerometer::~AppAccelerometer() { stopUpdates(); }

void AppAccelerometer::setAppMotion(AppMotion motion) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.motion = motion;
    if (r.watched != nullptr) r.watched->follow(motion);
}

AppMotion AppAccelerometer::appMotion() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.motion;
}

bool AppAccelerometer::handIn(const Acceleration& reading) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.motion = AppMotion::Readings;
    if (r.watched == nullptr) return false;
    r.watched->follow(AppMotion::Readings);
    r.last = reading;
    r.watched->deliver(AccelerometerUpdate{reading, {}});
    return true;
}

void AppAccelerometer::forgetReadings() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.last.reset();
}

void AppAccelerometer::reset() {
    setAppMotion(AppMotion::NoSensor);
    forgetReadings();
}

void AppAccelerometer::onStart() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.watched = this;
    standing_in_ = false;
    if (r.motion == AppMotion::NoSensor) {
        follow(r.motion);
    } else {
        // The app's last reading holds across runs, whatever stood in between; at once, so that the
        // run's first frames are judged by it.
        deliverNow(AccelerometerUpdate{r.last.value_or(kNotReadYet), {}});
    }
}

void AppAccelerometer::onStop() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.watched == this) r.watched = nullptr;
    if (standing_in_) ConstantAccelerometer::onStop();
    standing_in_ = false;
}

void AppAccelerometer::follow(AppMotion motion) {
    const bool stand_in = motion == AppMotion::NoSensor;
    if (stand_in == standing_in_) return;
    standing_in_ = stand_in;
    // The stand-in's first reading comes at once. Back from it, the app's last reading holds again
    // (a phone whose sensor has said nothing yet is not upright); queued like the app's readings, so
    // that one handed in meanwhile is not overtaken.
    if (stand_in) {
        ConstantAccelerometer::onStart();
    } else {
        ConstantAccelerometer::onStop();
        deliver(AccelerometerUpdate{registry().last.value_or(kNotReadYet), {}});
    }
}

}  // namespace zev::platform
