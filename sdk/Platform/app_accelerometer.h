// The accelerometer the kit watches by default: the readings the app hands in through the settings
// header, or, while the app has none (no sensor, the default), a phone held upright. The app may say
// which at any time; a watched source follows at once.
#pragma once

#include "Platform/constant_accelerometer.h"

namespace zev::platform {

// What the app gives: no sensor (an upright phone stands in), or readings of its own sensor.
enum class AppMotion { NoSensor, Readings };

class AppAccelerometer : public ConstantAccelerometer {
public:
    AppAccelerometer() = default;
    ~AppAccelerometer() override;

    // Process-wide: which motion the app gives. While a source is watched it switches at once (to
    // the upright stand-in with its first reading delivered, or back to the app's last reading).
    static void setAppMotion(AppMotion motion);
    static AppMotion appMotion();

    // One reading of the app's sensor (units of gravity); switches to AppMotion::Readings. Delivered
    // to the watched source's queue; false when no source is watched (the reading is dropped).
    static bool handIn(const Acceleration& reading);

    // As in a new process: no reading taken yet (tests).
    static void forgetReadings();
    // Back to no sensor, no reading taken (tests).
    static void reset();

protected:
    void onStart() override;
    void onStop() override;

private:
    // Starts or stops the upright stand-in for `motion`; under the registry lock.
    void follow(AppMotion motion);
    bool standing_in_ = false;  // under the registry lock
};

}  // namespace zev::platform
