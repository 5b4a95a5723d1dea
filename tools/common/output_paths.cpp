/*
 * Checks output locations before work begins: prepare_output_folder makes a folder and proves it
 * writable by creating and removing a probe file, and open_output_file opens a single file for
 * writing. Both put the option name and the path at the front of any error message.
 */
#include "output_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zev::tools {

namespace fs = std::filesystem;

bool prepare_output_folder(const std::string& option, const std::string& dir, std::string& error) {
    const std::string named = option + " " + dir + ": ";
    std::error_code ec;
    // An existing file at that path is named as such rather than left to folder creation to fail
    // on.
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
        error = named + "is a file, not a folder";
        return false;
    }
    fs::create_directories(dir, ec);
    if (ec) {
        error = named + "cannot make the folder (" + ec.message() + ")";
        return false;
    }
    // Permission bits do not tell (root ignores them, a read-only mount does not): make a file.
    std::string probe = (fs::path(dir) / ".zevoran-write-test-XXXXXX").string();
    // mkstemp fills in the XXXXXX in place and creates the file exclusively, so the probe never
    // overwrites an existing file; it is removed right after.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        error = named + "cannot write there (" + std::strerror(errno) + ")";
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::FILE* open_output_file(const std::string& option, const std::string& path, std::string& error) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        error = option + " " + path + ": is a folder, not a file";
        return nullptr;
    }
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) error = option + " " + path + ": cannot be written (" + std::strerror(errno) + ")";
    return file;
}

}  // namespace zev::tools
