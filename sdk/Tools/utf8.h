// UTF-8 validity as text conversion needs it: well-formed sequences only (no overlong forms, no
// surrogates, nothing above U+10FFFF).
#pragma once

#include <cstddef>

namespace zev {

bool is_valid_utf8(const unsigned char* data, std::size_t size);

}  // namespace zev
