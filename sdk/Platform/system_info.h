// What the operating system says about the machine, in place of the phone's device queries.
#pragma once

#include <string>

namespace zev::platform {

struct SystemInfo {
    std::string machine;        // uname machine field, e.g. "x86_64"
    std::string systemName;     // uname sysname, e.g. "Linux"
    std::string systemVersion;  // uname release
};

SystemInfo system_info();

// A new random (version 4) UUID in upper-case text, "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX".
std::string make_uuid_text();

// The vendor identifier of this process: one random UUID text made on first use.
std::string vendor_identifier();

}  // namespace zev::platform
