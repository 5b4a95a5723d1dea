// The engine writes a diagnostic line for every step; the tools keep those lines out of their own
// output, in a file or nowhere.
#pragma once

#include <string>

namespace zev::tools {

// Through the kit's public log setting: the engine's lines go to `path` (created or emptied), or
// are not made at all when `path` is empty. False, with "OPTION PATH: reason" in `error`, when the
// file cannot be written.
bool engine_log_to_file(const std::string& option, const std::string& path, std::string& error);

}  // namespace zev::tools
