// The system console of the SDK: one line per call on standard error, whole lines only.
#pragma once

#include <functional>
#include <string>

namespace zev::platform {

// Writes `line` and a line feed as one unit, so lines of different threads never mix.
void console_write(const std::string& line);

// Receives each console line (without the line feed) instead of standard error; an empty
// function restores standard error. Tests read the console through this.
using ConsoleSink = std::function<void(const std::string& line)>;
void set_console_sink(ConsoleSink sink);

// Whether console lines are written at all (on by default); off, every line is dropped, also
// before a sink. The app's log setting switches it.
void set_console_enabled(bool enabled);
bool console_enabled();

}  // namespace zev::platform
