#include "engine_log_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace zev::tools {

void send_engine_log_to(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

}  // namespace zev::tools
