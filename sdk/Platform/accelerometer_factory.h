// Which accelerometer source the SDK makes: the default choice, or one a test installed.
#pragma once

#include <functional>
#include <memory>

#include "Platform/accelerometer.h"

namespace zev::platform {

// Makes the source the SDK uses. The default gives a file replay when the setting
// `accelerometer_replay_file` names a file, else the app's source (AppAccelerometer: the readings
// the app hands in, or an upright phone while it hands in none).
using AccelerometerFactory = std::function<std::unique_ptr<AccelerometerSource>()>;
std::unique_ptr<AccelerometerSource> make_accelerometer_source();
// Installs a factory (tests: a scripted source); an empty function restores the default.
void set_accelerometer_factory(AccelerometerFactory factory);

}  // namespace zev::platform
