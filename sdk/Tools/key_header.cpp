#include "Tools/key_header.h"

#include <cstring>

namespace zev {

const unsigned char kRsaEncryptionIdentifier[15] = {0x30, 0x0d, 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86,
                                                    0xf7, 0x0d, 0x01, 0x01, 0x01, 0x05, 0x00};

std::optional<std::vector<unsigned char>> strip_public_key_header(const unsigned char* der, std::size_t size) {
    if (der == nullptr || size < 2 || der[0] != 0x30) return std::nullopt;
    // Outer SEQUENCE length: short form, or 0x80 + n followed by n length bytes.
    std::size_t i = 2;
    if (der[1] > 0x80) i += der[1] - 0x80;
    if (i > size || size - i < sizeof kRsaEncryptionIdentifier + 2) return std::nullopt;
    if (std::memcmp(der + i, kRsaEncryptionIdentifier, sizeof kRsaEncryptionIdentifier) != 0) return std::nullopt;
    i += sizeof kRsaEncryptionIdentifier;
    if (der[i] != 0x03) return std::nullopt;  // BIT STRING
    const unsigned char length_byte = der[i + 1];
    std::size_t j = i + 2;
    if (length_byte > 0x80) j += length_byte - 0x80;
    if (j >= size || der[j] != 0x00) return std::nullopt;  // no unused bits
    return std::vector<unsigned char>(der + j + 1, der + size);
}

std::optional<std::vector<unsigned char>> strip_private_key_header(const unsigned char* der, std::size_t size) {
    // The OCTET STRING holding the RSAPrivateKey sits at byte 22 of a PKCS#8 RSA key.
    constexpr std::size_t kTag = 22;
    if (der == nullptr || size < kTag + 2 || der[kTag] != 0x04) return std::nullopt;
    const unsigned char length_byte = der[kTag + 1];
    std::size_t start = kTag + 2;
    std::size_t length = length_byte;
    if (length_byte & 0x80) {
        const std::size_t n = length_byte & 0x7F;
        if (size < start + n) return std::nullopt;
        length = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (length > (size >> 8)) return std::nullopt;  // already longer than the bytes
            length = (length << 8) | der[start + k];
        }
        start += n;
    }
    if (length > size - start) return std::nullopt;
    return std::vector<unsigned char>(der + start, der + start + length);
}

}  // namespace zev
