// The body of every program's main: a failure nobody foresaw (an exception of the image library, no
// memory) ends the program with its message and exit 1 instead of an abort.
#pragma once

#include <functional>

namespace zev::tools {

// Exit code of a run that failed (the engine did not open, no verdict, an unforeseen error).
constexpr int kRunFailedExit = 1;

int run_guarded(const char* program, const std::function<int()>& body);

}  // namespace zev::tools
