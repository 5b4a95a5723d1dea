#include "Platform/app_accelerometer.h"

#include <mutex>

namespace zev::platform {

namespace {

struct Registry {
    std::mutex mutex;
    AppMotion motion = AppMotion::NoSensor;
    AppAccelerometer* watched = nullptr;  // the started source, if any
};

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
    r.watched->deliver(AccelerometerUpdate{reading, {}});
    return true;
}

void AppAccelerometer::reset() { setAppMotion(AppMotion::NoSensor); }

void AppAccelerometer::onStart() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.watched = this;
    standing_in_ = false;
    follow(r.motion);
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
    // A real sensor's phone is not upright until its first reading; the stand-in's first reading
    // comes at once.
    if (stand_in) {
        ConstantAccelerometer::onStart();
    } else {
        ConstantAccelerometer::onStop();
    }
}

}  // namespace zev::platform
