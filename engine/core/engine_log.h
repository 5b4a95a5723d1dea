// Engine diagnostics: one line per step on standard error, "[signature] [file:line] message".
#pragma once

#include <functional>
#include <string>

#include "core/log_identity.h"

// Writes one diagnostic line. A line feed is appended to `format` when it lacks one.
void ExtendNSLog(const char* source_path, int line, const char* signature, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// A line written by the function it sits in, for the engine module `module` (log_module).
#define ZLOG(module, ...) ExtendNSLog(module, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
// A line written on behalf of another operation, `who` (a LogIdentity): steps shared between classes
// carry the module and signature of the operation they serve, as if it had written the line itself.
#define ZLOG_AS(who, ...) ExtendNSLog((who).module, __LINE__, (who).signature, __VA_ARGS__)

namespace zev {

// Receives each finished diagnostic line (with its line feed). Tests install one to read the lines;
// without a sink the lines go to standard error.
using LogSink = std::function<void(const std::string& line)>;
void set_log_sink(LogSink sink);

// Turns the diagnostic lines off (none is formatted or written, whatever the sink) or on again.
// On by default.
void set_log_enabled(bool enabled);

}  // namespace zev
