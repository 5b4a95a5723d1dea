/*
 * Encodes bytes to standard Base64 three at a time, and decodes by collecting 6-bit values into
 * bytes. Both directions use the same alphabet, and value_of inverts its order.
 */
#include "Tools/base64_codec.h"

namespace zev {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, or -1.
int value_of(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64_encode(const unsigned char* data, std::size_t size) {
    std::string out;
    if (size == 0 || data == nullptr) return out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8) | data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = size - i;
    if (rest > 0) {
        // A trailing 1 or 2 bytes get padding: "Ma" gives v = 0x4D6100 and the characters T, W, E
        // and one '='.
        const unsigned v = (unsigned(data[i]) << 16) | (rest == 2 ? unsigned(data[i + 1]) << 8 : 0u);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<unsigned char>> base64_decode(const char* text, std::size_t size) {
    std::vector<unsigned char> out;
    if (size == 0) return out;
    if (text == nullptr || size % 4 != 0) return std::nullopt;
    // Pad characters may only end the text: "xx==" or "xxx=".
    std::size_t pads = 0;
    // Only the last two characters are checked for '='. Any '=' before them is not an alphabet
    // character and fails the decoding.
    if (text[size - 1] == '=') pads = (text[size - 2] == '=') ? 2 : 1;
    out.reserve(size / 4 * 3);
    const std::size_t body = size - pads;
    unsigned acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < body; ++i) {
        const int v = value_of(static_cast<unsigned char>(text[i]));
        if (v < 0) return std::nullopt;
        // Every 8 bits collected give one byte: "TWE=" yields 'M' after two characters and 'a'
        // after three, and the last 2 bits are dropped. The 24-bit mask keeps acc from
        // overflowing.
        acc = ((acc << 6) | unsigned(v)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((acc >> bits) & 0xFF));
        }
    }
    // The leftover bits of a padded group are dropped, as decoders commonly do.
    return out;
}

}  // namespace zev
