/*
 * Points file descriptor 1 at an unlinked temporary file from construction until finish, then puts
 * the saved descriptor back and reads the file. The destructor calls finish, so output is restored
 * even when finish was never called. A second call returns empty.
 */
#include "stdout_capture.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace zev::testhost {

StdoutCapture::StdoutCapture() {
    // Flushes stdio's buffer so text written earlier reaches the real output, not the capture.
    std::fflush(stdout);
    char path[] = "/tmp/zev-stdout-XXXXXX";
    file_fd_ = mkstemp(path);
    // If mkstemp fails, saved_fd_ stays -1, so nothing is redirected and finish returns empty.
    if (file_fd_ < 0) return;
    unlink(path);
    saved_fd_ = dup(STDOUT_FILENO);
    dup2(file_fd_, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() { finish(); }

std::string StdoutCapture::finish() {
    std::string text;
    if (saved_fd_ < 0) return text;
    std::fflush(stdout);
    dup2(saved_fd_, STDOUT_FILENO);
    close(saved_fd_);
    saved_fd_ = -1;
    // The redirected writes left the shared offset at the end, so it is moved back to the start
    // before reading.
    lseek(file_fd_, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(file_fd_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(file_fd_);
    file_fd_ = -1;
    return text;
}

}  // namespace zev::testhost
