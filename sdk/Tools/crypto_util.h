// Helpers shared by the crypto toolkit's sources: wiped buffers, argument views, text results.
#pragma once

#include <openssl/crypto.h>

#include <optional>
#include <string>
#include <string_view>

#include "Tools/ZEVTypes.h"

namespace zev::crypto {

// Bytes that are wiped when released (keys, plaintexts, decoded key texts).
class WipedData {
public:
    WipedData() = default;
    explicit WipedData(ZEVData bytes) : bytes_(std::move(bytes)) {}
    WipedData(const unsigned char* data, std::size_t size) : bytes_(data, data + size) {}
    ~WipedData() { wipe(); }
    WipedData(const WipedData&) = delete;
    WipedData& operator=(const WipedData&) = delete;

    void wipe() {
        if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
        bytes_.clear();
    }
    ZEVData& bytes() { return bytes_; }
    const ZEVData& bytes() const { return bytes_; }
    ZEVByteView view() const { return ZEVByteView(bytes_); }

private:
    ZEVData bytes_;
};

inline void wipe_string(std::string& s) {
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

// The bytes of a text argument (absent: empty).
inline ZEVByteView bytes_of(ZEVTextArg text) {
    if (!text) return ZEVByteView();
    return ZEVByteView(reinterpret_cast<const unsigned char*>(text->data()), text->size());
}

// Bytes as UTF-8 text; nothing when they are not valid UTF-8.
std::optional<std::string> text_of(ZEVByteView bytes);

// Lowercase hexadecimal digits of bytes.
std::string hex_of(const unsigned char* data, std::size_t size);

// SHA-256 of bytes (32 bytes); empty on failure.
ZEVData sha256(ZEVByteView data);
// MD5 of bytes (16 bytes); empty on failure.
ZEVData md5(ZEVByteView data);

}  // namespace zev::crypto
