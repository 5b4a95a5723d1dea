// Small file helpers for the SDK's private files: folders only the user can enter, files opened
// without following links, writes that finish or fail whole.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace zev::platform {

// Writes every byte, retrying short and interrupted writes. False on failure.
bool write_all(int fd, const void* data, std::size_t size);

// Creates `path` and its missing parents with mode 0700. True when `path` is then a directory
// (a link to one does not count).
bool make_private_directories(const std::string& path);

// True when `path` is a directory itself, not a link.
bool is_real_directory(const std::string& path);

// True when `path` names anything (a link counts, even a dangling one).
bool path_exists(const std::string& path);

// `folder` + "/" + `name`.
std::string join_path(const std::string& folder, const std::string& name);

// Reads a whole regular file without following a final link; nothing when it cannot.
std::optional<std::string> read_private_file(int dir_fd, const std::string& name);

}  // namespace zev::platform
