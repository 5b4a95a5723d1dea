// What the programs write to: the folder of --out and single files. A path that cannot be used is
// named with its option and the reason, before any work starts.
#pragma once

#include <cstdio>
#include <string>

namespace zev::tools {

// Makes the folder `dir` (with its parents) and checks that a file can be made in it. False, with
// "OPTION DIR: reason" in `error`, when it names a file, cannot be made or cannot be written.
bool prepare_output_folder(const std::string& option, const std::string& dir, std::string& error);

// Opens `path` for writing (created or emptied); nullptr with "OPTION PATH: reason" in `error`.
std::FILE* open_output_file(const std::string& option, const std::string& path, std::string& error);

}  // namespace zev::tools
