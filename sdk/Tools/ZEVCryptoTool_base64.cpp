// Base64 and MD5 operations of the crypto toolkit.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "Tools/ZEVCryptoTool.h"
#include "Tools/base64_codec.h"
#include "Tools/crypto_util.h"

using zev::crypto::bytes_of;
using zev::crypto::text_of;

namespace {

std::string encode(ZEVByteView bytes) { return zev::base64_encode(bytes.data(), bytes.size()); }

// Returns nothing when base64_decode rejects the input.
std::optional<ZEVData> decode(ZEVByteView chars) {
    return zev::base64_decode(reinterpret_cast<const char*>(chars.data()), chars.size());
}

// Turns the Base64 characters into their ASCII bytes for the data-returning variants.
ZEVData ascii_bytes(const std::string& text) { return ZEVData(text.begin(), text.end()); }

}  // namespace

std::optional<std::string> ZEVCryptoTool::base64EncodedString(ZEVTextArg text) {
    // An absent text gives no result.
    if (!text) return std::nullopt;
    return encode(bytes_of(text));
}

std::optional<std::string> ZEVCryptoTool::base64EncodedStringWithData(ZEVBytesArg data) {
    if (!data) return std::nullopt;
    return encode(*data);
}

std::optional<std::string> ZEVCryptoTool::base64DecodedString(ZEVTextArg base64) {
    if (!base64) return std::nullopt;
    // Decoding goes through the data variant, so the text and data forms share the same checks.
    return base64DecodedStringWithData(bytes_of(base64));
}

std::optional<std::string> ZEVCryptoTool::base64DecodedStringWithData(ZEVBytesArg base64) {
    if (!base64) return std::nullopt;
    auto decoded = decode(*base64);
    if (!decoded) return std::nullopt;
    // The decoded bytes are held in WipedData, so they are wiped after text_of has made its text.
    // text_of gives no text for bytes that are not valid UTF-8.
    zev::crypto::WipedData plain(std::move(*decoded));
    return text_of(plain.view());
}

std::optional<ZEVData> ZEVCryptoTool::base64EncodedData(ZEVBytesArg data) {
    if (!data) return std::nullopt;
    return ascii_bytes(encode(*data));
}

std::optional<ZEVData> ZEVCryptoTool::base64EncodedDataWithString(ZEVTextArg text) {
    if (!text) return std::nullopt;
    return ascii_bytes(encode(bytes_of(text)));
}

std::optional<ZEVData> ZEVCryptoTool::base64DecodedData(ZEVBytesArg base64) {
    if (!base64) return std::nullopt;
    return decode(*base64);
}

std::optional<ZEVData> ZEVCryptoTool::base64DecodedDataWithString(ZEVTextArg base64) {
    if (!base64) return std::nullopt;
    return decode(bytes_of(base64));
}

std::optional<std::string> ZEVCryptoTool::MD5EncodedString(ZEVTextArg text) {
    if (!text) return std::nullopt;
    // Digested up to the first NUL, as a C string would be.
    const std::size_t length = std::min(text->size(), text->find('\0'));
    const ZEVData digest = zev::crypto::md5(ZEVByteView(reinterpret_cast<const unsigned char*>(text->data()), length));
    // Any digest that is not 16 bytes gives no result, so the hex text is always 32 digits.
    if (digest.size() != 16) return std::nullopt;
    return zev::crypto::hex_of(digest.data(), digest.size());
}

std::optional<std::string> ZEVCryptoTool::MD5LowercaseString(ZEVTextArg text) { return MD5EncodedString(text); }

std::optional<std::string> ZEVCryptoTool::MD5UppercaseString(ZEVTextArg text) {
    auto digits = MD5EncodedString(text);
    // Each digit passes through unsigned char before toupper, so no negative char value reaches
    // it.
    if (digits) std::transform(digits->begin(), digits->end(), digits->begin(), [](unsigned char c) { return std::toupper(c); });
    return digits;
}

std::optional<std::string> ZEVCryptoTool::bit16MD5EncodedString(ZEVTextArg text) {
    auto digits = MD5EncodedString(text);
    // The length check guards substr, which takes the 16 digits from index 8 to 23.
    if (!digits || digits->size() < 24) return std::nullopt;
    return digits->substr(8, 16);
}
