// Engine diagnostics: one line per step on standard error, "[signature] [file:line] message".
#pragma once

#include <functional>
#include <string>

#include "core/log_source.h"

// Writes one diagnostic line. A line feed is appended to `format` when it lacks one.
void ExtendNSLog(const char* source_path, int line, const char* signature, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Each line carries the source name of the engine module its file belongs to (log_source.h).
#define ZLOG(...) ExtendNSLog(zev::log_source(__FILE__), __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
// A line written on behalf of another operation: steps shared between classes carry the signature of
// the operation they serve, as if it had written the line itself.
#define ZLOG_AS(signature, ...) ExtendNSLog(zev::log_source(__FILE__), __LINE__, signature, __VA_ARGS__)

namespace zev {

// Receives each finished diagnostic line (with its line feed). Tests install one to read the lines;
// without a sink the lines go to standard error.
using LogSink = std::function<void(const std::string& line)>;
void set_log_sink(LogSink sink);

// Turns the diagnostic lines off (none is formatted or written, whatever the sink) or on again.
// On by default.
void set_log_enabled(bool enabled);

}  // namespace zev
