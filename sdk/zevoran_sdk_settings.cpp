/*
 * Implements the C settings calls. Each one checks its argument and hands it to the platform
 * settings, the accelerometer, the engine log or the logger, then reports ZEVORAN_SDK_OK or
 * ZEVORAN_SDK_BAD_VALUE. Null text arguments become empty strings before they reach a setter. Only
 * the engine log call takes a lock, because it changes both a sink and an on/off switch that must
 * match.
 */
#include "zevoran_sdk_settings.h"

#include <mutex>

#include "Platform/app_accelerometer.h"
#include "Platform/ca_bundle.h"
#include "Platform/console.h"
#include "Platform/settings.h"
#include "Tools/Log/ZEVLogger.h"
#include "core/engine_log.h"

namespace {

// Turns a setter's accepted/refused result into the C result code.
int result(bool taken) { return taken ? ZEVORAN_SDK_OK : ZEVORAN_SDK_BAD_VALUE; }

}  // namespace

extern "C" {

int ZEVORAN_SDK_SetServerAddress(const char* origin) {
    return result(zev::platform::Settings::setServerBaseAddress(origin != nullptr ? origin : ""));
}

int ZEVORAN_SDK_SetCAFile(const char* pem_path) {
    const std::string path = pem_path != nullptr ? pem_path : "";
    // An empty path skips the check and is stored as is. A non-empty one must hold certificates
    // before it is stored, so a refused file leaves the earlier setting untouched.
    if (!path.empty() && !zev::platform::holds_ca_certificates(path)) return ZEVORAN_SDK_BAD_VALUE;
    zev::platform::Settings::setCaFile(path);
    return ZEVORAN_SDK_OK;
}

int ZEVORAN_SDK_SetDocumentsDirectory(const char* path) {
    return result(zev::platform::Settings::setDocumentsDirectory(path != nullptr ? path : ""));
}

int ZEVORAN_SDK_SetScreenSize(double width_points, double height_points) {
    return result(zev::platform::Settings::setScreenSize(width_points, height_points));
}

int ZEVORAN_SDK_SetAccelerometer(int source) {
    using zev::platform::AppAccelerometer;
    using zev::platform::AppMotion;
    // Any value other than the two constants is refused without changing the current choice.
    switch (source) {
        case ZEVORAN_SDK_ACCELEROMETER_NONE: AppAccelerometer::setAppMotion(AppMotion::NoSensor); break;
        case ZEVORAN_SDK_ACCELEROMETER_APP: AppAccelerometer::setAppMotion(AppMotion::Readings); break;
        default: return ZEVORAN_SDK_BAD_VALUE;
    }
    return ZEVORAN_SDK_OK;
}

int ZEVORAN_SDK_PushAccelerometerReading(double x, double y, double z) {
    // Returns 0 or 1 rather than the OK/BAD_VALUE codes: 1 means handIn did not take the reading.
    return zev::platform::AppAccelerometer::handIn(zev::platform::Acceleration{x, y, z}) ? 0 : 1;
}

int ZEVORAN_SDK_SetEngineLog(int destination, ZEVORAN_SDK_EngineLogHandler handler, void* context) {
    const bool wants_handler = destination == ZEVORAN_SDK_ENGINE_LOG_HANDLER;
    const bool known = wants_handler || destination == ZEVORAN_SDK_ENGINE_LOG_STDERR ||
                       destination == ZEVORAN_SDK_ENGINE_LOG_OFF;
    // Refuses an unknown destination or a mismatched handler; e.g. destination 1 with a null
    // handler, or destination 0 with a handler, returns -1 before any state changes.
    if (!known || wants_handler != (handler != nullptr)) return ZEVORAN_SDK_BAD_VALUE;
    // One change at a time, so that two callers never leave the sink of one and the switch of the
    // other.
    static std::mutex* changing = new std::mutex;
    std::lock_guard<std::mutex> lock(*changing);
    switch (destination) {
        // Logging is disabled before the sink is cleared.
        case ZEVORAN_SDK_ENGINE_LOG_OFF:
            zev::set_log_enabled(false);
            zev::set_log_sink(nullptr);
            break;
        // The handler is installed before logging is enabled, so lines made after enabling reach
        // the new handler.
        case ZEVORAN_SDK_ENGINE_LOG_HANDLER:
            zev::set_log_sink([handler, context](const std::string& line) { handler(line.c_str(), context); });
            zev::set_log_enabled(true);
            break;
        // Only the standard-error destination reaches here: no sink, logging on.
        default:
            zev::set_log_sink(nullptr);
            zev::set_log_enabled(true);
            break;
    }
    return ZEVORAN_SDK_OK;
}

int ZEVORAN_SDK_SetLog(int level, int to_file) {
    const bool known = level == ZEVORAN_SDK_LOG_OFF || level == ZEVORAN_SDK_LOG_RESULTS ||
                       level == ZEVORAN_SDK_LOG_ERRORS || level == ZEVORAN_SDK_LOG_DEBUG;
    if (!known || (to_file != 0 && to_file != 1)) return ZEVORAN_SDK_BAD_VALUE;
    // LOG_OFF (-1) is passed to the logger as level 0, and the console switch below is what
    // silences it. E.g. level -1 sets logger level 0 and disables the console, while level 4 keeps
    // 4 and enables it.
    ZEVLogger::setLogLevel(level == ZEVORAN_SDK_LOG_OFF ? 0 : level);
    ZEVLogger::logToFile(to_file == 1);
    zev::platform::set_console_enabled(level != ZEVORAN_SDK_LOG_OFF);
    return ZEVORAN_SDK_OK;
}

}  // extern "C"
