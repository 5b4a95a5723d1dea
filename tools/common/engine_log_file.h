// The engine writes a diagnostic line for every step to standard error; the tools send those lines
// to a file so that their own output stays readable.
#pragma once

#include <string>

namespace zev::tools {

// Standard error goes to `path` (created or emptied) from here on; left as it is when the file
// cannot be opened.
void send_engine_log_to(const std::string& path);

}  // namespace zev::tools
