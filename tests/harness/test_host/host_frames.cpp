/*
 * Builds the host side of frame exchange. HostFrame::filled and fromBgra put their pixels in a
 * shared vector, and HostVideoFrame reports those pixels as raw BGRA without copying them. The
 * memory pool makes PoolVideoFrames that keep only the VideoFrameData handed to them. The filter
 * control counts delivered frames and hands out its single pool.
 */
#include "host_frames.h"

#include <cstring>

namespace zev::testhost {

HostFrame HostFrame::filled(int width, int height, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    HostFrame frame;
    frame.width = width;
    frame.height = height;
    // Four bytes per pixel: a 640x480 frame reports 1228800 bytes.
    frame.size = width * height * 4;
    frame.pixels = std::make_shared<std::vector<uint8_t>>(static_cast<std::size_t>(frame.size));
    // The i + 3 bound keeps the writes inside the buffer; with a size that is a multiple of 4,
    // every pixel gets all four channels.
    for (std::size_t i = 0; i + 3 < frame.pixels->size(); i += 4) {
        (*frame.pixels)[i] = b;
        (*frame.pixels)[i + 1] = g;
        (*frame.pixels)[i + 2] = r;
        (*frame.pixels)[i + 3] = a;
    }
    return frame;
}

HostFrame HostFrame::fromBgra(int width, int height, const uint8_t* bgra) {
    HostFrame frame;
    frame.width = width;
    frame.height = height;
    frame.size = width * height * 4;
    // Copies exactly frame.size bytes from bgra, so the caller must supply width * height * 4 of
    // them.
    frame.pixels = std::make_shared<std::vector<uint8_t>>(bgra, bgra + frame.size);
    return frame;
}

HostVideoFrame::HostVideoFrame(HostFrame frame) : frame_(std::move(frame)) {}

int HostVideoFrame::getVideoFrameData(agora::rtc::VideoFrameData& data) const {
    // Reset first, so fields not set below hold their defaults.
    data = agora::rtc::VideoFrameData();
    data.type = agora::rtc::VideoFrameData::kRawPixels;
    data.pixels.format = agora::rtc::RawPixelBuffer::kBGRA;
    // Null when the frame has no pixels, while the size below still reports frame_.size even if it
    // does not match the buffer.
    data.pixels.data = frame_.data();
    data.pixels.size = frame_.size;
    data.width = frame_.width;
    data.height = frame_.height;
    return 0;
}

agora::agora_refptr<agora::rtc::IVideoFrame> HostMemoryPool::createVideoFrame(const agora::rtc::VideoFrameData& data,
                                                                              const uint8_t*, int) {
    // The metadata is ignored; the new frame keeps a copy of the data description, whose pixel
    // pointer still points at the caller's buffer.
    created_.fetch_add(1);
    return agora::agora_refptr<agora::rtc::IVideoFrame>(new agora::RefCountedObject<PoolVideoFrame>(data));
}

HostFilterControl::HostFilterControl() : pool_(new agora::RefCountedObject<HostMemoryPool>()) {}

int HostFilterControl::deliverVideoFrame(agora::agora_refptr<agora::rtc::IVideoFrame>) {
    delivered_.fetch_add(1);
    return 0;
}

agora::agora_refptr<agora::rtc::IVideoFrameMemoryPool> HostFilterControl::getMemoryPool() {
    // Each call wraps the same pool, so created() counts frames made through any of the handed-out
    // references.
    return agora::agora_refptr<agora::rtc::IVideoFrameMemoryPool>(pool_.get());
}

}  // namespace zev::testhost
