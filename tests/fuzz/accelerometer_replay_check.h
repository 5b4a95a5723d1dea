// What must hold when an accelerometer replay file is read: one update per line that is neither
// blank nor a comment, readings with finite numbers and no error text, failures without a reading.
// Shared by the libFuzzer harness and the SDK test that replays the seed corpus.
#pragma once

#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>

#include "Platform/replay_accelerometer.h"

namespace zev::fuzz {

inline std::string check_accelerometer_replay(const unsigned char* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto updates = platform::ReplayAccelerometer::parse(text);
    std::size_t lines = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos && line[first] != '#') ++lines;
    }
    if (updates.size() != lines) return "not one update per line";
    for (const auto& update : updates) {
        if (!update.acceleration) continue;
        if (!update.error.empty()) return "a reading with an error text";
        const auto& a = *update.acceleration;
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) return "a reading that is not finite";
    }
    return "";
}

}  // namespace zev::fuzz
