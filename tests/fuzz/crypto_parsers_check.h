// The properties the fuzzer checks on the crypto toolkit's parsers of untrusted bytes: the strict
// Base64 decoder and the two RSA key header strips. Returns an empty text when all hold, else
// what broke. Shared by the libFuzzer harness and the unit test that replays the seed corpus.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "Tools/base64_codec.h"
#include "Tools/key_header.h"

namespace zev::fuzz {

inline bool is_alphabet(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

inline std::string check_crypto_parsers(const unsigned char* data, std::size_t size) {
    // Base64: accepted text is strict (groups of four, alphabet, up to two final pads) and its
    // bytes encode back to text of the same length that decodes to the same bytes.
    const auto decoded = base64_decode(reinterpret_cast<const char*>(data), size);
    if (decoded) {
        if (size % 4 != 0) return "accepted Base64 whose length is not a multiple of 4";
        std::size_t pads = 0;
        while (pads < size && data[size - 1 - pads] == '=') ++pads;
        if (pads > 2) return "accepted more than two pad characters";
        for (std::size_t i = 0; i + pads < size; ++i) {
            if (!is_alphabet(data[i])) return "accepted a character outside the alphabet";
        }
        if (decoded->size() != size / 4 * 3 - pads) return "decoded length does not match the text";
        const std::string again = base64_encode(decoded->data(), decoded->size());
        if (again.size() != size) return "re-encoded length differs";
        const auto twice = base64_decode(again.data(), again.size());
        if (!twice || *twice != *decoded) return "re-encoded text does not decode to the same bytes";
    }

    // Public key header: the result is the tail of the input after a header of at least 17 bytes.
    const auto pub = strip_public_key_header(data, size);
    if (pub) {
        if (size < 18 || pub->size() > size - 18) return "public key strip gave more than the input holds";
        if (!pub->empty() && std::memcmp(pub->data(), data + size - pub->size(), pub->size()) != 0) {
            return "public key strip did not return the input's tail";
        }
    }

    // Private key header: the result is the content of the OCTET STRING that starts at byte 22.
    const auto priv = strip_private_key_header(data, size);
    if (priv) {
        if (size < 24 || priv->size() > size - 24) return "private key strip gave more than the input holds";
        const std::size_t start = (data[23] & 0x80) ? 24 + (data[23] & 0x7F) : 24;
        if (start + priv->size() > size) return "private key strip ran past the end";
        if (!priv->empty() && std::memcmp(priv->data(), data + start, priv->size()) != 0) {
            return "private key strip did not return the OCTET STRING content";
        }
    }
    return "";
}

}  // namespace zev::fuzz
