// The SDK's levelled log: "ERROR|" lines at level 1 and above, "DEBUG|" lines at level 4 and
// above, printed to the system console and, when file logging is on, appended with a time stamp
// to "zevoran_log.txt" in the documents folder. Also writes files of the "aliveLog" folder there.
// Class-level operations only; any thread may call them.
#pragma once

#include <cstdint>
#include <string>

#include "Tools/ZEVTypes.h"
#include "zev_export.h"

class ZEV_EXPORT ZEVLogger {
public:
    ZEVLogger() = delete;

    static void setLogLevel(int64_t level);
    static int64_t logLevel();
    static void logToFile(bool enabled);
    static void setWriteDataToFile(bool enabled);
    static bool shouldWriteDataToFile();

    // "DEBUG|" + text when the level is 4 or more.
    static void logDebug(const std::string& text);
    // "ERROR|" + text when the level is 1 or more.
    static void logError(const std::string& text);

    // Print a finished line whatever the level (and append it to the log file when file logging
    // is on); error lines are coloured on the console only.
    static void printLogDebug(const std::string& line);
    static void printLogError(const std::string& line);

    // Appends "<yyyy-MM-dd HH:mm:ss.SSS> <line>\n" to "zevoran_log.txt" (mode 0600, never through
    // a link). Failures are silent.
    static void writeLogToFileInDocuments(const std::string& line);

    // Replaces the file `fileName` of the "aliveLog" folder with `logData`. The name must be a
    // plain file name (no "/", no NUL, not "." or ".."); the file is opened without following a
    // link, with mode 0600, and truncated first. Anything else writes nothing.
    static void writeAliveLog(const std::string& fileName, ZEVByteView logData);

    // Removes the "aliveLog" folder and the file "aliveLog.zip" from the documents folder.
    static void clearAliveDirectory();

    // Formats like printf (the SDK's log lines are built with "%s:%d " prefixes).
    static std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

    static constexpr int64_t kErrorLevel = 1;
    static constexpr int64_t kDebugLevel = 4;
};

// Log lines of SDK code, prefixed with the writing function's full name and line number.
// The text is only built when the level lets the line through.
#define ZEV_LOG_DEBUG(fmt, ...)                                                                       \
    do {                                                                                               \
        if (ZEVLogger::logLevel() >= ZEVLogger::kDebugLevel)                                           \
            ZEVLogger::logDebug(ZEVLogger::format("%s:%d " fmt, __PRETTY_FUNCTION__, __LINE__, ##__VA_ARGS__)); \
    } while (0)
#define ZEV_LOG_ERROR(fmt, ...)                                                                       \
    do {                                                                                               \
        if (ZEVLogger::logLevel() >= ZEVLogger::kErrorLevel)                                           \
            ZEVLogger::logError(ZEVLogger::format("%s:%d " fmt, __PRETTY_FUNCTION__, __LINE__, ##__VA_ARGS__)); \
    } while (0)
