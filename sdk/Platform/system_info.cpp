/*
 * Reads machine facts from uname and makes random version 4 UUID texts from kernel randomness;
 * vendor_identifier caches one such text for the life of the process.
 */
#include "Platform/system_info.h"

#include <sys/random.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "Platform/dispatch.h"

namespace zev::platform {

SystemInfo system_info() {
    utsname name {};
    // A failed uname gives all three fields empty.
    if (uname(&name) != 0) return SystemInfo{};
    return SystemInfo{name.machine, name.sysname, name.release};
}

std::string make_uuid_text() {
    unsigned char b[16] = {};
    std::size_t got = 0;
    while (got < sizeof b) {
        ssize_t n = getrandom(b + got, sizeof b - got, 0);
        // Interrupted calls are retried; any other failure, or a read of zero bytes, ends the
        // loop, and the gap is filled below.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got < sizeof b) {  // no kernel randomness: fall back rather than hand out a fixed id
        std::random_device device;
        for (std::size_t i = got; i < sizeof b; ++i) b[i] = static_cast<unsigned char>(device());
    }
    // Example: a b[6] of 0xAB becomes 0x4B and a b[8] of 0xFF becomes 0xBF, so the third group
    // starts with 4 and the fourth with 8, 9, A or B.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::string vendor_identifier() {
    static OnceFlag flag;
    static std::string* identifier = nullptr;
    // The string is allocated once and never freed, so each call returns a copy of the same text.
    once(flag, [] { identifier = new std::string(make_uuid_text()); });
    return *identifier;
}

}  // namespace zev::platform
