#include "Platform/constant_accelerometer.h"

namespace zev::platform {

ConstantAccelerometer::~ConstantAccelerometer() { stopUpdates(); }

void ConstantAccelerometer::onStart() {
    // The first reading at once: a stand-in has nothing to wait for, and a host without a sensor
    // must not see the phone tilted for the first interval.
    deliverNow(AccelerometerUpdate{reading_, {}});
    timer_.start(updateInterval(), [this] {
        deliver(AccelerometerUpdate{reading_, {}});
        return true;
    });
}

void ConstantAccelerometer::onStop() { timer_.stop(); }

}  // namespace zev::platform
