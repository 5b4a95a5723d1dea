/*
 * Checks and repairs UTF-8 with one shared test: sequence_length measures the well-formed sequence
 * at a position, or gives 0. is_valid_utf8 fails on the first 0. repair_utf8 copies good sequences
 * whole.
 */
#include "Tools/utf8.h"

namespace zev {

namespace {

// Length of the well-formed sequence starting at s[i], or 0 when none starts there.
std::size_t sequence_length(const unsigned char* s, std::size_t size, std::size_t i) {
    const unsigned char c = s[i];
    if (c < 0x80) return 1;
    std::size_t extra = 0;
    // Narrowing this range on the second byte rejects overlong forms, surrogates and code points
    // above U+10FFFF without decoding. For example, E0 80 80 fails because 0x80 is below 0xA0.
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        if (c == 0xE0) low = 0xA0;   // overlong
        if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        if (c == 0xF0) low = 0x90;   // overlong
        if (c == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // Since i < size, this never underflows. E2 in the second-last byte gives size - i = 2 with
    // extra = 2, so the truncated sequence is refused.
    if (size - i <= extra) return 0;
    if (s[i + 1] < low || s[i + 1] > high) return 0;
    for (std::size_t k = 2; k <= extra; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
    }
    return extra + 1;
}

}  // namespace

bool is_valid_utf8(const unsigned char* s, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        const std::size_t n = sequence_length(s, size, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string repair_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = sequence_length(s, text.size(), i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            // Only one byte is skipped, so the scan resumes inside a bad sequence. E0 80 80
            // becomes three U+FFFD, because a lone 0x80 starts no sequence.
            ++i;
        } else {
            out.append(text.data() + i, n);
            i += n;
        }
    }
    return out;
}

}  // namespace zev
