// UTF-8 validity as text conversion needs it: well-formed sequences only (no overlong forms, no
// surrogates, nothing above U+10FFFF).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zev {

bool is_valid_utf8(const unsigned char* data, std::size_t size);

// The text with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string repair_utf8(std::string_view text);

}  // namespace zev
