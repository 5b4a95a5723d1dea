#include "core/jpeg_scans.h"

namespace zev {

namespace {

constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kEndOfImage = 0xD9;

bool is_restart(unsigned char marker) { return marker >= 0xD0 && marker <= 0xD7; }

// Markers that stand alone, without a length field.
bool has_no_length(unsigned char marker) { return marker == 0x01 || marker == 0xD8 || is_restart(marker); }

// From `at`, inside entropy-coded data, to the 0xFF that starts the next marker (or `size`).
std::size_t skip_entropy_data(const unsigned char* data, std::size_t size, std::size_t at) {
    while (at < size) {
        if (data[at] != 0xFF) {
            ++at;
            continue;
        }
        std::size_t next = at + 1;
        while (next < size && data[next] == 0xFF) ++next;  // fill bytes before a marker
        if (next >= size) return size;
        if (data[next] == 0x00 || is_restart(data[next])) {
            at = next + 1;  // a stuffed 0xFF data byte, or a restart inside the scan
            continue;
        }
        return next - 1;
    }
    return size;
}

}  // namespace

std::size_t count_jpeg_scans(const unsigned char* data, std::size_t size, std::size_t stop_after) {
    std::size_t scans = 0;
    std::size_t at = 2;  // after SOI
    while (at < size) {
        // Bytes before a marker are skipped, as the decoder does (it warns about them).
        while (at < size && data[at] != 0xFF) ++at;
        while (at < size && data[at] == 0xFF) ++at;
        if (at >= size) break;
        const unsigned char marker = data[at++];
        if (marker == 0x00 || has_no_length(marker)) continue;
        if (marker == kEndOfImage) break;
        if (size - at < 2) break;
        const std::size_t length = (static_cast<std::size_t>(data[at]) << 8) | data[at + 1];
        if (length < 2 || length > size - at) break;
        at += length;
        if (marker == kStartOfScan) {
            if (++scans > stop_after) break;
            at = skip_entropy_data(data, size, at);
        }
    }
    return scans;
}

}  // namespace zev
