// An accelerometer that replays readings from a text file, one per interval, and then falls
// silent (or starts again from the top when looping).
//
// File format, one update per line: "x y z" (numbers in units of gravity, separated by blanks or
// commas), or "error: <text>" for an update that carries an error. Blank lines and lines starting
// with "#" are skipped. A file that cannot be read, or a line that cannot be parsed, gives one
// error update.
#pragma once

#include <string>
#include <vector>

#include "Platform/accelerometer.h"
#include "Platform/periodic_timer.h"

namespace zev::platform {

class ReplayAccelerometer : public AccelerometerSource {
public:
    explicit ReplayAccelerometer(std::string path, bool loop = false);
    ~ReplayAccelerometer() override;

    // Parses a replay text into updates.
    static std::vector<AccelerometerUpdate> parse(const std::string& text);

protected:
    void onStart() override;
    void onStop() override;

private:
    const std::string path_;
    const bool loop_;
    PeriodicTimer timer_;
};

}  // namespace zev::platform
