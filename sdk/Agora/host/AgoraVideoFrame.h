// Video frames as the host hands them to a filter: the frame's data record, the counted frame
// object, the host's frame memory pool, and the older plain frame type of the host's first
// filter interface.
#pragma once

#include <cstdint>

#include "Agora/host/AgoraRefCounted.h"

namespace agora {

namespace media::base {

// The host's older plain frame: planar pixels in memory the host owns.
struct VideoFrame {
    int type = 0;
    int width = 0;
    int height = 0;
    int yStride = 0;
    int uStride = 0;
    int vStride = 0;
    uint8_t* yBuffer = nullptr;
    uint8_t* uBuffer = nullptr;
    uint8_t* vBuffer = nullptr;
    int rotation = 0;
    int64_t renderTimeMs = 0;
};

}  // namespace media::base

namespace rtc {

// Raw pixels in one buffer.
struct RawPixelBuffer {
    enum Format {
        kUnknown = 0,
        kI420 = 1,
        kI422 = 2,
        kNV21 = 3,
        kNV12 = 4,
        kRGBA = 5,
        kBGRA = 6,  // 4 bytes per pixel: blue, green, red, alpha
    };
    Format format = kUnknown;
    uint8_t* data = nullptr;
    int size = 0;  // bytes
};

// What a frame carries.
struct VideoFrameData {
    enum Type {
        kRawPixels = 0,
        kTexture = 1,
    };
    Type type = kRawPixels;
    RawPixelBuffer pixels;
    int width = 0;
    int height = 0;
    int rotation = 0;
    int64_t timestamp_ms = 0;
};

// A counted frame of the host.
class IVideoFrame : public RefCountInterface {
public:
    // Fills `data` with the frame's description and pixel pointer; 0 on success.
    virtual int getVideoFrameData(VideoFrameData& data) const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;

protected:
    ~IVideoFrame() override = default;
};

// The host's source of new frames.
class IVideoFrameMemoryPool : public RefCountInterface {
public:
    // A new frame built from `data`, with optional metadata bytes (none: nullptr and 0).
    virtual agora_refptr<IVideoFrame> createVideoFrame(const VideoFrameData& data, const uint8_t* metadata,
                                                       int metadata_size) = 0;

protected:
    ~IVideoFrameMemoryPool() override = default;
};

}  // namespace rtc
}  // namespace agora
