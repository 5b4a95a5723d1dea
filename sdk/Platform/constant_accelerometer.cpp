#include "Platform/constant_accelerometer.h"

namespace zev::platform {

ConstantAccelerometer::~ConstantAccelerometer() { stopUpdates(); }

void ConstantAccelerometer::onStart() {
    timer_.start(updateInterval(), [this] {
        deliver(AccelerometerUpdate{reading_, {}});
        return true;
    });
}

void ConstantAccelerometer::onStop() { timer_.stop(); }

}  // namespace zev::platform
