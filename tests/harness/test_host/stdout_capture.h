// Collects what is written to standard output (file descriptor 1) between start and finish, so
// tests can read an extension's trace texts.
#pragma once

#include <string>

#include "host_api.h"

namespace zev::testhost {

class ZEV_TEST_HOST_API StdoutCapture {
public:
    StdoutCapture();   // starts capturing
    ~StdoutCapture();  // restores standard output if finish was not called
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Restores standard output and returns what was written meanwhile.
    std::string finish();

private:
    int saved_fd_ = -1;
    int file_fd_ = -1;
};

}  // namespace zev::testhost
