// An accelerometer that tests drive by hand: each push() is one delivery on the started queue.
#pragma once

#include "Platform/accelerometer.h"

namespace zev::platform {

class ScriptedAccelerometer : public AccelerometerSource {
public:
    // Delivers one update now (dropped unless started).
    void push(const AccelerometerUpdate& update) { deliver(update); }
    void pushReading(double x, double y, double z) { push(AccelerometerUpdate::reading(x, y, z)); }
    void pushError(const std::string& text) { push(AccelerometerUpdate::failure(text)); }
};

}  // namespace zev::platform
