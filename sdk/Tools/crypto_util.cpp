/*
 * Implements the toolkit's text, hex and digest helpers; the digests use OpenSSL's one-shot
 * EVP_Digest.
 */
#include "Tools/crypto_util.h"

#include <openssl/evp.h>

#include "Tools/utf8.h"

namespace zev::crypto {

std::optional<std::string> text_of(ZEVByteView bytes) {
    if (!is_valid_utf8(bytes.data(), bytes.size())) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string hex_of(const unsigned char* data, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // Each byte becomes two digits, high nibble first: 0xA5 gives "a5".
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

namespace {
ZEVData digest(const EVP_MD* md, ZEVByteView data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    static const unsigned char kNothing = 0;
    // EVP_Digest gets a non-null pointer even for an empty view; the result is then the digest of
    // zero bytes.
    const unsigned char* input = data.data() ? data.data() : &kNothing;
    // A missing digest or a failed call gives empty data, which callers check by its length.
    if (!md || EVP_Digest(input, data.size(), out, &length, md, nullptr) != 1) return {};
    return ZEVData(out, out + length);
}
}  // namespace

ZEVData sha256(ZEVByteView data) { return digest(EVP_sha256(), data); }
ZEVData md5(ZEVByteView data) { return digest(EVP_md5(), data); }

}  // namespace zev::crypto
