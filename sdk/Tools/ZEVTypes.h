// Value types of the SDK's class interfaces: byte buffers, and argument views that can be absent
// (the Objective-C originals took nil), so callers pass strings and buffers without copies.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "zev_export.h"

// Bytes, owned.
using ZEVData = std::vector<unsigned char>;

// A read-only view of bytes.
class ZEVByteView {
public:
    ZEVByteView() = default;
    ZEVByteView(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    ZEVByteView(const ZEVData& data) : data_(data.data()), size_(data.size()) {}  // NOLINT: implicit on purpose

    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// A text argument (UTF-8) or nothing.
using ZEVTextArg = std::optional<std::string_view>;
// A bytes argument or nothing.
using ZEVBytesArg = std::optional<ZEVByteView>;
