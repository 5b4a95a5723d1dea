// Base64 with the RFC 4648 standard alphabet and "=" padding. Encoding writes one line; decoding
// is strict: only alphabet characters followed by at most two pad characters, in groups of four,
// are accepted (blanks and line breaks fail the decoding).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zev {

std::string base64_encode(const unsigned char* data, std::size_t size);
std::optional<std::vector<unsigned char>> base64_decode(const char* text, std::size_t size);

}  // namespace zev
