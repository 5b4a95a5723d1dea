// An accelerometer that reports the same reading at start (at once, on the starting thread) and
// then at every interval; by default a phone held upright, top up (y = -1 g), which stands in for a
// device without a sensor.
#pragma once

#include "Platform/accelerometer.h"
#include "Platform/periodic_timer.h"

namespace zev::platform {

class ConstantAccelerometer : public AccelerometerSource {
public:
    explicit ConstantAccelerometer(Acceleration reading = Acceleration{0.0, -1.0, 0.0}) : reading_(reading) {}
    ~ConstantAccelerometer() override;

protected:
    void onStart() override;
    void onStop() override;

private:
    const Acceleration reading_;
    PeriodicTimer timer_;
};

}  // namespace zev::platform
