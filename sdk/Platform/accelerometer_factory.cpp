/*
 * Chooses which accelerometer source the SDK builds: an installed factory when one is set, else a
 * replay of the configured file, else the app's source. The installed factory is shared
 * process-wide and guarded by one mutex.
 */
#include "Platform/accelerometer_factory.h"

#include <mutex>

#include "Platform/app_accelerometer.h"
#include "Platform/replay_accelerometer.h"
#include "Platform/settings.h"

namespace zev::platform {

namespace {
std::mutex& factory_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
AccelerometerFactory& installed_factory() {
    static auto* factory = new AccelerometerFactory;
    return *factory;
}
}  // namespace

std::unique_ptr<AccelerometerSource> make_accelerometer_source() {
    AccelerometerFactory factory;
    {
        std::lock_guard<std::mutex> lock(factory_mutex());
        // Copied under the lock and called after it is released, so a factory may itself call
        // set_accelerometer_factory without deadlock.
        factory = installed_factory();
    }
    if (factory) return factory();
    const std::string replay = Settings::accelerometerReplayFile();
    if (!replay.empty()) return std::make_unique<ReplayAccelerometer>(replay);
    return std::make_unique<AppAccelerometer>();
}

void set_accelerometer_factory(AccelerometerFactory factory) {
    std::lock_guard<std::mutex> lock(factory_mutex());
    installed_factory() = std::move(factory);
}

}  // namespace zev::platform
