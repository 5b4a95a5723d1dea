#include "core/jpeg_codec.h"

#include "core/jpeg_scans.h"

#include <turbojpeg.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace zev {

namespace {

using TjHandle = std::unique_ptr<void, int (*)(tjhandle)>;

constexpr std::size_t kExifHeaderBytes = 6;  // "Exif\0\0" before the TIFF block
constexpr unsigned kOrientationTag = 0x0112;

// SOI followed by the start of the next marker: what every JPEG stream begins with.
bool starts_as_jpeg(const unsigned char* data, std::size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// Numbers of a TIFF block in its own byte order; every read is checked against the block's end.
class TiffBlock {
public:
    TiffBlock(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    bool open() {
        if (size_ < 8) return false;
        if (data_[0] == 'I' && data_[1] == 'I') {
            little_ = true;
        } else if (data_[0] == 'M' && data_[1] == 'M') {
            little_ = false;
        } else {
            return false;
        }
        unsigned magic = 0;
        return u16(2, magic) && magic == 42;
    }
    bool u16(std::size_t at, unsigned& value) const {
        if (at > size_ || size_ - at < 2) return false;
        const unsigned a = data_[at], b = data_[at + 1];
        value = little_ ? a | (b << 8) : (a << 8) | b;
        return true;
    }
    bool u32(std::size_t at, std::size_t& value) const {
        unsigned first = 0, second = 0;
        if (!u16(at, first) || !u16(at + 2, second)) return false;
        value = little_ ? (static_cast<std::size_t>(second) << 16) | first
                        : (static_cast<std::size_t>(first) << 16) | second;
        return true;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    bool little_ = false;
};

// The orientation entry of the first image directory of an APP1 "Exif" segment's payload; 1 (as
// stored) when there is none or it is out of range.
int orientation_in_exif(const unsigned char* payload, std::size_t size) {
    if (size <= kExifHeaderBytes || std::memcmp(payload, "Exif\0\0", kExifHeaderBytes) != 0) return 1;
    TiffBlock tiff(payload + kExifHeaderBytes, size - kExifHeaderBytes);
    std::size_t directory = 0;
    unsigned entries = 0;
    if (!tiff.open() || !tiff.u32(4, directory) || !tiff.u16(directory, entries)) return 1;
    for (unsigned i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + 12 * static_cast<std::size_t>(i);
        unsigned tag = 0, value = 0;
        if (!tiff.u16(entry, tag)) return 1;
        if (tag != kOrientationTag) continue;
        if (!tiff.u16(entry + 8, value)) return 1;
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

// The EXIF orientation of a JPEG stream: the first APP1 segment among the markers before the
// scan, found the way the JPEG library walks them (stray bytes and fill bytes skipped).
int exif_orientation(const unsigned char* data, std::size_t size) {
    std::size_t at = 2;  // after SOI
    while (at < size) {
        while (at < size && data[at] != 0xFF) ++at;
        while (at < size && data[at] == 0xFF) ++at;
        if (at >= size) return 1;
        const unsigned char marker = data[at++];
        if (marker == 0x00) continue;                // a stuffed zero, not a marker
        if (marker == 0xDA || marker == 0xD9) return 1;  // start of scan, end of image
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length field
        if (size - at < 2) return 1;
        const std::size_t length = (static_cast<std::size_t>(data[at]) << 8) | data[at + 1];
        if (length < 2 || length > size - at) return 1;
        if (marker == 0xE1) return orientation_in_exif(data + at + 2, length - 2);
        at += length;
    }
    return 1;
}

// Turns a decoded picture so that it shows the way its EXIF orientation (1 to 8) says.
void apply_orientation(cv::Mat& picture, int orientation) {
    switch (orientation) {
        case 2: cv::flip(picture, picture, 1); break;
        case 3: cv::flip(picture, picture, -1); break;
        case 4: cv::flip(picture, picture, 0); break;
        case 5: cv::transpose(picture, picture); break;
        case 6: cv::transpose(picture, picture); cv::flip(picture, picture, 1); break;
        case 7: cv::transpose(picture, picture); cv::flip(picture, picture, -1); break;
        case 8: cv::transpose(picture, picture); cv::flip(picture, picture, 0); break;
        default: break;
    }
}

// Ink values as the JPEG library delivers a four-colour stream, turned into BGR light.
cv::Mat cmyk_to_bgr(const cv::Mat& cmyk) {
    cv::Mat bgr(cmyk.rows, cmyk.cols, CV_8UC3);
    for (int r = 0; r < cmyk.rows; ++r) {
        const unsigned char* in = cmyk.ptr<unsigned char>(r);
        unsigned char* out = bgr.ptr<unsigned char>(r);
        for (int c = 0; c < cmyk.cols; ++c, in += 4, out += 3) {
            const int k = in[3];
            out[2] = static_cast<unsigned char>(k - ((255 - in[0]) * k >> 8));
            out[1] = static_cast<unsigned char>(k - ((255 - in[1]) * k >> 8));
            out[0] = static_cast<unsigned char>(k - ((255 - in[2]) * k >> 8));
        }
    }
    return bgr;
}

}  // namespace

bool encode_jpeg(const cv::Mat& bgr, std::vector<unsigned char>& out) noexcept {
    try {
        out.clear();
        if (bgr.empty() || bgr.dims != 2 || bgr.depth() != CV_8U || bgr.step[0] > static_cast<std::size_t>(INT_MAX)) {
            return false;
        }
        int format = TJPF_BGR;
        int subsampling = TJSAMP_420;
        if (bgr.channels() == 1) {
            format = TJPF_GRAY;
            subsampling = TJSAMP_GRAY;
        } else if (bgr.channels() != 3) {
            return false;
        }
        TjHandle encoder(tjInitCompress(), tjDestroy);
        if (!encoder) return false;
        unsigned char* jpeg = nullptr;
        unsigned long jpeg_size = 0;
        // The accurate integer transform, as the JPEG library's own default (TurboJPEG would take the
        // fast one below quality 96).
        const int result = tjCompress2(encoder.get(), bgr.data, bgr.cols, static_cast<int>(bgr.step[0]), bgr.rows,
                                       format, &jpeg, &jpeg_size, subsampling, kJpegQuality, TJFLAG_ACCURATEDCT);
        const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(jpeg, tjFree);
        if (result != 0 || jpeg == nullptr || jpeg_size == 0) return false;
        out.assign(jpeg, jpeg + jpeg_size);
        return true;
    } catch (...) {
        out.clear();
        return false;
    }
}

unsigned char* copy_to_engine_buffer(const std::vector<unsigned char>& bytes) noexcept {
    unsigned char* buffer = new (std::nothrow) unsigned char[bytes.empty() ? 1 : bytes.size()];
    if (buffer != nullptr && !bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    return buffer;
}

cv::Mat decode_jpeg(const unsigned char* data, std::size_t size) noexcept {
    cv::Mat out;
    decode_jpeg(data, size, out);
    return out;
}

JpegDecode decode_jpeg(const unsigned char* data, std::size_t size, cv::Mat& out) noexcept {
    out.release();
    if (data == nullptr || !starts_as_jpeg(data, size)) return JpegDecode::Refused;
    TjHandle decoder(tjInitDecompress(), tjDestroy);
    if (!decoder) return JpegDecode::Raised;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decoder.get(), data, size, &width, &height, &subsampling, &colorspace) != 0) {
        return JpegDecode::Refused;
    }
    if (width < 1 || height < 1 || width > kMaxJpegSide || height > kMaxJpegSide) return JpegDecode::Refused;
    if (count_jpeg_scans(data, size, kMaxJpegScans) > kMaxJpegScans) return JpegDecode::Refused;
    const bool four_colour = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    try {
        cv::Mat picture(height, width, four_colour ? CV_8UC4 : CV_8UC3);
        // A warning is a failure: the decoder would otherwise fill the rows of a stream that ends early
        // with grey, or read past damage, and hand back a picture that was never sent.
        if (tjDecompress2(decoder.get(), data, size, picture.data, width, static_cast<int>(picture.step[0]), height,
                          four_colour ? TJPF_CMYK : TJPF_BGR, TJFLAG_STOPONWARNING) != 0) {
            return JpegDecode::Refused;
        }
        if (four_colour) picture = cmyk_to_bgr(picture);
        apply_orientation(picture, exif_orientation(data, size));
        out = picture;
        return JpegDecode::Ok;
    } catch (...) {
        out.release();
        return JpegDecode::Raised;
    }
}

}  // namespace zev
